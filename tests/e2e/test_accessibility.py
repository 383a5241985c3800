"""Keyboard-only reading of pages: caret browsing and its persistence."""

from __future__ import annotations

import time

from test_page_tools import open_feature_page, wait_settings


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
