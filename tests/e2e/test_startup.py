"""Start-up, the main window, hiding on close, the single instance and the window geometry."""

from __future__ import annotations

import json
import signal
import time

import pytest

from harness import FRAME_TOP, SCREEN_H, SCREEN_W, SERVICE, wait_for

MAIN_SIZE = (1280, 840)
MAIN_MIN = (820, 600)
BOOTSTRAP = {"base": SERVICE, "start": "/app/inbox", "version": "0.1.0", "platform": "linux"}


def diagnostics(text: str) -> list[str]:
    return [line for line in text.splitlines() if line.startswith("[vellomar] ")]


def centred(g) -> bool:
    # The content is centred; openbox's title bar may shift it down by its height.
    return abs(g.x + g.width / 2 - SCREEN_W / 2) <= 2 and \
        abs(g.y + g.height / 2 - SCREEN_H / 2) <= FRAME_TOP + 2


def content_size(g, report) -> tuple[int, int]:
    """The web view's size: the page's viewport, which the menu bar above it does not cover."""
    inner_w, inner_h = report["inner"]
    assert g.width == inner_w and 0 <= g.height - inner_h <= 40, (g, report["inner"])
    return inner_w, inner_h


def test_main_window_opens_on_the_inbox_after_the_loader(desktop, running):
    process, wid, report = running
    x = desktop.x
    g = x.geometry(wid)
    desktop.screenshot("main-window")
    assert content_size(g, report) == MAIN_SIZE
    assert centred(g), g
    assert report["href"] == SERVICE + "/app/inbox"
    assert report["bootstrap"] == BOOTSTRAP
    assert report["history_length"] == 1, "the loader page must not stay in the history"
    assert report["signed_in"] is False
    # The loader probed the service before the window went to the inbox.
    paths = [item["path"] for item in desktop.service.requests()]
    assert "/robots.txt" in paths and paths.index("/robots.txt") < paths.index("/app/inbox")
    assert not diagnostics(process.stderr()), process.stderr()


def test_main_window_cannot_shrink_below_its_minimum(desktop, running):
    _, wid, report = running
    x = desktop.x
    menu_bar = x.geometry(wid).height - report["inner"][1]
    assert x.min_size(wid) == (MAIN_MIN[0], MAIN_MIN[1] + menu_bar)
    x.resize(wid, 400, 300)
    after = desktop.service.wait_window("main", lambda r: r["inner"] != report["inner"],
                                        what="the page to see the resize")
    assert tuple(after["inner"]) == MAIN_MIN
    assert content_size(x.geometry(wid), after) == MAIN_MIN


def test_close_hides_and_second_launch_shows_the_same_page(desktop, running):
    process, wid, before = running
    x = desktop.x
    x.close("Vellomar")
    wait_for(lambda: not x.viewable(wid), 10, what="the main window to hide")
    assert x.search("Vellomar") == []
    assert process.alive(), "closing the main window must not end the program"

    code, _, stderr = desktop.second_launch()
    assert code == 0, stderr
    wait_for(lambda: x.viewable(wid), 10, what="the main window to show again")
    assert x.search("Vellomar") == [wid], "a second launch must not create a second window"
    wait_for(lambda: x.active() == wid, 10, what="the main window to have the focus")
    after = desktop.service.fresh_window("main", what="a report after showing the window")
    assert after["load_id"] == before["load_id"], "the page was reloaded"
    assert after["history_length"] == before["history_length"]
    assert after["href"] == before["href"]
    assert process.alive()
    desktop.screenshot("shown-again")


def test_second_launch_while_visible_brings_the_window_to_the_front(desktop, running):
    process, wid, before = running
    x = desktop.x
    other = desktop.client()
    other_wid = x.window("Other client")
    x.activate(other_wid)
    wait_for(lambda: x.active() == other_wid, 5, what="the other client to have the focus")
    code, _, stderr = desktop.second_launch()
    assert code == 0, stderr
    wait_for(lambda: x.active() == wid, 10, what="the main window to take the focus")
    assert x.search("Vellomar") == [wid]
    assert desktop.service.fresh_window("main")["load_id"] == before["load_id"]
    assert other.alive()


def restart(desktop, process, how: str):
    """Ends a running program the given way and waits until it has gone."""
    sig = {"sigterm": signal.SIGTERM, "sigint": signal.SIGINT, "sighup": signal.SIGHUP}[how]
    process.send_signal(sig)
    code = process.wait(15)
    assert code is not None, f"the program did not end on {how}"
    assert code == 0, f"the program ended with status {code} on {how}: {process.stderr()}"
    desktop.service.forget_pages()


@pytest.mark.parametrize("how, hidden, maximised", [
    ("sigterm", False, False),
    ("sigterm", True, False),   # hidden at exit: visible again after the restart
    ("sigint", False, False),
    ("sighup", False, True),
])
def test_geometry_survives_a_restart(desktop, running, how, hidden, maximised):
    process, wid, _ = running
    x = desktop.x
    x.resize(wid, 1000, 700)
    x.move(wid, 100, 150)
    moved = wait_for(lambda: (lambda g: g if (g.width, g.height) == (1000, 700) and
                              g.x < 300 else None)(x.geometry(wid)), 5,
                     what="the window to be resized and moved")
    if maximised:
        x.tool("wmctrl", "-i", "-r", str(wid), "-b", "add,maximized_vert,maximized_horz")
        wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in x.net_wm_state(wid), 5,
                 what="the window to be maximised")
    if hidden:
        x.close("Vellomar")
        wait_for(lambda: not x.viewable(wid), 10, what="the main window to hide")
    restart(desktop, process, how)
    assert desktop.home.state_files(), "no window state was written"

    since = time.time()
    desktop.launch()
    new_wid = desktop.main_window()
    desktop.service.wait_window("main", since=since)
    if maximised:
        wait_for(lambda: "_NET_WM_STATE_MAXIMIZED_VERT" in x.net_wm_state(new_wid), 10,
                 what="the window to come back maximised")
        x.tool("wmctrl", "-i", "-r", str(new_wid), "-b", "remove,maximized_vert,maximized_horz")
    try:
        wait_for(lambda: (lambda g: (g.x, g.y, g.width, g.height) ==
                          (moved.x, moved.y, moved.width, moved.height))(x.geometry(new_wid)),
                 10, what="the saved geometry to be restored")
    except AssertionError:
        files = {str(p.name): p.read_text(errors="replace") for p in desktop.home.state_files()}
        raise AssertionError(f"saved {moved}, restored {x.geometry(new_wid)}; files {files}")
    assert x.geometry(new_wid).viewable


def corrupt(kind: str, original: bytes) -> bytes:
    def walk(value, leaf):
        if isinstance(value, dict):
            return {key: walk(item, leaf) for key, item in value.items()}
        if isinstance(value, list):
            return [walk(item, leaf) for item in value]
        if isinstance(value, (int, float)) and not isinstance(value, bool):
            return leaf(value)
        return value

    if kind == "garbage":
        return b"\x00\xff\xfe not a state file {{{"
    if kind == "truncated":
        return original[: max(1, len(original) // 2)]
    if kind == "empty":
        return b""
    parsed = json.loads(original)
    if kind == "strings-for-numbers":
        return json.dumps(walk(parsed, lambda v: "12")).encode()
    if kind == "huge-numbers":
        return json.dumps(walk(parsed, lambda v: 10 ** 12)).encode()
    if kind == "negative-numbers":
        return json.dumps(walk(parsed, lambda v: -(10 ** 6))).encode()
    raise ValueError(kind)


@pytest.mark.parametrize("kind", ["garbage", "truncated", "empty", "strings-for-numbers",
                                  "huge-numbers", "negative-numbers"])
def test_damaged_state_file_gives_defaults(desktop, running, kind):
    process, wid, _ = running
    x = desktop.x
    x.resize(wid, 1000, 700)
    wait_for(lambda: x.geometry(wid).width == 1000, 5, what="the resize")
    restart(desktop, process, "sigterm")
    files = desktop.home.state_files()
    assert files, "no window state was written"
    for path in files:
        path.write_bytes(corrupt(kind, path.read_bytes()))

    since = time.time()
    second = desktop.launch()
    new_wid = desktop.main_window()
    report = desktop.service.wait_window("main", since=since)
    g = x.geometry(new_wid)
    desktop.screenshot(f"after-{kind}")
    assert second.alive()
    lines = diagnostics(second.stderr())
    if kind in ("garbage", "truncated", "empty"):
        assert content_size(g, report) == MAIN_SIZE and centred(g), g
        assert len(lines) == 1, lines
    else:
        # Values of the wrong type or range: the window stays usable and on the screen.
        width, height = content_size(g, report)
        assert MAIN_MIN[0] <= width <= SCREEN_W and MAIN_MIN[1] <= height <= SCREEN_H, g
        assert 0 <= g.x < SCREEN_W and 0 <= g.y < SCREEN_H, g
        assert len(lines) <= 1, lines
