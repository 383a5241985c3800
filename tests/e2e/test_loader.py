"""The loader page in the program's own engine: probing, the offline card and its retry."""

from __future__ import annotations

import time

import pytest

from harness import NOT_ANSWERING, SERVICE


@pytest.mark.parametrize("status", [404, 500])
def test_probe_answered_with_an_error_status_still_counts_as_reachable(desktop, status):
    desktop.service.get(f"/__control?robots={status}")
    _, _, report = desktop.start_main()
    assert report["href"] == SERVICE + "/app/inbox"
    assert report["history_length"] == 1
    assert [r["path"] for r in desktop.service.requests("/robots.txt")] == ["/robots.txt"]


def test_offline_card_and_try_again(desktop):
    service = desktop.service
    service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    card = desktop.wait_card(process, NOT_ANSWERING)
    assert card["links"] == ["Try again"]
    desktop.wait_card_drawn(wid)
    desktop.screenshot("offline-card", wid)

    # "Try again" while the service is still down probes again and stays on the card.
    desktop.press_card_action(wid, card)
    time.sleep(1.0)  # nothing to poll for: the card must simply still be there
    assert desktop.wait_card(process, NOT_ANSWERING)["links"] == ["Try again"]
    assert process.alive()

    service.start()
    since = time.time()
    desktop.press_card_action(wid, card)
    report = service.wait_window("main", since=since,
                                 what="the main window to reach the service after Try again")
    assert report["href"] == SERVICE + "/app/inbox"
    assert report["history_length"] == 1, "the loader page must not stay in the history"
    assert report["bootstrap"]["start"] == "/app/inbox"
