"""Fixtures: one X server with openbox and one dev service per run, and per test a fresh user
profile, a private session bus and the program under test."""

from __future__ import annotations

import os
import re
import shutil
import signal
import time
from pathlib import Path

import pytest

import harness
from harness import (ARTIFACTS, PROGRAM_TEST_ENV, PYTHON, REPO_ROOT, BIN_DIR, DevService, Process,
                     SessionBus, UserHome, X, XServer, wait_for)

PROGRAM_NAME = "vellomar-desktop"
CARD_COLOURS = {(0xff, 0xfd, 0xf8), (0x1e, 0x1c, 0x18)}  # the card in light and dark


def find_program() -> Path | None:
    configured = os.environ.get("VELLOMAR_E2E_PROGRAM")
    if configured:
        return Path(configured)
    build = Path(os.environ.get("VELLOMAR_E2E_BUILD") or REPO_ROOT / "build-e2e")
    if not build.is_dir():
        return None
    for path in sorted(build.rglob(PROGRAM_NAME)):
        if path.is_file() and os.access(path, os.X_OK) and "CMakeFiles" not in path.parts:
            return path
    return None


@pytest.hookimpl(tryfirst=True, hookwrapper=True)
def pytest_runtest_makereport(item, call):
    outcome = yield
    report = outcome.get_result()
    setattr(item, "rep_" + report.when, report)


@pytest.fixture(scope="session")
def program() -> Path:
    path = find_program()
    if path is None:
        pytest.fail(f"{PROGRAM_NAME} is not built: run scripts/test-e2e (it builds build-e2e)")
    return path


@pytest.fixture(scope="session")
def xserver():
    server = XServer(ARTIFACTS / "session")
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


class Desktop:
    """One test's desktop session: the user profile, the bus, the program and helper clients."""

    def __init__(self, program: Path, xserver: XServer, service: DevService, root: Path,
                 artifacts: Path) -> None:
        self.program = program
        self.service = service
        self.artifacts = artifacts
        shutil.rmtree(artifacts, ignore_errors=True)
        artifacts.mkdir(parents=True, exist_ok=True)
        self.home = UserHome(root)
        self.base_env = dict(xserver.env, **self.home.env(), **PROGRAM_TEST_ENV)
        self.bus = SessionBus(self.base_env)
        self.base_env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.x = X(self.base_env)
        self.processes: list[Process] = []
        self.count = 0
        # Set by a test for the program's later launches (a system bus of its own, say).
        self.extra_env: dict[str, str] = {}

    def env(self, a11y: bool = False) -> dict:
        env = dict(self.base_env, **self.extra_env)
        if not a11y:
            env["NO_AT_BRIDGE"] = "1"
        return env

    def launch(self, *args: str, a11y: bool = False) -> Process:
        """Starts the program as a first instance (or as a second one, if one runs)."""
        self.count += 1
        # Started in the home folder, as a launcher does (the print dialog's file goes there).
        process = Process(f"program-{self.count}", [str(self.program), *args],
                          self.env(a11y), self.artifacts, cwd=self.home.home)
        self.processes.append(process)
        return process

    def second_launch(self, *args: str, timeout: float = 10.0) -> tuple[int | None, float, str]:
        """Starts the program while it runs; returns exit status, seconds taken, stderr."""
        process = self.launch(*args)
        code = process.wait(timeout)
        elapsed = time.monotonic() - process.started
        if code is None:
            process.stop(signal.SIGKILL)
        return code, elapsed, process.stderr()

    def client(self, *args: str, title: str = "Other client") -> Process:
        """A small X client of another application (see bin/client.py)."""
        self.count += 1
        process = Process(f"client-{self.count}",
                          [PYTHON, str(BIN_DIR / "client.py"), "--title", title, *args],
                          self.env(), self.artifacts)
        self.processes.append(process)
        wait_for(lambda: "ready" in process.stdout() or not process.alive(), 10,
                 what="the helper client")
        if not process.alive():
            raise RuntimeError("the helper client failed: " + process.stderr())
        return process

    def start_main(self, a11y: bool = False):
        """Starts the program; returns it, its main window and the inbox page's report."""
        since = time.time()
        process = self.launch(a11y=a11y)
        wid = self.main_window()
        report = self.service.wait_window("main", lambda r: r["href"].endswith("/app/inbox"),
                                          what="the main window on /app/inbox", since=since)
        return process, wid, report

    def page(self, process: Process, title: str = "Vellomar") -> dict | None:
        """The texts of the page in a window, read through the accessibility bus."""
        return harness.page_texts(self.base_env, process.pid, title)

    def wait_card(self, process: Process, heading: str | tuple[str, ...], title: str = "Vellomar",
                  timeout: float = 20.0) -> dict:
        """Waits until the loader page in that window shows the card with that heading (or
        one of those headings)."""
        headings = (heading,) if isinstance(heading, str) else heading

        def check():
            texts = self.page(process, title)
            if texts and len(texts["headings"]) == 1 and \
                    harness.squash(texts["headings"][0]) in headings:
                return texts
            return None
        return wait_for(check, timeout, 0.5, f"the card {heading!r} in {title!r}")

    def press_card_action(self, wid: int, card: dict) -> None:
        """Clicks the card's button where the accessibility bus says it is drawn."""
        left, top, width, height = card["link_extents"][0]
        g = self.x.geometry(wid)
        assert g.x <= left and left + width <= g.x + g.width, (card, g)
        self.x.activate(wid)
        self.x.click(left + width / 2, top + height / 2)

    def wait_card_drawn(self, wid: int, timeout: float = 15.0) -> None:
        """Waits until the loader's card is painted in the window (the engine paints late)."""
        def drawn():
            g = self.x.geometry(wid)
            # Inside the card's left padding, at the height of the window's centre.
            point = (g.x + g.width // 2 - 175, g.y + g.height // 2 + 10)
            return tuple(self.x.pixels([point])[0]) in CARD_COLOURS
        wait_for(drawn, timeout, 0.3, "the card to be drawn")

    def main_window(self, timeout: float = 30.0) -> int:
        first = self.processes[0] if self.processes else None

        def find():
            if first is not None and not first.alive() and \
                    all(not p.alive() for p in self.processes if p.name.startswith("program")):
                raise harness.Fatal(f"the program exited with status {first.returncode()}: "
                                   + first.stderr()[-2000:])
            ids = self.x.search("Vellomar")
            return ids[0] if len(ids) == 1 else None

        return wait_for(find, timeout, what="one visible window titled 'Vellomar'")

    def screenshot(self, name: str, wid: int | None = None) -> Path | None:
        return self.x.screenshot(self.artifacts / f"{name}.png", wid)

    def close(self, failed: bool) -> None:
        if failed:
            self.x.screenshot(self.artifacts / "failure.png")
        for process in reversed(self.processes):
            process.stop()
        self.bus.close()


@pytest.fixture
def desktop(request, program, xserver, service, tmp_path):
    session = Desktop(program, xserver, service, tmp_path, artifact_dir(request.node))
    yield session
    failed = any(getattr(getattr(request.node, "rep_" + when, None), "failed", False)
                 for when in ("setup", "call"))
    session.close(failed)


@pytest.fixture
def running(desktop):
    """The program started, its main window on the service's inbox."""
    return desktop.start_main()
