"""The loader page in the program's own engine: probing, the offline card and its retry."""

from __future__ import annotations

import time

import pytest

from harness import NOT_ANSWERING, SERVICE


@pytest.mark.parametrize("status", [404, 503])
def test_a_probe_answered_with_an_error_holds_the_loader_on_the_card(desktop, status):
    service = desktop.service
    service.get(f"/__control?robots={status}")
    since = time.time()
    process = desktop.launch(a11y=True)
    desktop.main_window()
    # The service answered, so it is not the network: the card that says the service is not.
    desktop.wait_card(process, "Vellomar isn't answering.")
    assert [r for r in service.requests("/app/inbox") if r["time"] > since] == []
    # Once the probe gets its 200, the card moves on by itself, after its pause.
    service.get("/__control?robots=200")
    fixed = time.time()
    report = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                 since=fixed, timeout=30, what="the main window on /app/inbox")
    assert report["history_length"] == 1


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
