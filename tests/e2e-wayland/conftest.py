"""Fixtures of the Wayland suite: one headless Weston and one dev service per run, and per test
a fresh user profile, a private session bus with the real xdg-desktop-portal on it (pointed at
the suite's own GlobalShortcuts backend, bin/shortcut_portal.py) and the program as a native
Wayland client. The processes, the profile and the dev service come from the X11 suite's
harness."""

from __future__ import annotations

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

import pytest

E2E_WAYLAND = Path(__file__).resolve().parent
sys.path.insert(0, str(E2E_WAYLAND.parent / "e2e"))

import harness  # noqa: E402
from harness import (PROGRAM_TEST_ENV, PYTHON, REPO_ROOT, DevService, Process,  # noqa: E402
                     UserHome, minimal_env, run, wait_for)

ARTIFACTS = REPO_ROOT / "artifacts" / "e2e-wayland"
BIN = E2E_WAYLAND / "bin"
PROGRAM_NAME = "vellomar-desktop"
OUTPUT_W, OUTPUT_H = 1600, 1000
PORTAL = "/usr/libexec/xdg-desktop-portal"
# The desktop name the suite's portal file is for (matched against XDG_CURRENT_DESKTOP).
DESKTOP_NAME = "vellomar-test"
BACKEND_NAME = "org.freedesktop.impl.portal.desktop.vellomartest"
CONTROL_PATH = "/app/vellomar/test"
CONTROL = "app.vellomar.test.ShortcutPortal"


def find_program() -> Path | None:
    configured = os.environ.get("VELLOMAR_E2E_PROGRAM")
    if configured:
        return Path(configured)
    build = Path(os.environ.get("VELLOMAR_E2E_BUILD", REPO_ROOT / "build-e2e"))
    candidate = build / "app" / PROGRAM_NAME
    return candidate if candidate.is_file() else None


@pytest.hookimpl(tryfirst=True, hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, "rep_" + report.when, report)


@pytest.fixture(scope="session")
def program() -> Path:
    path = find_program()
    if path is None:
        pytest.fail(f"{PROGRAM_NAME} is not built: run scripts/test-e2e-wayland")
    return path


class Weston:
    """Weston's headless backend on a private socket, with the screenshot protocol on."""

    def __init__(self, log_dir: Path) -> None:
        self.runtime = Path(tempfile.mkdtemp(prefix="vellomar-weston-"))
        self.runtime.chmod(0o700)
        self.socket = self.runtime / "wayland-vellomar"
        env = dict(minimal_env(), XDG_RUNTIME_DIR=str(self.runtime))
        self.process = Process("weston", [
            "weston", "--backend=headless-backend.so", "--use-pixman", f"--socket={self.socket.name}",
            f"--width={OUTPUT_W}", f"--height={OUTPUT_H}", "--idle-time=0", "--debug"],
            env, log_dir)
        wait_for(lambda: self.socket.exists() or not self.process.alive(), 15,
                 what="the Weston socket")
        if not self.process.alive():
            raise RuntimeError("weston did not start: " + self.process.stderr())

    def join(self, runtime: Path) -> dict:
        """Puts the compositor's socket into a test's own runtime folder; returns the variable
        that names it. The web engine's sandbox finds the socket there only: it takes
        WAYLAND_DISPLAY relative to XDG_RUNTIME_DIR."""
        link = runtime / self.socket.name
        try:
            os.link(self.socket, link)
        except OSError:
            link.symlink_to(self.socket)
        return {"WAYLAND_DISPLAY": self.socket.name}

    def screenshot(self, path: Path) -> Path | None:
        """The whole output as PNG, through weston-screenshooter; None on failure."""
        path.parent.mkdir(parents=True, exist_ok=True)
        folder = Path(tempfile.mkdtemp(prefix="shot-", dir=self.runtime))
        env = dict(minimal_env(), XDG_RUNTIME_DIR=str(self.runtime),
                   WAYLAND_DISPLAY=self.socket.name)
        # It writes wayland-screenshot-<time>.png into its working folder.
        subprocess.run(["weston-screenshooter"], env=env, cwd=folder, capture_output=True,
                       timeout=20, check=False)
        shots = sorted(folder.glob("*.png"))
        if not shots:
            return None
        shutil.move(str(shots[-1]), path)
        shutil.rmtree(folder, ignore_errors=True)
        return path

    def close(self) -> None:
        self.process.stop()
        shutil.rmtree(self.runtime, ignore_errors=True)


@pytest.fixture(scope="session")
def weston():
    server = Weston(ARTIFACTS / "session")
    yield server
    server.close()


@pytest.fixture(scope="session")
def dev_service():
    service = DevService(ARTIFACTS / "session")
    yield service
    service.stop()


@pytest.fixture
def service(dev_service):
    if dev_service.process is None or not dev_service.process.alive():
        dev_service.start()
    dev_service.reset()
    yield dev_service
    if not dev_service.process.alive():
        dev_service.start()


def artifact_dir(item) -> Path:
    name = re.sub(r"[^A-Za-z0-9_.-]+", "_", item.nodeid.split("::", 1)[-1]).strip("_")
    module = Path(item.nodeid.split("::", 1)[0]).stem
    return ARTIFACTS / module / name


# Services the private bus may start on demand: the accessibility bus only. The portal is
# started by the test itself, or deliberately not at all.
ACTIVATABLE = ("org.a11y.Bus.service",)


class PrivateBus:
    """A session bus of the test's own that starts no desktop service but the accessibility
    bus, so what answers as the portal is what the test started."""

    def __init__(self, root: Path, env: dict) -> None:
        services = root / "bus-services"
        services.mkdir()
        for name in ACTIVATABLE:
            source = Path("/usr/share/dbus-1/services") / name
            if source.exists():
                shutil.copy(source, services / name)
        config = root / "bus.conf"
        config.write_text(
            '<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"\n'
            ' "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
            "<busconfig>\n"
            "  <type>session</type>\n"
            "  <listen>unix:tmpdir=/tmp</listen>\n"
            "  <auth>EXTERNAL</auth>\n"
            f"  <servicedir>{services}</servicedir>\n"
            '  <policy context="default">\n'
            '    <allow send_destination="*" eavesdrop="true"/>\n'
            '    <allow eavesdrop="true"/>\n'
            '    <allow own="*"/>\n'
            "  </policy>\n"
            "</busconfig>\n")
        result = run(["dbus-daemon", f"--config-file={config}", "--fork", "--print-address=1",
                      "--print-pid=1"], env)
        lines = result.stdout.split()
        self.address, self.pid = lines[0], int(lines[1])

    def close(self) -> None:
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


def session_environments(leader: int) -> dict[int, dict[str, str]]:
    """The environment of every process in the session the program leads (it and the web
    engine's processes), by process id."""
    found = {}
    for entry in Path("/proc").iterdir():
        if not entry.name.isdigit():
            continue
        try:
            stat = (entry / "stat").read_text()
            # The fields after the command name, which may hold spaces: state, ppid, pgrp, sid.
            if int(stat.rsplit(")", 1)[1].split()[3]) != leader:
                continue
            raw = (entry / "environ").read_bytes()
        except (OSError, ValueError, IndexError):
            continue
        found[int(entry.name)] = dict(item.split("=", 1) for item in
                                      raw.decode(errors="replace").split("\0") if "=" in item)
    return found


def diagnostics(text: str) -> list[str]:
    return [line for line in text.splitlines() if line.startswith("[vellomar] ")]


class Session:
    """One test's Wayland session: profile, bus, portal, the program."""

    def __init__(self, program: Path, weston: Weston, service: DevService, root: Path,
                 artifacts: Path) -> None:
        self.program = program
        self.weston = weston
        self.service = service
        self.artifacts = artifacts
        shutil.rmtree(artifacts, ignore_errors=True)
        artifacts.mkdir(parents=True, exist_ok=True)
        self.home = UserHome(root)
        self.portals = root / "portals"
        self.portals.mkdir()
        self.record = root / "portal-calls.jsonl"
        self.record.touch()
        self.base_env = dict(minimal_env(), **self.home.env(), **weston.join(self.home.runtime),
                             **PROGRAM_TEST_ENV,
                             GDK_BACKEND="wayland", XDG_CURRENT_DESKTOP=DESKTOP_NAME,
                             XDG_SESSION_TYPE="wayland",
                             XDG_DESKTOP_PORTAL_DIR=str(self.portals))
        self.bus = PrivateBus(root, self.base_env)
        self.base_env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.processes: list[Process] = []
        self.count = 0

    def env(self, a11y: bool = False) -> dict:
        env = dict(self.base_env)
        if not a11y:
            env["NO_AT_BRIDGE"] = "1"
        return env

    def start_portal(self, *backend_args: str, backend: bool = True,
                     frontend: bool = True) -> None:
        """Starts the suite's shortcut backend and the real frontend, unless told not to."""
        if backend:
            (self.portals / "vellomar-test.portal").write_text(
                "[portal]\n"
                f"DBusName={BACKEND_NAME}\n"
                "Interfaces=org.freedesktop.impl.portal.GlobalShortcuts;\n"
                f"UseIn={DESKTOP_NAME}\n")
            shortcuts = Process("shortcut-portal", [PYTHON, str(BIN / "shortcut_portal.py"),
                                                    BACKEND_NAME, str(self.record),
                                                    *backend_args],
                                self.env(), self.artifacts)
            self.processes.append(shortcuts)
            wait_for(lambda: "ready" in shortcuts.stdout() or not shortcuts.alive(), 10,
                     what="the shortcut backend")
            if not shortcuts.alive():
                raise RuntimeError("the shortcut backend failed: " + shortcuts.stderr())
        if not frontend:
            return
        portal = Process("xdg-desktop-portal", [PORTAL, "--verbose"], self.env(), self.artifacts)
        self.processes.append(portal)
        wait_for(lambda: "org.freedesktop.portal.Desktop acquired" in portal.stderr() or
                 not portal.alive(), 15, what="xdg-desktop-portal")
        if not portal.alive():
            raise RuntimeError("xdg-desktop-portal failed: " + portal.stderr())

    def start_host_portal(self) -> Path:
        """Starts bin/host_portal.py as the frontend, in place of Debian's; returns the file
        its calls are recorded in."""
        record = self.portals.parent / "frontend-calls.jsonl"
        frontend = Process("host-portal", [PYTHON, str(BIN / "host_portal.py"), str(record)],
                           self.env(), self.artifacts)
        self.processes.append(frontend)
        wait_for(lambda: "ready" in frontend.stdout() or not frontend.alive(), 10,
                 what="the frontend with the host registry")
        if not frontend.alive():
            raise RuntimeError("the frontend failed: " + frontend.stderr())
        return record

    def calls(self, method: str | None = None) -> list[dict]:
        """The calls the shortcut backend received, in order."""
        entries = [json.loads(line) for line in self.record.read_text().splitlines() if line]
        return [e for e in entries if method is None or e["method"] == method]

    def emit(self, signal: str, shortcut_id: str = "quick-compose") -> None:
        """Makes the backend report the keys going down (Activated) or up (Deactivated)."""
        run(["gdbus", "call", "--session", "--dest", BACKEND_NAME, "--object-path",
             CONTROL_PATH, "--method", f"{CONTROL}.Emit", signal, shortcut_id], self.env())

    def launch(self, *args: str, a11y: bool = False, env: dict | None = None) -> Process:
        self.count += 1
        process = Process(f"program-{self.count}", [str(self.program), *args],
                          dict(self.env(a11y), **(env or {})), self.artifacts)
        self.processes.append(process)
        return process

    def start_main(self, a11y: bool = False, env: dict | None = None):
        """Starts the program; returns it and the inbox page's report."""
        since = time.time()
        process = self.launch(a11y=a11y, env=env)
        report = self.wait_window("main", lambda r: r["href"].endswith("/app/inbox"), process,
                                  since=since, what="the main window on /app/inbox")
        return process, report

    def wait_window(self, key: str, predicate, process: Process, since: float | None = None,
                    what: str = "a page report", timeout: float = 30.0) -> dict:
        def check():
            if not process.alive():
                raise harness.Fatal(f"the program exited with status {process.returncode()}: "
                                    + process.stderr()[-2000:])
            report = self.service.window(key)
            if report is None or (since is not None and report["received"] <= since):
                return None
            if report.get("load_id") in self.service.gone_loads:
                return None
            return report if predicate(report) else None
        return wait_for(check, timeout, 0.15, what)

    def a11y_do(self, process: Process, name: str) -> None:
        assert harness.a11y_do(self.base_env, process.pid, "menu item", name), name

    def menu_items(self, process: Process) -> list[str]:
        trees = harness.a11y_tree(self.base_env, process.pid)
        return [n["name"] for n in harness.find_nodes(trees, "menu item")]

    def screenshot(self, name: str) -> Path | None:
        return self.weston.screenshot(self.artifacts / f"{name}.png")

    def close(self, failed: bool) -> None:
        if failed:
            self.screenshot("failure")
        for process in reversed(self.processes):
            process.stop()
        self.bus.close()


@pytest.fixture
def session(request, program, weston, service, tmp_path):
    current = Session(program, weston, service, tmp_path, artifact_dir(request.node))
    yield current
    failed = any(getattr(getattr(request.node, "rep_" + when, None), "failed", False)
                 for when in ("setup", "call"))
    current.close(failed)
