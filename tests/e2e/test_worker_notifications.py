"""Notifications a page's service worker shows: the program's, as page notifications are."""

from __future__ import annotations

import time
import urllib.parse

from harness import AUTH, SERVICE, wait_for
from test_features import APP_ID, NotificationService, events, start_on, wait_event

# What the desktop gets with every notification of the program's.
OURS = {"app_name": "Vellomar", "app_icon": "", "actions": ["default", ""],
        "hints": {"desktop-entry": APP_ID, "urgency": 1, "image-path": APP_ID}}


def looks(notification: dict) -> dict:
    return {key: notification[key] for key in OURS}


def worker_events(desktop, kind: str, title: str) -> list[dict]:
    return [e for e in events(desktop, kind) if e.get("title") == title]


def engine_complaints(process) -> list[str]:
    return [line for line in process.stderr().splitlines()
            if "CRITICAL" in line or "Failed to show notification" in line]


def test_a_workers_notification_is_the_programs_and_a_click_brings_the_window_back(
        desktop):
    service = NotificationService(desktop)
    process, wid = start_on(desktop, "/app/worker-notify?" + urllib.parse.urlencode(
        {"title": "Mention", "body": "You were mentioned.", "tag": "room", "page": "From the page",
         "follow": "1"}))
    wait_event(desktop, "worker-shown")
    shown = service.wait_shown("Mention")
    page = service.wait_shown("From the page")
    assert looks(page) == OURS
    assert looks(shown) == OURS
    assert shown["body"] == "You were mentioned."

    # Closed, the window hides; minimised, it waits in the task list. The click brings it back
    # each time and reaches the worker.
    for how, title in (("hide", "Mention"), ("minimise", "Mention again")):
        if how == "hide":
            desktop.x.tool("wmctrl", "-i", "-c", hex(wid))
        else:
            desktop.service.get("/__control?" + urllib.parse.urlencode({"title": title}))
            shown = service.wait_shown(title)
            desktop.x.tool("xdotool", "windowminimize", str(wid))
        wait_for(lambda: not desktop.x.viewable(wid), 10, what=f"the main window to {how}")
        since = time.time()
        service.click(shown["id"])
        click = wait_event(desktop, "worker-click", since=since)
        assert (click["title"], click["tag"]) == (title, "room")
        assert click["href"] == SERVICE + "/app/notify-worker.js"
        wait_for(lambda: desktop.x.viewable(wid) and desktop.x.active() == wid, 10,
                 what=f"the main window in front after {how}")
    assert engine_complaints(process) == []


def test_every_open_window_of_the_service_shows_one_notification_per_message(desktop):
    service = NotificationService(desktop)
    follow = "/app/worker-notify?follow=1&tag=room&body=In+the+room"
    desktop.service.get("/__control?" + urllib.parse.urlencode(
        {"redirect": "/app/compose", "to": follow + "&window=compose"}))
    process, _ = start_on(desktop, follow)
    wait_event(desktop, "worker-ready")
    desktop.x.key("ctrl+alt+p")
    desktop.x.window("New post")
    wait_for(lambda: len(events(desktop, "worker-ready")) == 2, 20,
             what="the worker ready in both windows")
    for title in ("Mention 1", "Mention 2"):
        desktop.service.get("/__control?" + urllib.parse.urlencode({"title": title}))
        wait_for(lambda: len(worker_events(desktop, "worker-shown", title)) == 2, 20,
                 what=f"both windows showing {title!r}")
    service.wait_shown("Mention 2")
    # The second replaced the first in place (the same tag), and no window added its own.
    shown = [(n["summary"], n["id"]) for n in service.entries("notify")]
    assert shown == [("Mention 1", 1), ("Mention 2", 1)]
    assert engine_complaints(process) == []


def test_a_burst_from_a_worker_keeps_the_pace_of_page_notifications(desktop):
    service = NotificationService(desktop)
    process, _ = start_on(desktop, "/app/worker-notify?burst=8")
    summary = service.wait_shown("3 more notifications from Vellomar")
    assert [n["summary"] for n in service.entries("notify")] == [
        "Burst 0", "Burst 1", "Burst 2", "Burst 3", "Burst 4", summary["summary"]]
    # The three dropped ones were answered in the desktop's place: the engine took each answer
    # without a complaint.
    assert len(events(desktop, "worker-shown")) == 8
    assert engine_complaints(process) == []


def test_another_origins_worker_shows_nothing(desktop):
    service = NotificationService(desktop)
    start_on(desktop, AUTH + "/other/worker-notify?title=Elsewhere")
    refused = wait_event(desktop, "worker-refused")
    assert (refused["port_role"], refused["error"]) == ("other", "TypeError")
    assert service.entries("notify") == []
