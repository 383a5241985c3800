#!/usr/bin/python3
"""Memory of the program's UI process over a long day, in minutes.

Runs the program (a build for the dev service's port) under the end-to-end suite's private
X server and dev service, and repeats what a user's day does: the Go menu's pages by their
keys, Back and Forward, Reload, the window hidden by its close button and brought back by a
second launch, and Quick Compose toggled. Every 30 s it samples the UI process's resident and
proportional set sizes, its file descriptors and threads; at the end it prints the samples and
the growth per hour of each over the samples after the warm-up (a least-squares slope).

    VELLOMAR_E2E_PORT=P VELLOMAR_E2E_AUTH_PORT=Q bench/soak.py --program build/app/vellomar-desktop --minutes 20

With --under "heaptrack -o FILE" (or any wrapper that runs its last argument) the first launch
runs below that tool, and the samples are of the program below it; at the end the program is
asked to quit and the tool is given time to write its data.
"""

import argparse
import os
import shlex
import signal
import sys
import tempfile
import time
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "e2e"))

from harness import (DevService, Process, SessionBus, UserHome, X, XServer,  # noqa: E402
                     descendants, minimal_env, wait_for)

KEYS = ["ctrl+1", "ctrl+comma", "ctrl+3", "ctrl+4", "ctrl+bracketleft", "ctrl+bracketright",
        "ctrl+r", "ctrl+5", "ctrl+6", "ctrl+7"]
WARM_UP_S = 120


def sample(pid: int) -> dict:
    status = dict(line.split(":", 1) for line in Path(f"/proc/{pid}/status").read_text()
                  .splitlines() if ":" in line)
    status = {key: value.split()[0] for key, value in status.items() if value.split()}
    rss = int(status["VmRSS"])
    threads = int(status["Threads"])
    pss = 0
    for line in Path(f"/proc/{pid}/smaps_rollup").read_text().splitlines():
        if line.startswith("Pss:"):
            pss = int(line.split()[1])
    fds = len(os.listdir(f"/proc/{pid}/fd"))
    # RSS is mostly the libraries' pages, which count once touched and stay bounded by their
    # size; the anonymous part is the process's own memory (heap, arenas, buffers).
    return {"time": time.monotonic(), "rss_mb": rss / 1024, "pss_mb": pss / 1024,
            "anon_mb": int(status["RssAnon"]) / 1024, "file_mb": int(status["RssFile"]) / 1024,
            "fds": fds, "threads": threads}


def slope_per_hour(samples: list[dict], key: str) -> float:
    xs = [s["time"] for s in samples]
    ys = [s[key] for s in samples]
    mean_x, mean_y = sum(xs) / len(xs), sum(ys) / len(ys)
    num = sum((x - mean_x) * (y - mean_y) for x, y in zip(xs, ys))
    den = sum((x - mean_x) ** 2 for x in xs) or 1.0
    return num / den * 3600


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--minutes", type=float, default=20.0)
    parser.add_argument("--under", default="",
                        help="a tool the first launch runs below, as a shell-quoted command")
    args = parser.parse_args()
    logs = Path(tempfile.mkdtemp(prefix="vellomar-soak-"))
    xserver = XServer(logs)
    service = DevService(logs)
    home = UserHome(logs / "user")
    env = dict(xserver.env, **home.env())
    bus = SessionBus(env)
    env["DBUS_SESSION_BUS_ADDRESS"] = bus.address
    env["NO_AT_BRIDGE"] = "1"
    x = X(env)
    # Below a tool, the full program itself, which the launcher would otherwise exec into.
    first = args.program
    if args.under:
        first = str(Path(args.program).resolve().parents[1] / "libexec" / "vellomar-desktop"
                    / "vellomar-desktop")
    program = Process("program", shlex.split(args.under) + [first], env, logs)
    try:
        wid = x.window("Vellomar", timeout=60 if args.under else 30)
        pid = program.pid
        if args.under:
            # The tool may be the program itself by now (env execs it) or run it as a child.
            pid = wait_for(lambda: next((p for p in [program.pid] + descendants(program.pid)
                                         if Path(f"/proc/{p}/comm").read_text().strip()
                                         .startswith("vellomar-deskto")), None),
                           10, what="the program below the tool")
        end = time.monotonic() + args.minutes * 60
        samples, step, next_sample = [], 0, 0.0
        while time.monotonic() < end:
            x.activate(wid)
            x.key(KEYS[step % len(KEYS)])
            if step % 10 == 5:
                x.key("ctrl+alt+p")
                time.sleep(0.5)
                x.key("ctrl+alt+p")
            if step % 10 == 9:
                x.close("Vellomar")
                wait_for(lambda: not x.viewable(wid), 10, what="the window to hide")
                again = Process(f"again-{step}", [args.program], env, logs)
                again.wait(15)
                again.stop()
                wait_for(lambda: x.viewable(wid), 10, what="the window back")
            step += 1
            time.sleep(1.0)
            if time.monotonic() >= next_sample:
                samples.append(sample(pid))
                next_sample = time.monotonic() + 30
        start = samples[0]["time"]
        for s in samples:
            print(f"{(s['time'] - start) / 60:6.1f} min  RSS {s['rss_mb']:7.1f} MB  "
                  f"(anon {s['anon_mb']:6.1f}, file {s['file_mb']:6.1f})  "
                  f"PSS {s['pss_mb']:7.1f} MB  fds {s['fds']:4d}  threads {s['threads']:3d}")
        counted = [s for s in samples if s["time"] - start >= WARM_UP_S]
        if len(counted) >= 2:
            print(f"after the first {WARM_UP_S // 60} min, {len(counted)} samples, "
                  f"{step} steps: growth per hour RSS {slope_per_hour(counted, 'rss_mb'):+.1f} MB "
                  f"(anon {slope_per_hour(counted, 'anon_mb'):+.1f}, "
                  f"file {slope_per_hour(counted, 'file_mb'):+.1f}), "
                  f"PSS {slope_per_hour(counted, 'pss_mb'):+.1f} MB, "
                  f"fds {slope_per_hour(counted, 'fds'):+.1f}, "
                  f"threads {slope_per_hour(counted, 'threads'):+.1f}")
        if args.under:
            os.kill(pid, signal.SIGTERM)
            program.wait(120)
        return 0
    finally:
        program.stop()
        bus.close()
        service.stop()
        xserver.close()


if __name__ == "__main__":
    sys.exit(main())
