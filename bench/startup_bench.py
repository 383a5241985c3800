#!/usr/bin/python3
"""Start-up time, CPU and memory of the program next to a floor and a browser's app window.

Each round launches every subject once, in the same order (A B C ... A B C ...), each with a
fresh home, against the dev service on loopback; a warm-up round comes first and is not
counted. The times come from the dev service: the first request it receives after the launch
and the arrival of the service page's `load` event report. Per subject it prints the median,
min and max of both, the proportional set size of the whole process tree three seconds after
the load, the CPU time the tree used until the load, and the median of the per-round ratios to
the floor's direct load. Subjects that write "[vellomar] startup PHASE MS" lines (the floor and
the program, with VELLOMAR_TRACE_STARTUP set) get a table of their phases as well.

Run through bench/app_footprint, which builds what this needs.
"""

import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import urllib.request

SERVICE_PATH = "/app/inbox"
TRACE_PREFIX = "[vellomar] startup "
CLOCK_TICKS = os.sysconf("SC_CLK_TCK")
SETTLE_SECONDS = 1.0
# At most this long more for the machine to come back to its quiet load after a subject.
SETTLE_LIMIT_SECONDS = 5.0
# Busy cores above the quiet load that still count as settled.
SETTLE_MARGIN_CORES = 0.25


def fetch_json(url: str):
    with urllib.request.urlopen(url, timeout=5) as answer:
        return json.loads(answer.read().decode("utf-8"))


def busy_cores(seconds: float) -> float:
    """How many cores were busy, on average, over the next `seconds`."""
    def sample() -> tuple[int, int]:
        with open("/proc/stat") as stat:
            fields = [int(field) for field in stat.readline().split()[1:9]]
        idle = fields[3] + fields[4]
        return sum(fields) - idle, sum(fields)
    busy_before, total_before = sample()
    time.sleep(seconds)
    busy_after, total_after = sample()
    total = max(1, total_after - total_before)
    return (busy_after - busy_before) / total * (os.cpu_count() or 1)


def children_map() -> dict[int, list[int]]:
    children: dict[int, list[int]] = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        children.setdefault(int(fields[1]), []).append(int(entry))
    return children


def process_tree(root: int) -> list[int]:
    children = children_map()
    tree, todo = [], [root]
    while todo:
        pid = todo.pop()
        tree.append(pid)
        todo.extend(children.get(pid, []))
    return tree


def cpu_seconds(pids: list[int]) -> float:
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/stat", "rb") as stat:
                fields = stat.read().rsplit(b")", 1)[1].split()
        except OSError:
            continue
        # utime, stime, cutime, cstime: the children that already ended count too.
        total += sum(int(value) for value in fields[11:15])
    return total / CLOCK_TICKS


def pss_mib(pids: list[int], fields: tuple[str, ...] = ("Pss:",)) -> float:
    total = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as rollup:
                for line in rollup:
                    if line.startswith(fields):
                        total += int(line.split()[1])
        except OSError:
            continue
    return total / 1024


def uss_mib(pids: list[int]) -> float:
    """Memory only these processes map: unlike PSS, it does not move with whatever else on the
    machine maps the same libraries."""
    return pss_mib(pids, ("Private_Clean:", "Private_Dirty:"))


def memory_by_process(pids: list[int]) -> dict[str, tuple[float, float]]:
    """PSS and USS in MiB of each process of the tree, keyed by its command name (summed per
    name)."""
    by_name: dict[str, tuple[float, float]] = {}
    for pid in pids:
        try:
            with open(f"/proc/{pid}/comm") as comm:
                name = comm.read().strip()
        except OSError:
            continue
        pss, uss = by_name.get(name, (0, 0))
        by_name[name] = (pss + pss_mib([pid]), uss + uss_mib([pid]))
    return by_name


def context_switches(pids: list[int]) -> dict[tuple[int, str], int]:
    """Context switches so far of each thread of the given processes, keyed by thread."""
    switches = {}
    for pid in pids:
        try:
            tasks = os.listdir(f"/proc/{pid}/task")
        except OSError:
            continue
        for task in tasks:
            try:
                with open(f"/proc/{pid}/task/{task}/status") as status:
                    count = sum(int(line.split()[1]) for line in status
                                if line.startswith(("voluntary_ctxt_switches",
                                                    "nonvoluntary_ctxt")))
            except OSError:
                continue
            switches[(pid, task)] = count
    return switches


def switches_between(before: dict, after: dict) -> int:
    """Switches of the threads that lived through both readings; one that ended or began in
    between would count its whole life."""
    return sum(after[key] - before[key] for key in before.keys() & after.keys())


def stop_tree(root: int) -> None:
    pids = process_tree(root)
    for sig in (signal.SIGTERM, signal.SIGKILL):
        for pid in pids:
            try:
                os.kill(pid, sig)
            except ProcessLookupError:
                pass
        deadline = time.monotonic() + 3
        while time.monotonic() < deadline and any(os.path.exists(f"/proc/{p}") for p in pids):
            time.sleep(0.05)
        # Zombies of our own child are reaped by the caller's wait().
        pids = [p for p in pids if os.path.exists(f"/proc/{p}/stat") and p != root]
        if not pids:
            break


class Environment:
    """A private X server, window manager, session bus and the dev service."""

    def __init__(self, repo: str, port: int, auth_port: int) -> None:
        self.repo = repo
        self.port = port
        self.auth_port = auth_port
        self.base = f"http://127.0.0.1:{port}"
        self.procs: list[subprocess.Popen] = []
        self.quiet_cores = 0.0
        self.env = dict(os.environ)

    def start(self) -> None:
        read, write = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1080x24", "-nolisten",
             "tcp"], pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        self.procs.append(xvfb)
        with os.fdopen(read) as displayfd:
            display = displayfd.readline().strip()
        self.env.update(DISPLAY=":" + display, NO_AT_BRIDGE="1", GDK_BACKEND="x11")
        self.env.pop("WAYLAND_DISPLAY", None)
        self.procs.append(subprocess.Popen(["openbox"], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address"],
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.procs.append(bus)
        self.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
        serve = os.path.join(self.repo, "tools", "dev-service", "serve")
        self.procs.append(subprocess.Popen(
            [serve, "--port", str(self.port), "--auth-port", str(self.auth_port)],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        deadline = time.monotonic() + 10
        while True:
            try:
                fetch_json(self.base + "/__state")
                break
            except OSError:
                if time.monotonic() > deadline:
                    raise SystemExit("the dev service did not start")
                time.sleep(0.05)
        time.sleep(SETTLE_SECONDS)
        self.quiet_cores = busy_cores(1.0)

    def settle(self) -> None:
        """Waits for the machine to be back at rest after the last subject: its processes are
        gone, but the kernel and the X server may still be freeing what they held."""
        time.sleep(SETTLE_SECONDS)
        deadline = time.monotonic() + SETTLE_LIMIT_SECONDS
        while (busy_cores(0.2) > self.quiet_cores + SETTLE_MARGIN_CORES and
               time.monotonic() < deadline):
            pass

    def stop(self) -> None:
        for proc in reversed(self.procs):
            proc.terminate()
        for proc in self.procs:
            try:
                proc.wait(timeout=5)
            except subprocess.TimeoutExpired:
                proc.kill()


class Subject:
    def __init__(self, name: str, argv: list[str], traced: bool) -> None:
        self.name = name
        self.argv = argv
        self.traced = traced
        self.rounds: list[dict] = []


def launch(env: Environment, subject: Subject, work: str, idle_seconds: float) -> dict:
    home = tempfile.mkdtemp(prefix="home-", dir=work)
    run_env = dict(env.env, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share", XDG_CACHE_HOME=home + "/.cache",
                   XDG_RUNTIME_DIR=home + "/run")
    os.makedirs(home + "/run", mode=0o700)
    if subject.traced:
        run_env["VELLOMAR_TRACE_STARTUP"] = "1"
    argv = [arg.replace("{home}", home) for arg in subject.argv]
    urllib.request.urlopen(env.base + "/__reset", timeout=5).read()
    # The last subject's processes are gone, but the kernel and the X server may still be
    # tearing down what they left; each launch starts on a settled machine.
    env.settle()
    log_path = os.path.join(home, "stderr.log")
    with open(log_path, "wb") as log:
        start = time.time()
        proc = subprocess.Popen(argv, env=run_env, stdin=subprocess.DEVNULL,
                                stdout=subprocess.DEVNULL, stderr=log, start_new_session=True)
    result: dict = {}
    try:
        deadline = time.monotonic() + 30
        while True:
            state = fetch_json(env.base + "/__state")
            loads = [entry for entry in state.get("loads", [])
                     if entry["href"].startswith(env.base + SERVICE_PATH)]
            if loads:
                result["cpu_s"] = cpu_seconds(process_tree(proc.pid))
                break
            if proc.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"{subject.name}: the service page never loaded")
            time.sleep(0.01)
        requests = [entry["time"] for entry in state["requests"] if entry["role"] == "service"]
        result["first_request_ms"] = (min(requests) - start) * 1000
        result["loaded_ms"] = (loads[0]["received"] - start) * 1000
        time.sleep(3)
        tree = process_tree(proc.pid)
        result["pss_mib"] = pss_mib(tree)
        result["uss_mib"] = uss_mib(tree)
        result["memory_by_process"] = memory_by_process(tree)
        if idle_seconds > 0:
            result.update(measure_idle(env, proc.pid, idle_seconds))
    finally:
        stop_tree(proc.pid)
        proc.wait()
    if subject.traced:
        phases = {}
        with open(log_path, errors="replace") as log:
            for line in log:
                if line.startswith(TRACE_PREFIX):
                    phase, _, stamp = line[len(TRACE_PREFIX):].strip().rpartition(" ")
                    phases.setdefault(phase, float(stamp) - start * 1000)
        requests_by_path = {}
        for entry in state["requests"]:
            if entry["role"] == "service":
                requests_by_path.setdefault(entry["path"], (entry["time"] - start) * 1000)
        if "/robots.txt" in requests_by_path:
            phases["probe-received"] = requests_by_path["/robots.txt"]
        if SERVICE_PATH in requests_by_path:
            phases["service-page-received"] = requests_by_path[SERVICE_PATH]
        phases["load-event-received"] = result["loaded_ms"]
        result["phases"] = phases
    shutil.rmtree(home, ignore_errors=True)
    return result


def measure_idle(env: Environment, pid: int, seconds: float) -> dict:
    """Closes every window (the program hides them), then measures the tree's CPU use."""
    ids = subprocess.run(["xdotool", "search", "--pid", str(pid), "--onlyvisible", "--name", "."],
                         env=env.env, capture_output=True, text=True).stdout.split()
    for window in ids:
        subprocess.run(["xdotool", "windowclose", window], env=env.env,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(2)
    tree = process_tree(pid)
    cpu_before, switches_before = cpu_seconds(tree), context_switches([pid])
    time.sleep(seconds)
    tree = process_tree(pid)
    cpu_after, switches_after = cpu_seconds(tree), context_switches([pid])
    return {"idle_core_percent": (cpu_after - cpu_before) / seconds * 100,
            "idle_ui_wakeups": switches_between(switches_before, switches_after)}


def summary(values: list[float]) -> str:
    return f"{statistics.median(values):7.0f} {min(values):6.0f} {max(values):6.0f}"


def report(subjects: list[Subject], floor: Subject | None, breakdown: bool) -> None:
    print()
    print(f"{'subject':<22} {'first request ms':>21} {'page loaded ms':>21} "
          f"{'PSS MiB':>8} {'USS MiB':>8} {'CPU s':>6} {'x floor':>8}")
    print(f"{'':<22} {'median    min    max':>21} {'median    min    max':>21}")
    for subject in subjects:
        first = [r["first_request_ms"] for r in subject.rounds]
        loaded = [r["loaded_ms"] for r in subject.rounds]
        pss = statistics.median(r["pss_mib"] for r in subject.rounds)
        uss = statistics.median(r["uss_mib"] for r in subject.rounds)
        cpu = statistics.median(r["cpu_s"] for r in subject.rounds)
        ratio = ""
        if floor is not None:
            ratios = [mine["loaded_ms"] / base["loaded_ms"]
                      for mine, base in zip(subject.rounds, floor.rounds)]
            ratio = f"{statistics.median(ratios):8.2f}"
        print(f"{subject.name:<22} {summary(first):>21} {summary(loaded):>21} "
              f"{pss:8.0f} {uss:8.0f} {cpu:6.2f} {ratio}")
    if breakdown:
        for subject in subjects:
            names = sorted({name for r in subject.rounds for name in r["memory_by_process"]})

            def median_of(name: str, index: int) -> float:
                return statistics.median(r["memory_by_process"].get(name, (0, 0))[index]
                                         for r in subject.rounds)
            parts = ", ".join(f"{name} {median_of(name, 0):.1f}/{median_of(name, 1):.1f}"
                              for name in names)
            print(f"\n{subject.name}: PSS/USS MiB by process (medians): {parts}")
    for subject in subjects:
        idle = [r for r in subject.rounds if "idle_core_percent" in r]
        if idle:
            print(f"\n{subject.name}: idle with every window hidden: "
                  f"{statistics.median(r['idle_core_percent'] for r in idle):.3f} % of one core, "
                  f"{statistics.median(r['idle_ui_wakeups'] for r in idle):.0f} context "
                  "switches of the UI process (medians)")
    for subject in subjects:
        traced = [r["phases"] for r in subject.rounds if "phases" in r]
        if not traced:
            continue
        print(f"\n{subject.name}: phases, ms since spawn (median of {len(traced)} rounds)")
        names = sorted({name for phases in traced for name in phases},
                       key=lambda name: statistics.median(p[name] for p in traced if name in p))
        for name in names:
            values = [p[name] for p in traced if name in p]
            print(f"  {name:<28} {statistics.median(values):7.1f}")


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--repo", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--floor", required=True)
    parser.add_argument("--rounds", type=int, default=7)
    parser.add_argument("--port", type=int, default=47881)
    parser.add_argument("--auth-port", type=int, default=47882)
    parser.add_argument("--no-chromium", action="store_true")
    parser.add_argument("--accelerated", action="store_true",
                        help="also run the floor and the program with the engine's default "
                             "acceleration policy")
    parser.add_argument("--policy-only-floor", action="store_true",
                        help="also run the floor turning acceleration off with the views' "
                             "policy alone, as the program did before it set the engine's "
                             "software-compositing switch")
    parser.add_argument("--also", action="append", default=[], metavar="NAME=PROGRAM",
                        help="another build of the program to measure beside it, for example "
                             "the one before a change")
    parser.add_argument("--memory-by-process", action="store_true",
                        help="also print each subject's PSS and USS split by process")
    parser.add_argument("--idle", type=float, default=0,
                        help="seconds of idle to measure for the program after its last round")
    args = parser.parse_args()
    if args.rounds < 1:
        parser.error("--rounds must be at least 1")

    env = Environment(args.repo, args.port, args.auth_port)
    page = env.base + SERVICE_PATH
    subjects = [
        Subject("floor, direct", [args.floor, "direct", page], True),
        Subject("floor, through loader", [args.floor, "loader", page], True),
    ]
    chromium = shutil.which("chromium")
    if chromium and not args.no_chromium:
        flags = ["--user-data-dir={home}/chromium", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--no-default-browser-check", "--password-store=basic",
                 "--window-size=1280,840"]
        if os.geteuid() == 0:
            flags.append("--no-sandbox")
        subjects.append(Subject("chromium --app", [chromium, *flags, "--app=" + page], False))
    if args.policy_only_floor:
        subjects.append(Subject("floor, direct, policy only",
                                [args.floor, "--policy-only", "direct", page], True))
    subjects.append(Subject("vellomar-desktop", [args.program], True))
    for extra in args.also:
        name, _, program = extra.partition("=")
        subjects.append(Subject(name, [program], True))
    if args.accelerated:
        subjects.append(Subject("floor, direct, GL", [args.floor, "--accelerate", "direct", page],
                                True))
        program_gl = Subject("vellomar-desktop, GL", ["env", "VELLOMAR_HARDWARE_ACCELERATION=on",
                                                      args.program], True)
        subjects.append(program_gl)

    with open("/proc/loadavg") as load:
        print("load average before:", load.read().split()[:3])
    work = tempfile.mkdtemp(prefix="startup-bench-")
    env.start()
    print(f"busy cores at rest: {env.quiet_cores:.2f}")
    try:
        for round_index in range(args.rounds + 1):
            for subject in subjects:
                idle = args.idle if (round_index == args.rounds and
                                     subject.name == "vellomar-desktop") else 0
                result = launch(env, subject, work, idle)
                if round_index > 0:
                    subject.rounds.append(result)
            label = "warm-up" if round_index == 0 else f"round {round_index}"
            print(f"{label} done", file=sys.stderr)
    finally:
        env.stop()
        shutil.rmtree(work, ignore_errors=True)
    with open("/proc/loadavg") as load:
        print("load average after:", load.read().split()[:3])
    report(subjects, subjects[0], args.memory_by_process)
    return 0


if __name__ == "__main__":
    sys.exit(main())
