"""Storms and kills, each bounded: many launches at once, a primary killed outright, hundreds
of Quick Compose toggles and menu commands in quick succession, and the window-state file
through kills of the program at random moments (a few here, with the real window manager and
the program's own way out; the unit tests kill a writer hundreds of times)."""

from __future__ import annotations

import json
import os
import random
import signal
import time

from harness import ARTIFACTS, SERVICE, run, wait_for

STATE_FILE = "window-state.json"


def record(line: str) -> None:
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with open(ARTIFACTS / "storms.txt", "a") as out:
        out.write(line + "\n")


def programs(desktop):
    return [p for p in desktop.processes if p.name.startswith("program")]


def window_of(desktop, process, timeout: float = 30.0) -> int:
    """The one visible main window, once it belongs to that process."""
    x = desktop.x

    def find():
        if not process.alive():
            raise AssertionError(f"the program ended with {process.returncode()}: "
                                 + process.stderr()[-2000:])
        ids = x.search("Vellomar")
        return ids[0] if len(ids) == 1 and x.pid(ids[0]) == process.pid else None

    return wait_for(find, timeout, what=f"the main window of process {process.pid}")


def test_thirty_launches_at_once_leave_one_program_and_a_primary_killed_does_not_stop_the_next(
        desktop):
    x = desktop.x
    launches = [desktop.launch() for _ in range(30)]
    wait_for(lambda: sum(p.alive() for p in launches) == 1, 60,
             what="every launch but one to end")
    primary = next(p for p in launches if p.alive())
    others = [p for p in launches if p is not primary]
    assert [p.returncode() for p in others] == [0] * 29, \
        [(p.returncode(), p.stderr()[-500:]) for p in others if p.returncode() != 0]
    wid = window_of(desktop, primary)
    assert x.search("Vellomar") == [wid]
    # Unmapped ones too (GTK's own helper windows): none of another process.
    assert {x.pid(w) for w in x.search("Vellomar", visible_only=False)} == {primary.pid}
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                what="the main window on /app/inbox")
    record("30 launches at once: 1 program, 1 main window, 29 launches ended with 0")

    # Killed outright: nothing is cleaned up, and the very next launch starts afresh.
    os.kill(primary.pid, signal.SIGKILL)
    primary.wait(10)
    desktop.service.forget_pages()
    since = time.time()
    successor = desktop.launch()
    window_of(desktop, successor)
    desktop.service.wait_window("main", since=since, what="the new program's page")
    code, _, stderr = desktop.second_launch()
    assert code == 0, stderr
    assert successor.alive()
    record("primary killed with SIGKILL: the next launch came up as the new primary")


def press(x, combos: list[str]) -> None:
    """Real key events in quick succession."""
    run(["xdotool", "key", "--delay", "10", *combos], x.env, timeout=120)


def toggle_outcome(x, compose: int) -> str:
    """What the toggle table does next, from the compose window's state as it is now."""
    if not x.viewable(compose):
        return "show"
    return "hide" if x.active() == compose else "focus"


def test_two_hundred_toggles_and_menu_commands_leave_the_program_responsive(desktop, running):
    process, main_wid, report = running
    x = desktop.x
    x.key("ctrl+alt+p")
    compose = x.window("New post")
    press(x, ["ctrl+alt+p"] * 199)
    # A quiet period for the strokes to be handled; the toggle after it checks the state
    # they left against the table.
    time.sleep(1.0)
    assert x.search("New post") in ([], [compose])
    assert {x.pid(w) for w in x.search("New post", visible_only=False)} == {process.pid}

    # Settled in a state of the table: one more toggle does what the table says from it.
    outcome = toggle_outcome(x, compose)
    x.key("ctrl+alt+p")
    if outcome == "hide":
        wait_for(lambda: not x.viewable(compose), 10, what="the compose window to hide")
    else:
        wait_for(lambda: x.viewable(compose) and x.active() == compose, 10,
                 what=f"the compose window to {outcome}")
    record(f"200 Quick Compose toggles: one compose window; the next toggle did '{outcome}'")

    combos = ["ctrl+1", "ctrl+3", "ctrl+4", "ctrl+5", "ctrl+6", "ctrl+7", "ctrl+8", "ctrl+r",
              "ctrl+comma"]
    x.activate(main_wid)
    keys = [combos[i % len(combos)] for i in range(200)]
    press(x, keys)
    # The last command wins, and a new one is carried out at once.
    since = time.time()
    x.key("ctrl+6")
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/insights",
                                since=since, what="the main window on /app/insights")
    code, _, stderr = desktop.second_launch()
    assert code == 0, stderr
    assert x.search("Vellomar") == [main_wid] and process.alive()
    record("200 menu commands: the next command and a second launch answered")


def window_state(desktop):
    files = [p for p in desktop.home.state_files() if p.name == STATE_FILE]
    assert len(files) <= 1, files
    return files[0] if files else None


def whole(text: bytes) -> bool:
    """A complete window-state file: JSON whose main entry has a size."""
    try:
        parsed = json.loads(text)
    except ValueError:
        return False
    text_form = json.dumps(parsed)
    return isinstance(parsed, dict) and "main" in text_form and "width" in text_form


def test_the_window_state_file_stays_whole_through_kills(desktop):
    seed = int(os.environ.get("VELLOMAR_E2E_SEED", str(int(time.time()))))
    rng = random.Random(seed)
    x = desktop.x
    written = 0
    rounds = 3
    for round in range(rounds):
        path = window_state(desktop)
        before = path.read_bytes() if path else None
        process = desktop.launch()
        wid = window_of(desktop, process)
        for _ in range(rng.randint(2, 6)):
            if rng.random() < 0.5:
                x.move(wid, rng.randint(0, 800), rng.randint(0, 300))
            else:
                x.resize(wid, rng.randint(820, 1400), rng.randint(600, 900))
        # Killed in the middle of the burst, or while it writes the file on its way out.
        if rng.random() < 0.3:
            time.sleep(rng.uniform(0.0, 0.05))
        else:
            process.send_signal(signal.SIGTERM)
            time.sleep(rng.uniform(0.0, 0.04))
        process.send_signal(signal.SIGKILL)
        assert process.wait(10) is not None
        path = window_state(desktop)
        after = path.read_bytes() if path else None
        if after != before:
            assert after is not None and whole(after), \
                f"round {round} (seed {seed}) left a damaged file: {after!r}"
            written += 1
        leftovers = [p for p in desktop.home.state_files() if p.name.startswith(STATE_FILE + ".")]
        assert len(leftovers) <= 1, f"round {round} (seed {seed}): {leftovers}"
    record(f"window-state file, {rounds} kills (seed {seed}): {written} new whole files, "
           f"{rounds - written} times the old file kept, none damaged")
