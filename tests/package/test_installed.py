"""The installed package on a fresh desktop: the launcher starts the program from its desktop
entry, vellomar: links reach the running instance with no set-up by the user, and the icon
comes from the theme. Runs after `apt-get install ./vellomar-desktop_<version>_<arch>.deb`."""

from __future__ import annotations

import json
import os
import shutil
import signal
from pathlib import Path

import pytest

import harness
from conftest import APP_ID, FILES, PACKAGE, PROFILE, PROGRAM, tool
from harness import BIN_DIR, PYTHON, wait_for

OFFLINE = "You are offline."
EXPIRED = "That sign-in link has expired."


def card(session, pid: int) -> str | None:
    texts = harness.page_texts(session.env, pid, "Vellomar")
    if texts and len(texts["headings"]) == 1:
        return harness.squash(texts["headings"][0])
    return None


@pytest.fixture
def launched(session, artifacts):
    """The program started from its desktop entry as a launcher does; ended afterwards."""
    assert session.x.search("Vellomar") == []
    # gtk-launch adds ".desktop" only to a name that lacks it, and the identifier already
    # ends with it: the entry is named in full.
    launcher = session.start("gtk-launch", "gtk-launch", f"{APP_ID}.desktop")
    wid = session.x.window("Vellomar", timeout=30)
    pid = session.x.pid(wid)
    yield wid, pid, launcher
    # Not a child of ours: gtk-launch started it. End it by its id.
    if pid is not None:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        wait_for(lambda: not Path(f"/proc/{pid}").exists(), 15, what="the program to end")


def test_the_package_is_installed_with_its_files():
    status = tool("dpkg-query", "--show", "--showformat=${Status}", PACKAGE).stdout
    assert status == "install ok installed"
    listed = set(tool("dpkg-query", "--listfiles", PACKAGE).stdout.split())
    assert {"/" + path for path in FILES} <= listed
    assert shutil.which("vellomar-desktop") == "/usr/bin/vellomar-desktop"


def test_the_apparmor_profile_is_loaded_where_apparmor_runs(artifacts):
    assert Path("/" + PROFILE).is_file()
    enabled = Path("/sys/module/apparmor/parameters/enabled")
    running = enabled.exists() and enabled.read_text().strip() == "Y" and \
        shutil.which("apparmor_parser") is not None
    said = [line for line in (artifacts / "apt.log").read_text().splitlines()
            if line.startswith("vellomar-desktop:")]
    if not running:
        # Skipped without a word, and the install succeeded.
        assert said == []
        return
    loaded = Path("/sys/kernel/security/apparmor/profiles").read_text().splitlines()
    # An AppArmor without user-namespace rules refuses the profile, and the install says so.
    assert "vellomar-desktop (unconfined)" in loaded or \
        said == ["vellomar-desktop: AppArmor profile not loaded (no user-namespace rules here)"]


def test_triggers_refreshed_the_desktop_database_and_the_icon_cache():
    mime_cache = Path("/usr/share/applications/mimeinfo.cache").read_text()
    assert f"x-scheme-handler/vellomar={APP_ID}.desktop;" in mime_cache.splitlines()
    icon_cache = Path("/usr/share/icons/hicolor/icon-theme.cache")
    assert APP_ID.encode() in icon_cache.read_bytes()
    assert icon_cache.stat().st_mtime >= Path(f"/usr/share/icons/hicolor/48x48/apps/"
                                              f"{APP_ID}.png").stat().st_mtime


def test_the_scheme_routes_to_the_entry_with_no_user_set_up(session):
    result = tool("xdg-mime", "query", "default", "x-scheme-handler/vellomar", env=session.env)
    assert result.stdout.strip() == f"{APP_ID}.desktop"


def test_the_icon_resolves_through_the_theme_at_48_pixels(session):
    script = ("import gi; gi.require_version('Gtk', '3.0'); from gi.repository import Gtk; "
              f"info = Gtk.IconTheme.get_default().lookup_icon({APP_ID!r}, 48, 0); "
              "print(info.get_filename() if info else '')")
    result = tool(PYTHON, "-c", script, env=session.env)
    assert result.stdout.strip() == f"/usr/share/icons/hicolor/48x48/apps/{APP_ID}.png"


def test_options_of_the_installed_program_need_no_desktop():
    result = tool("vellomar-desktop", "--version", env={"PATH": "/usr/bin:/bin"})
    assert result.stdout == "Vellomar 0.1.0\nservice: https://vellomar.app\n"


def test_launched_from_the_entry_then_a_link_brings_it_to_the_front(session, launched,
                                                                    artifacts):
    wid, pid, launcher = launched
    x = session.x
    # The entry runs the launcher, which became the program in the same process.
    assert os.readlink(f"/proc/{pid}/exe") == "/" + PROGRAM
    assert x.prop(wid, "WM_CLASS").split("=", 1)[1].strip() == f'"{APP_ID}", "{APP_ID}"'
    # The packaged program is built for the real service, which this machine cannot reach.
    wait_for(lambda: card(session, pid) == OFFLINE, 30, 0.5, f"the card {OFFLINE!r}")
    x.screenshot(artifacts / "launched-from-the-desktop-entry.png")

    other = session.start("client", PYTHON, str(BIN_DIR / "client.py"), "--title",
                          "Other client")
    other_wid = x.window("Other client")
    x.activate(other_wid)
    wait_for(lambda: x.active() == other_wid, 5, what="the other client to have the focus")

    # No sign-in is pending, so the link's state value cannot match.
    opened = tool("xdg-open", "vellomar://auth?token_hash=abc&state=not-pending",
                  env=session.env, timeout=30)
    assert opened.returncode == 0
    wait_for(lambda: x.active() == wid, 15, what="the main window to come to the front")
    wait_for(lambda: card(session, pid) == EXPIRED, 20, 0.5, f"the card {EXPIRED!r}")
    assert x.search("Vellomar") == [wid], "the link opened a second window"
    x.screenshot(artifacts / "expired-after-a-link.png")
    assert launcher.wait(10) == 0
