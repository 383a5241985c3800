#!/usr/bin/python3
"""Hand-over time of second launches next to their floors, with the program running.

One instance of the program runs against the dev service on a private X server, window
manager and session bus. Each round launches every subject once, in the same order, after
one warm-up round that is not counted; each launch waits until the machine is back at rest.
Per subject it prints the median, min and max of the time from the spawn to the process's
exit, and for the Quick Compose launches, the time from the spawn to the compose window's
map (the window manager mapping its frame): with the window closed, and so hidden, before
each of them, and with an instance restarted before each, which builds the window anew (the
first Quick Compose of a session).

Subjects: the launcher with --quick-compose and with a sign-in link; the full program started
directly the same two ways (a second launch as it was before the launcher: it loads GTK and
the web engine before it hands over); a fresh process making one session-bus call
(`gdbus call ... GetId`); and /bin/true.

Run through bench/handover, which builds what this needs.
"""

import argparse
import os
import queue
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

from startup_bench import SERVICE_PATH, Environment, fetch_json

LINK = "vellomar://auth?token_hash=bench&state=not-pending"
COMPOSE_TITLE = "New post"


class MapWatch:
    """Map and unmap notices of the root window's children (window manager frames), each with
    the time it was read."""

    def __init__(self, env: dict) -> None:
        # xev writes through stdio; line buffering makes each notice leave as it happens.
        self.proc = subprocess.Popen(
            ["stdbuf", "-oL", "xev", "-root", "-event", "substructure"], env=env,
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.events: queue.Queue = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self) -> None:
        for line in self.proc.stdout:
            if line.startswith(("MapNotify", "UnmapNotify")):
                self.events.put((time.perf_counter(), line.split()[0]))

    def drain(self) -> None:
        while not self.events.empty():
            self.events.get_nowait()

    def next_map(self, timeout: float) -> float | None:
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            try:
                stamp, kind = self.events.get(timeout=left)
            except queue.Empty:
                return None
            if kind == "MapNotify":
                return stamp

    def stop(self) -> None:
        self.proc.terminate()
        self.proc.wait()


def visible_windows(env: dict, title: str) -> list[str]:
    return subprocess.run(["xdotool", "search", "--onlyvisible", "--name", title], env=env,
                          capture_output=True, text=True).stdout.split()


def hide_compose(env: dict) -> None:
    """Closes the compose window as its close button does, through the window manager (the
    program hides it and keeps it), and waits until it is gone. Destroying the X window
    instead (`xdotool windowclose`) makes GTK destroy the whole window, so the next launch
    would build a new one."""
    for window in visible_windows(env, COMPOSE_TITLE):
        subprocess.run(["wmctrl", "-i", "-c", window], env=env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 5
    while visible_windows(env, COMPOSE_TITLE):
        if time.monotonic() > deadline:
            raise RuntimeError("the compose window did not hide")
        time.sleep(0.02)


class Instance:
    """The running program, started through the launcher; restarted for the launches that
    build the compose window anew."""

    def __init__(self, env: Environment, run_env: dict, launcher: str) -> None:
        self.env = env
        self.run_env = run_env
        self.launcher = launcher
        self.proc: subprocess.Popen | None = None

    def start(self) -> None:
        urllib.request.urlopen(self.env.base + "/__reset", timeout=5).read()
        self.proc = subprocess.Popen([self.launcher], env=self.run_env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        deadline = time.monotonic() + 30
        while not any(entry["href"].endswith(SERVICE_PATH)
                      for entry in fetch_json(self.env.base + "/__state").get("loads", [])):
            if self.proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError("the running instance never loaded the service page")
            time.sleep(0.05)

    def stop(self) -> None:
        if self.proc is None:
            return
        self.proc.terminate()
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
        self.proc = None

    def restart(self) -> None:
        self.stop()
        self.start()


class Subject:
    def __init__(self, name: str, argv: list[str], maps_compose: bool,
                 fresh_instance: bool = False) -> None:
        self.name = name
        self.argv = argv
        self.maps_compose = maps_compose
        # The launch finds an instance that has not opened the compose window yet.
        self.fresh_instance = fresh_instance
        self.exits: list[float] = []
        self.maps: list[float] = []


def run_once(env: Environment, run_env: dict, watch: MapWatch, instance: Instance,
             subject: Subject, counted: bool) -> None:
    if subject.fresh_instance:
        instance.restart()
    elif subject.maps_compose:
        hide_compose(run_env)
    env.settle()
    watch.drain()
    start = time.perf_counter()
    proc = subprocess.Popen(subject.argv, env=run_env, stdin=subprocess.DEVNULL,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    status = proc.wait()
    ended = time.perf_counter()
    if status != 0:
        raise RuntimeError(f"{subject.name} exited with status {status}")
    mapped = watch.next_map(5) if subject.maps_compose else None
    if subject.maps_compose and mapped is None:
        raise RuntimeError(f"{subject.name}: the compose window was not mapped")
    if counted:
        subject.exits.append((ended - start) * 1000)
        if mapped is not None:
            subject.maps.append((mapped - start) * 1000)


def summary(values: list[float]) -> str:
    if not values:
        return f"{'':>22}"
    return f"{statistics.median(values):8.1f} {min(values):6.1f} {max(values):6.1f}"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repo", required=True)
    parser.add_argument("--launcher", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--rounds", type=int, default=12)
    parser.add_argument("--port", type=int, default=47881)
    parser.add_argument("--auth-port", type=int, default=47882)
    parser.add_argument("--no-new-window", action="store_true",
                        help="leave out the launch that builds the compose window anew")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    gdbus = ["gdbus", "call", "--session", "--dest", "org.freedesktop.DBus", "--object-path",
             "/org/freedesktop/DBus", "--method", "org.freedesktop.DBus.GetId"]
    subjects = [
        Subject("launcher --quick-compose", [args.launcher, "--quick-compose"], True),
        Subject("  the same, new window", [args.launcher, "--quick-compose"], True, True),
        Subject("launcher LINK", [args.launcher, LINK], False),
        Subject("program --quick-compose", [args.program, "--quick-compose"], True),
        Subject("program LINK", [args.program, LINK], False),
        Subject("gdbus call GetId", gdbus, False),
        Subject("/bin/true", ["/bin/true"], False),
    ]
    if args.no_new_window:
        subjects = [subject for subject in subjects if not subject.fresh_instance]

    with open("/proc/loadavg") as load:
        print("load average before:", load.read().split()[:3])
    print("cores allowed:", len(os.sched_getaffinity(0)), "of", os.cpu_count())
    env = Environment(args.repo, args.port, args.auth_port)
    home = tempfile.mkdtemp(prefix="handover-bench-")
    watch = None
    instance = None
    try:
        env.start()
        print(f"busy cores at rest: {env.quiet_cores:.2f}")
        run_env = dict(env.env, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                       XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                       XDG_RUNTIME_DIR=home + "/run")
        os.makedirs(home + "/run", mode=0o700)
        watch = MapWatch(run_env)
        instance = Instance(env, run_env, args.launcher)
        instance.start()
        for round_index in range(args.rounds + 1):
            for subject in subjects:
                run_once(env, run_env, watch, instance, subject, round_index > 0)
            print("warm-up done" if round_index == 0 else f"round {round_index} done",
                  file=sys.stderr)
    finally:
        if instance is not None:
            instance.stop()
        if watch is not None:
            watch.stop()
        env.stop()
        shutil.rmtree(home, ignore_errors=True)
    with open("/proc/loadavg") as load:
        print("load average after:", load.read().split()[:3])

    print()
    print(f"{'launch':<26} {'exec to exit ms':>22} {'exec to compose map ms':>22}")
    print(f"{'':<26} {'median    min    max':>22} {'median    min    max':>22}")
    for subject in subjects:
        print(f"{subject.name:<26} {summary(subject.exits)} {summary(subject.maps)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
