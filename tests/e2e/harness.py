"""Processes and X11 helpers for the end-to-end tests.

Everything here talks to loopback or to the private X server the suite starts. Every process
is started in its own process group and is ended by its own id when its owner is closed.
"""

from __future__ import annotations

import json
import os
import re
import shutil
import signal
import socket
import subprocess
import sys
import time
import urllib.error
import urllib.request
from dataclasses import dataclass
from pathlib import Path

E2E_DIR = Path(__file__).resolve().parent
REPO_ROOT = E2E_DIR.parents[1]
BIN_DIR = E2E_DIR / "bin"
# A shard of a sharded run (scripts/test-e2e) writes to a folder of its own and takes display
# numbers from a range of its own, so that shards started together never race for one.
ARTIFACTS = Path(os.environ.get("VELLOMAR_E2E_ARTIFACTS") or REPO_ROOT / "artifacts" / "e2e")
SHARD = int(os.environ.get("VELLOMAR_E2E_SHARD", "0"))
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable

SERVICE_PORT = int(os.environ.get("VELLOMAR_E2E_PORT", "47801"))
AUTH_PORT = int(os.environ.get("VELLOMAR_E2E_AUTH_PORT", "47802"))
SERVICE = f"http://127.0.0.1:{SERVICE_PORT}"
# The card of a service that does not answer: which of the two depends on what the machine's
# network monitor says (tests that care give the program a network manager of their own).
OFFLINE = "You are offline."
UNREACHABLE = "Vellomar isn't answering."
NOT_ANSWERING = (OFFLINE, UNREACHABLE)
AUTH = f"http://127.0.0.1:{AUTH_PORT}"

# Openbox draws a frame of 1, 1, 20, 5 pixels (left, right, top, bottom) around clients.
FRAME_LEFT, FRAME_RIGHT, FRAME_TOP, FRAME_BOTTOM = 1, 1, 20, 5
SCREEN_W, SCREEN_H = 1920, 1080


class Timeout(AssertionError):
    pass


class Fatal(RuntimeError):
    """A failure no waiting can mend (a process under test died); ends wait_for at once."""


def wait_for(predicate, timeout: float = 15.0, interval: float = 0.1, what: str = "condition"):
    """Polls predicate until it returns a truthy value; returns that value or fails."""
    deadline = time.monotonic() + timeout
    last = None
    while True:
        try:
            last = predicate()
        except Fatal:
            raise
        except Exception as error:  # a predicate may fail while things are still starting
            last = error
        else:
            if last:
                return last
        if time.monotonic() >= deadline:
            raise Timeout(f"timed out after {timeout:.1f}s waiting for {what}; last: {last!r}")
        time.sleep(interval)


def run(args: list[str], env: dict | None = None, timeout: float = 10.0,
        check: bool = True) -> subprocess.CompletedProcess:
    result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=timeout)
    if check and result.returncode != 0:
        raise RuntimeError(f"{args!r} exited {result.returncode}: {result.stderr.strip()}")
    return result


class Process:
    """A child process in a process group of its own, with its output in files."""

    def __init__(self, name: str, args: list[str], env: dict, log_dir: Path,
                 stdin=subprocess.DEVNULL, cwd: Path | None = None) -> None:
        self.name = name
        self.args = args
        log_dir.mkdir(parents=True, exist_ok=True)
        self.stdout_path = log_dir / f"{name}.stdout.log"
        self.stderr_path = log_dir / f"{name}.stderr.log"
        self._out = open(self.stdout_path, "ab")
        self._err = open(self.stderr_path, "ab")
        self.started = time.monotonic()
        self.popen = subprocess.Popen(args, env=env, stdin=stdin, stdout=self._out,
                                      stderr=self._err, start_new_session=True, cwd=cwd)
        self.pid = self.popen.pid

    def alive(self) -> bool:
        return self.popen.poll() is None

    def returncode(self):
        return self.popen.poll()

    def stderr(self) -> str:
        self._err.flush()
        return self.stderr_path.read_text(errors="replace")

    def stdout(self) -> str:
        self._out.flush()
        return self.stdout_path.read_text(errors="replace")

    def send_signal(self, sig: int) -> None:
        if self.alive():
            os.kill(self.pid, sig)

    def wait(self, timeout: float) -> int | None:
        try:
            return self.popen.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            return None

    def stop(self, sig: int = signal.SIGTERM, grace: float = 5.0) -> int | None:
        """Ends the process (and anything left in its group) and returns its exit status."""
        if self.alive():
            try:
                os.kill(self.pid, sig)
            except ProcessLookupError:
                pass
            if self.wait(grace) is None:
                try:
                    os.killpg(self.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                self.wait(grace)
        # Children that outlived the leader (web engine helpers) share its group id.
        try:
            os.killpg(self.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        self._out.close()
        self._err.close()
        return self.popen.returncode


# X server, window manager, session bus ---------------------------------------------------

def free_display() -> int:
    for number in range(71 + 32 * SHARD, 400):
        if not os.path.exists(f"/tmp/.X{number}-lock") and \
                not os.path.exists(f"/tmp/.X11-unix/X{number}"):
            return number
    raise RuntimeError("no free X display number")


class XServer:
    """Xvfb with openbox on a private display."""

    def __init__(self, log_dir: Path) -> None:
        self.number = free_display()
        self.display = f":{self.number}"
        base_env = minimal_env()
        self.xvfb = Process("xvfb", ["Xvfb", self.display, "-screen", "0",
                                     f"{SCREEN_W}x{SCREEN_H}x24", "-nolisten", "tcp",
                                     "-noreset"], base_env, log_dir)
        wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{self.number}") or
                 not self.xvfb.alive(), 10, what="Xvfb socket")
        if not self.xvfb.alive():
            raise RuntimeError("Xvfb did not start: " + self.xvfb.stderr())
        self.env = dict(base_env, DISPLAY=self.display)
        self.openbox = Process("openbox", ["openbox", "--sm-disable"], self.env, log_dir)
        wait_for(lambda: run(["wmctrl", "-m"], self.env, check=False).returncode == 0,
                 10, what="openbox to manage the display")

    def close(self) -> None:
        self.openbox.stop()
        self.xvfb.stop()


class SessionBus:
    """A private D-Bus session bus."""

    def __init__(self, env: dict) -> None:
        result = run(["dbus-daemon", "--session", "--fork", "--print-address=1",
                      "--print-pid=1"], env)
        lines = result.stdout.split()
        self.address, self.pid = lines[0], int(lines[1])

    def close(self) -> None:
        try:
            os.kill(self.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass


# The test build's first-paint bound of the rendering ladder, for every program a suite starts:
# far beyond any test, so that a slow or busy machine, where a first page can take longer than
# the program's own bound, never steps a test's rendering down and restarts the program under
# it. The ladder's own tests set the bound they need.
PROGRAM_TEST_ENV = {"VELLOMAR_TEST_FIRST_PAINT_BOUND_MS": "600000"}


def minimal_env() -> dict:
    # The sanitizers' settings pass through, so a sanitized program writes its reports where
    # scripts/test-e2e looks for them.
    keep = ("PATH", "LANG", "LC_ALL", "TERM", "USER", "LOGNAME", "SHELL", "TZ",
            "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS")
    env = {key: os.environ[key] for key in keep if key in os.environ}
    env.setdefault("PATH", "/usr/local/bin:/usr/bin:/bin")
    env.setdefault("LANG", "C.UTF-8")
    return env


# The private user: home, XDG folders, the recording default handler ---------------------

RECORDED_SCHEMES = ("http", "https", "mailto", "tel")
# Folders opened "with the file manager" go to the recorder too.
RECORDED_TYPES = tuple(f"x-scheme-handler/{scheme}" for scheme in RECORDED_SCHEMES) + \
    ("inode/directory",)


class UserHome:
    """A fresh user profile for one test, with a default handler that records launches."""

    def __init__(self, root: Path) -> None:
        self.root = root
        self.home = root / "home"
        self.config = root / "config"
        self.data = root / "data"
        self.cache = root / "cache"
        self.runtime = root / "runtime"
        for folder in (self.home, self.config, self.data, self.cache, self.runtime):
            folder.mkdir(parents=True, exist_ok=True)
        self.runtime.chmod(0o700)
        self.browser_log = root / "browser.log"
        self.browser_log.touch()
        applications = self.data / "applications"
        applications.mkdir(parents=True, exist_ok=True)
        mime = ";".join(RECORDED_TYPES) + ";"
        (applications / "recorder.desktop").write_text(
            "[Desktop Entry]\nType=Application\nName=Recorder\nNoDisplay=true\n"
            f"Exec={PYTHON} {BIN_DIR / 'recorder.py'} {self.browser_log} %u\n"
            f"MimeType={mime}\n")
        defaults = "".join(f"{kind}=recorder.desktop\n" for kind in RECORDED_TYPES)
        (self.config / "mimeapps.list").write_text("[Default Applications]\n" + defaults)

    def env(self) -> dict:
        return {
            "HOME": str(self.home),
            "XDG_CONFIG_HOME": str(self.config),
            "XDG_DATA_HOME": str(self.data),
            "XDG_CACHE_HOME": str(self.cache),
            "XDG_RUNTIME_DIR": str(self.runtime),
        }

    def browser_launches(self) -> list[str]:
        """Every address the program handed to the default handler, in order."""
        return [entry["uri"] for entry in self.browser_entries()]

    def browser_entries(self) -> list[dict]:
        """What the default handler recorded of each launch, in order."""
        text = self.browser_log.read_text(errors="replace")
        return [json.loads(line) for line in text.splitlines() if line.strip()]

    def state_files(self) -> list[Path]:
        """Files the program wrote in its own configuration folder (the window-state store
        and the settings file); the spell checker keeps its word lists in a folder beside it."""
        return sorted(path for path in (self.config / "app.vellomar.desktop").rglob("*")
                      if path.is_file())


# The dev service ----------------------------------------------------------------------

class DevService:
    """The dev service as a child process; stopping it makes the service unreachable."""

    def __init__(self, log_dir: Path) -> None:
        self.log_dir = log_dir
        self.process: Process | None = None
        # Page loads of programs that have ended; a page may still report once on its way out.
        self.gone_loads: set[str] = set()
        self.start()

    def start(self) -> None:
        assert self.process is None or not self.process.alive()
        for port in (SERVICE_PORT, AUTH_PORT):
            if port_in_use(port):
                raise RuntimeError(f"port {port} on 127.0.0.1 is already in use: stop what "
                                   "holds it, or set VELLOMAR_E2E_PORT/VELLOMAR_E2E_AUTH_PORT "
                                   "(scripts/test-e2e builds the program for them)")
        script = REPO_ROOT / "tools" / "dev-service" / "serve"
        self.process = Process("dev-service", [PYTHON, str(script), "--port", str(SERVICE_PORT),
                                               "--auth-port", str(AUTH_PORT)],
                               minimal_env(), self.log_dir)
        wait_for(lambda: not self.process.alive() or
                 (self._up() and "serving" in self.process.stdout()), 10, what="dev service")
        if not self.process.alive():
            raise RuntimeError("dev service did not start: " + self.process.stderr())

    def stop(self) -> None:
        if self.process is not None:
            self.process.stop()

    def _up(self) -> bool:
        try:
            with urllib.request.urlopen(SERVICE + "/__state", timeout=2) as response:
                return response.status == 200
        except (urllib.error.URLError, OSError):
            return False

    def get(self, path: str, base: str = SERVICE) -> tuple[int, str]:
        try:
            with urllib.request.urlopen(base + path, timeout=5) as response:
                return response.status, response.read().decode("utf-8", "replace")
        except urllib.error.HTTPError as error:
            return error.code, error.read().decode("utf-8", "replace")

    def state(self) -> dict:
        return json.loads(self.get("/__state")[1])

    def reset(self) -> None:
        self.get("/__reset")

    def forget_pages(self) -> None:
        """Counts every page load seen so far as gone: waits then take only later loads."""
        state = self.state()
        for report in list(state["reports"]) + list(state["windows"].values()):
            if report.get("load_id"):
                self.gone_loads.add(report["load_id"])

    def window(self, key: str) -> dict | None:
        """The latest report of the top-level page in a window ("main" or "compose")."""
        return self.state()["windows"].get(key)

    def wait_window(self, key: str, predicate=lambda report: True, timeout: float = 20.0,
                    what: str | None = None, since: float | None = None) -> dict:
        """Waits for the window's latest report to match (and to be newer than since)."""
        def check():
            report = self.window(key)
            if report is None or (since is not None and report["received"] <= since):
                return None
            if report.get("load_id") in self.gone_loads:
                return None
            return report if predicate(report) else None
        return wait_for(check, timeout, 0.15, what or f"a report from the {key} window")

    def fresh_window(self, key: str, predicate=lambda report: True, timeout: float = 20.0,
                     what: str | None = None) -> dict:
        """Like wait_window, but only reports that arrive after this call count."""
        return self.wait_window(key, predicate, timeout, what, since=time.time())

    def requests(self, path: str | None = None) -> list[dict]:
        items = self.state()["requests"]
        return [item for item in items if path is None or item["path"] == path]


def port_in_use(port: int) -> bool:
    with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as probe:
        probe.settimeout(1)
        return probe.connect_ex(("127.0.0.1", port)) == 0


# X11 windows ------------------------------------------------------------------------

@dataclass
class Geometry:
    x: int  # content origin on the root window
    y: int
    width: int
    height: int
    viewable: bool


class X:
    """Drives and observes windows with xdotool, xwininfo, xprop and wmctrl."""

    def __init__(self, env: dict) -> None:
        self.env = env

    def tool(self, *args: str, check: bool = True) -> str:
        return run(list(args), self.env, check=check).stdout

    def search(self, title: str, visible_only: bool = True) -> list[int]:
        args = ["xdotool", "search"]
        if visible_only:
            args.append("--onlyvisible")
        args += ["--name", f"^{re.escape(title)}$"]
        result = run(args, self.env, check=False)
        return [int(line) for line in result.stdout.split()]

    def window(self, title: str, timeout: float = 20.0) -> int:
        def find():
            ids = self.search(title)
            return ids[0] if len(ids) == 1 else None
        return wait_for(find, timeout, what=f"one visible window titled {title!r}")

    def geometry(self, wid: int) -> Geometry:
        text = self.tool("xwininfo", "-id", str(wid))
        def field(name: str) -> str:
            match = re.search(rf"^\s*{re.escape(name)}:\s*(\S+)", text, re.M)
            assert match, f"xwininfo lacks {name}: {text}"
            return match.group(1)
        return Geometry(int(field("Absolute upper-left X")), int(field("Absolute upper-left Y")),
                        int(field("Width")), int(field("Height")),
                        field("Map State") == "IsViewable")

    def viewable(self, wid: int) -> bool:
        try:
            return self.geometry(wid).viewable
        except RuntimeError:
            return False

    def prop(self, wid: int, name: str) -> str:
        return self.tool("xprop", "-id", str(wid), name)

    def net_wm_state(self, wid: int) -> set[str]:
        text = self.prop(wid, "_NET_WM_STATE")
        if "=" not in text:
            return set()
        return {part.strip() for part in text.split("=", 1)[1].split(",") if part.strip()}

    def min_size(self, wid: int) -> tuple[int, int] | None:
        text = self.prop(wid, "WM_NORMAL_HINTS")
        match = re.search(r"minimum size: (\d+) by (\d+)", text)
        return (int(match.group(1)), int(match.group(2))) if match else None

    def active(self) -> int | None:
        result = run(["xdotool", "getactivewindow"], self.env, check=False)
        return int(result.stdout.strip()) if result.returncode == 0 and result.stdout.strip() \
            else None

    def pid(self, wid: int) -> int | None:
        match = re.search(r"= (\d+)", self.prop(wid, "_NET_WM_PID"))
        return int(match.group(1)) if match else None

    def close(self, title: str) -> None:
        self.tool("wmctrl", "-c", title)

    def resize(self, wid: int, width: int, height: int) -> None:
        self.tool("xdotool", "windowsize", str(wid), str(width), str(height))

    def move(self, wid: int, x: int, y: int) -> None:
        self.tool("xdotool", "windowmove", str(wid), str(x), str(y))

    def activate(self, wid: int) -> None:
        self.tool("xdotool", "windowactivate", "--sync", str(wid), check=False)

    def key(self, *combos: str) -> None:
        # Real key events through XTEST, so passive grabs and accelerators see them.
        self.tool("xdotool", "key", "--delay", "60", *combos)

    def type(self, text: str) -> None:
        self.tool("xdotool", "type", "--delay", "40", text)

    def click(self, x: float, y: float, modifier: str | None = None) -> None:
        # No --sync: it waits for a motion event, which never comes if the pointer is there.
        args = ["xdotool", "mousemove", str(round(x)), str(round(y))]
        if modifier:
            args += ["keydown", modifier, "click", "1", "keyup", modifier]
        else:
            args += ["click", "1"]
        self.tool(*args)

    def screenshot(self, path: Path, wid: int | None = None) -> Path | None:
        """Saves the screen (or one window's area) as PNG; a failure only returns None."""
        path.parent.mkdir(parents=True, exist_ok=True)
        args = [PYTHON, str(BIN_DIR / "screenshot.py"), str(path)]
        if wid is not None:
            try:
                g = self.geometry(wid)
            except RuntimeError:
                return None
            args += [str(g.x), str(g.y), str(g.width), str(g.height)]
        result = run(args, self.env, check=False, timeout=20)
        return path if result.returncode == 0 else None

    def pixels(self, points: list[tuple[int, int]]) -> list[tuple[int, int, int]]:
        """The colours of the screen at the given root coordinates."""
        args = [PYTHON, str(BIN_DIR / "screenshot.py"), "--pixels"]
        args += [f"{x},{y}" for x, y in points]
        return [tuple(item) for item in json.loads(self.tool(*args))]


def page_point(x: X, wid: int, report: dict, element: str) -> tuple[float, float]:
    """Root coordinates of the centre of a page element, from the page's own report.

    The web view fills the bottom of the window's content area; anything above it (the menu
    bar) is the difference between the content height and the page's viewport height.
    """
    g = x.geometry(wid)
    inner_w, inner_h = report["inner"]
    left, top, width, height = report["rects"][element]
    offset_y = g.height - inner_h
    offset_x = g.width - inner_w
    return g.x + offset_x + left + width / 2, g.y + offset_y + top + height / 2


def descendants(pid: int) -> list[int]:
    """The processes below pid, children first."""
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                stat = Path(f"/proc/{entry}/stat").read_bytes()
            except OSError:
                continue
            children.setdefault(int(stat.rsplit(b")", 1)[1].split()[1]), []).append(int(entry))
    found, todo = [], list(children.get(pid, []))
    while todo:
        child = todo.pop(0)
        found.append(child)
        todo.extend(children.get(child, []))
    return found


def environment_of(pid: int) -> dict[str, str]:
    """The environment a process was started with."""
    raw = Path(f"/proc/{pid}/environ").read_bytes()
    return dict(item.decode(errors="replace").partition("=")[::2]
                for item in raw.split(b"\0") if item)


def which(name: str) -> str | None:
    return shutil.which(name)


# The accessibility tree (AT-SPI) --------------------------------------------------------

def a11y_tree(env: dict, pid: int | None = None) -> list[dict]:
    args = [PYTHON, str(BIN_DIR / "a11y_tree.py")]
    if pid is not None:
        args += ["--pid", str(pid)]
    result = run(args, env, check=False, timeout=30)
    if result.returncode != 0:
        return []
    try:
        return json.loads(result.stdout)
    except ValueError:
        return []


def walk(node: dict):
    yield node
    for child in node.get("children", []):
        yield from walk(child)


def find_nodes(trees, role: str | None = None, name: str | None = None) -> list[dict]:
    found = []
    for tree in trees if isinstance(trees, list) else [trees]:
        for item in walk(tree):
            if (role is None or item["role"] == role) and (name is None or item["name"] == name):
                found.append(item)
    return found


def page_texts(env: dict, pid: int, window_title: str) -> dict | None:
    """The heading, paragraph and action texts of the page in the window with that title.

    "links" are the page's actions: its links, and the buttons of the loader's cards (their
    in-place action).
    """
    frames = find_nodes(a11y_tree(env, pid), "frame", window_title)
    if not frames:
        return None
    documents = find_nodes(frames[0], "document web")
    if not documents:
        return None
    doc = documents[0]
    links = find_nodes(doc, "link") + find_nodes(doc, "push button")
    return {
        "headings": [n["text"] or n["name"] for n in find_nodes(doc, "heading")],
        "paragraphs": [n["text"] for n in find_nodes(doc, "paragraph")],
        "links": [n["name"] or n["text"] for n in links],
        "link_extents": [n.get("extents") for n in links],
    }


def a11y_do(env: dict, pid: int, role: str, name: str) -> bool:
    """Runs the default action of an accessible object (a menu item, say)."""
    args = [PYTHON, str(BIN_DIR / "a11y_tree.py"), "--pid", str(pid), "--do", role, name]
    return run(args, env, check=False, timeout=30).returncode == 0


def squash(text: str) -> str:
    return " ".join(text.split())
