"""The program's own options, answered before anything starts, and the identity its windows
carry for the desktop (the class and identifier the desktop entry names)."""

from __future__ import annotations

import re
import subprocess

import harness
from harness import wait_for

IDENTIFIER = "app.vellomar.desktop"
USAGE = "Usage: vellomar-desktop [--hidden] [--quick-compose] [LINK...]\n"


def answer(desktop, *args: str, env: dict | None = None) -> subprocess.CompletedProcess:
    """Runs the program with the arguments and waits for it; it must end on its own."""
    return subprocess.run([str(desktop.program), *args], env=env or desktop.env(),
                          capture_output=True, text=True, timeout=10)


def test_options_need_no_display_and_no_session_bus(desktop):
    # Nothing to draw on and no bus to register on, not even one to start.
    env = {key: value for key, value in desktop.env().items()
           if key not in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR")}
    version = answer(desktop, "--version", env=env)
    assert (version.returncode, version.stdout, version.stderr) == (
        0, f"Vellomar 0.1.0\nservice: {harness.SERVICE}\n", "")
    for option in ("--help", "-h"):
        usage = answer(desktop, option, env=env)
        assert usage.returncode == 0 and usage.stderr == "", usage
        assert usage.stdout.startswith(USAGE) and "--version" in usage.stdout, usage.stdout
    # The program's own action is not refused; with nothing to draw on the program cannot start.
    started = answer(desktop, "--quick-compose", env=env)
    assert started.returncode == 1 and "unknown option" not in started.stderr, started
    refused = answer(desktop, "--frobnicate", "vellomar://auth?state=s", env=env)
    assert refused.returncode == 2 and refused.stdout == "", refused
    assert refused.stderr == ("[vellomar] unknown option: --frobnicate "
                              "(vellomar-desktop --help lists the options)\n")


def test_options_never_reach_the_running_instance(desktop, running):
    process, wid, before = running
    x = desktop.x
    x.close("Vellomar")
    wait_for(lambda: not x.viewable(wid), 10, what="the main window to hide")

    # A second launch would show the main window again; these must not.
    for args, status in ((["--version"], 0), (["--help"], 0), (["--bogus"], 2),
                         (["--gapplication-service"], 2)):
        result = answer(desktop, *args)
        assert result.returncode == status, (args, result)
    assert not x.viewable(wid), "an option reached the running instance"
    assert x.search("Vellomar") == [], "an option opened a window"
    assert process.alive()
    assert desktop.service.window("main")["load_id"] == before["load_id"]


def wm_class(x, wid: int) -> tuple[str, ...]:
    return tuple(re.findall(r'"([^"]*)"', x.prop(wid, "WM_CLASS")))


def test_every_window_carries_the_desktop_entry_class_and_identifier(desktop, running):
    _, main, _ = running
    x = desktop.x
    x.key("ctrl+alt+p")
    compose = x.window("New post")
    for wid in (main, compose):
        assert wm_class(x, wid) == (IDENTIFIER, IDENTIFIER)
        assert f'= "{IDENTIFIER}"' in x.prop(wid, "_GTK_APPLICATION_ID")
