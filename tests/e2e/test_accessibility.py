"""The program by keyboard alone and through its accessibility tree: caret browsing and its
persistence, the find bar's controls, the media prompt."""

from __future__ import annotations

import time

import harness
from harness import wait_for
from test_features import start_on, wait_event
from test_page_tools import (FIND_COUNT, FIND_WORD, app_nodes, find_status, open_feature_page,
                             wait_settings, wait_status)


def click_status_line(desktop, wid, report):
    """Clicks at the start of the page's status line, the paragraph just above its field.

    The page reports only the field's box; the status line's text sits between 16 px (the
    collapsed margins) and one line height (about 22 px) above it.
    """
    g = desktop.x.geometry(wid)
    inner_w, inner_h = report["inner"]
    left, top, _, _ = report["rects"]["field"]
    desktop.x.activate(wid)
    desktop.x.click(g.x + g.width - inner_w + left + 1, g.y + g.height - inner_h + top - 27)


def caret_selects_the_rest_of_the_line(desktop, wid, report):
    """With caret browsing on, a click puts the caret in the text and Shift+End selects."""
    since = time.time()
    click_status_line(desktop, wid, report)
    desktop.x.key("shift+End")
    return desktop.service.wait_window(
        "main", lambda r: r["selection_in"] == "status" and r["selection"].strip() != "",
        since=since, what="the status line selected from the caret")


def test_f7_turns_caret_browsing_on_and_the_next_run_keeps_it(desktop):
    process, wid, report = desktop.start_main()
    page = open_feature_page(desktop, wid, report, "long", "/app/long")

    # Off, as at every first start: End is the page's, it scrolls to the bottom.
    since = time.time()
    click_status_line(desktop, wid, page)
    desktop.x.key("End")
    desktop.service.wait_window("main", lambda r: r["scroll_y"] > 0, since=since,
                                 what="End to scroll the long page")
    since = time.time()
    desktop.x.key("Home")
    page = desktop.service.wait_window("main", lambda r: r["scroll_y"] == 0, since=since,
                                        what="Home to scroll back to the top")

    desktop.x.key("F7")
    wait_settings(desktop, {"caret_browsing": True})
    selected = caret_selects_the_rest_of_the_line(desktop, wid, page)
    assert selected["scroll_y"] == 0, selected
    assert process.stop() == 0

    # The next run starts with it on; F7 turns it off and the file forgets it.
    process, wid, report = desktop.start_main()
    page = open_feature_page(desktop, wid, report, "long", "/app/long")
    caret_selects_the_rest_of_the_line(desktop, wid, page)
    desktop.x.key("F7")
    wait_settings(desktop, {})
    assert process.stop() == 0


def showing(nodes):
    return [n for n in nodes if "showing" in n["states"]]


def test_the_find_bar_by_keys_alone_with_its_controls_named(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    page = open_feature_page(desktop, wid, report, "long", "/app/long")
    desktop.x.activate(wid)
    desktop.x.key("ctrl+f")
    field = wait_for(lambda: (showing(app_nodes(desktop, process, "text", "Find in page"))
                              or [None])[0], 10, 0.3, "the find bar")
    assert "focused" in field["states"], field
    desktop.x.tool("xdotool", "type", "--delay", "0", FIND_WORD)
    status = wait_for(
        lambda: (showing(app_nodes(desktop, process, "label", "Matches")) or [None])[0]
        if find_status(desktop, process) == f"1 of {FIND_COUNT}" else None,
        10, 0.3, "the match count")
    assert status["text"] == f"1 of {FIND_COUNT}"
    tree = harness.a11y_tree(desktop.base_env, process.pid)
    controls = {(n["role"], n["name"]) for n in showing(harness.find_nodes(tree))
                if n["name"] in ("Find in page", "Previous match", "Next match", "Matches",
                                 "Close the find bar")}
    assert controls == {("text", "Find in page"), ("push button", "Previous match"),
                        ("push button", "Next match"), ("label", "Matches"),
                        ("push button", "Close the find bar")}, controls
    (desktop.artifacts / "find-bar-tree.txt").write_text(
        "".join(f"{role}\t{name}\n" for role, name in sorted(controls)))

    # Enter goes on to the next match; Escape closes the bar and gives the page the keys.
    desktop.x.key("Return")
    wait_status(desktop, process, f"2 of {FIND_COUNT}")
    desktop.x.key("Escape")
    wait_for(lambda: not showing(app_nodes(desktop, process, "text", "Find in page")), 10, 0.3,
             "the find bar to close")
    since = time.time()
    desktop.x.key("End")
    desktop.service.wait_window("main", lambda r: r["scroll_y"] > page["scroll_y"], since=since,
                                what="End to reach the page after Escape")
    assert process.stop() == 0


def test_the_media_prompt_is_named_by_its_question_and_answered_by_keys(desktop):
    process, wid = start_on(desktop, "/app/media?video=1", a11y=True)
    desktop.x.window("Camera")
    question = "Allow Vellomar to use your camera?"
    tree = harness.a11y_tree(desktop.base_env, process.pid)
    dialogs = [n for n in harness.find_nodes(tree, name=question)
               if n["role"] in ("alert", "dialog")]
    assert dialogs, "the prompt named by its question"
    buttons = {n["name"] for n in harness.find_nodes(dialogs[0], "push button")}
    assert buttons == {"Allow", "Don't Allow"}, buttons
    (desktop.artifacts / "media-prompt-tree.txt").write_text(
        f"{dialogs[0]['role']}\t{question}\n"
        + "".join(f"push button\t{name}\n" for name in sorted(buttons)))
    # Enter takes the default, the refusal: granting needs a deliberate choice.
    desktop.x.key("Return")
    assert wait_event(desktop, "media")["result"] == "NotAllowedError"
    assert process.stop() == 0
