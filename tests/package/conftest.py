"""Fixtures for the checks of the Debian package: the package file, its unpacked tree, and a
private desktop session (Xvfb with openbox, a session bus, a fresh home) from the end-to-end
harness, in which the installed program runs."""

from __future__ import annotations

import os
import subprocess
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "e2e"))

import harness  # noqa: E402
from harness import REPO_ROOT, SessionBus, UserHome, X, XServer  # noqa: E402

APP_ID = "app.vellomar.desktop"
PACKAGE = "vellomar-desktop"
ARTIFACTS = REPO_ROOT / "artifacts" / "package"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# The launcher on the PATH, and the program it starts when none runs.
LAUNCHER = "usr/bin/vellomar-desktop"
PROGRAM = "usr/libexec/vellomar-desktop/vellomar-desktop"
# The languages of the program's message catalogues (po/LINGUAS).
LANGUAGES = ("de", "es", "fr")
# Every file the package installs; directories aside.
# The AppArmor profile that lets the program make its sandbox's user namespaces.
PROFILE = "etc/apparmor.d/vellomar-desktop"

FILES = {
    LAUNCHER,
    PROGRAM,
    f"usr/share/applications/{APP_ID}.desktop",
    *(f"usr/share/icons/hicolor/{size}x{size}/apps/{APP_ID}.png" for size in ICON_SIZES),
    f"usr/share/icons/hicolor/scalable/apps/{APP_ID}.svg",
    f"usr/share/metainfo/{APP_ID}.metainfo.xml",
    f"usr/share/doc/{PACKAGE}/copyright",
    f"usr/share/doc/{PACKAGE}/changelog.Debian.gz",
    "usr/share/man/man1/vellomar-desktop.1.gz",
    f"usr/share/lintian/overrides/{PACKAGE}",
    *(f"usr/share/locale/{language}/LC_MESSAGES/{PACKAGE}.mo" for language in LANGUAGES),
    PROFILE,
}


def tool(*args: str, env: dict | None = None, timeout: float = 60,
         check: bool = True) -> subprocess.CompletedProcess:
    result = subprocess.run(list(args), env=env, capture_output=True, text=True,
                            timeout=timeout)
    if check and result.returncode != 0:
        raise AssertionError(f"{args!r} exited {result.returncode}:\n{result.stdout}"
                             f"{result.stderr}")
    return result


@pytest.fixture(scope="session")
def deb() -> Path:
    path = os.environ.get("VELLOMAR_PACKAGE_DEB")
    if not path or not Path(path).is_file():
        pytest.fail("VELLOMAR_PACKAGE_DEB must name the package file (scripts/test-package sets it)")
    return Path(path)


@pytest.fixture(scope="session")
def artifacts() -> Path:
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    return ARTIFACTS


def package_entries(deb: Path) -> list[tuple[str, str, str]]:
    """(mode, owner, path) of each entry of the package's data, paths without "./"."""
    entries = []
    for line in tool("dpkg-deb", "--contents", str(deb)).stdout.splitlines():
        fields = line.split(None, 5)
        path = fields[5].split(" -> ")[0]
        entries.append((fields[0], fields[1], path.removeprefix("./").rstrip("/")))
    return [entry for entry in entries if entry[2]]


class Session:
    """A private desktop: the display, a session bus and a fresh home with no set-up of ours."""

    def __init__(self, root: Path, log_dir: Path) -> None:
        self.xserver = XServer(log_dir)
        self.home = UserHome(root)
        env = dict(self.xserver.env, **self.home.env())
        self.bus = SessionBus(env)
        env["DBUS_SESSION_BUS_ADDRESS"] = self.bus.address
        self.env = env
        self.x = X(env)
        self.log_dir = log_dir
        self.processes: list[harness.Process] = []

    def start(self, name: str, *args: str) -> harness.Process:
        process = harness.Process(name, list(args), self.env, self.log_dir)
        self.processes.append(process)
        return process

    def close(self) -> None:
        for process in reversed(self.processes):
            process.stop()
        self.bus.close()
        self.xserver.close()


@pytest.fixture(scope="module")
def session(tmp_path_factory, artifacts):
    desktop = Session(tmp_path_factory.mktemp("user"), artifacts / "session")
    yield desktop
    desktop.close()
