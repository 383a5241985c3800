"""A page's file field: the file chooser opens over the window, hands the page the file the user
chose, and closes, with Enter, Open, Escape or Cancel, with nothing for GTK to complain about.

The chooser is the engine's (GTK's file chooser). A "/" typed as the very first key of a fresh
chooser, to start a path, makes GTK complain once (gtk_widget_event: WIDGET_REALIZED_FOR_EVENT,
its file list handing the key to its location field before that is on the screen), whatever
the program does; the location field opened with Ctrl+L first takes the same path without it."""

from __future__ import annotations

import time

from harness import wait_for
from test_features import events, start_on, wait_event

CHOOSER = "Select File"


def complaints(process) -> list[str]:
    return [line for line in process.stderr().splitlines()
            if "-CRITICAL" in line or "Gtk-WARNING" in line]


def open_chooser(desktop, wid: int) -> int:
    """Clicks the page's field, which covers the window, and waits for the chooser."""
    g = desktop.x.geometry(wid)
    desktop.x.activate(wid)
    wait_for(lambda: desktop.x.active() == wid, 10, what="the main window in front")
    desktop.x.click(g.x + g.width / 2, g.y + g.height / 2)
    chooser = desktop.x.window(CHOOSER)
    wait_for(lambda: desktop.x.active() == chooser, 10, what="the file chooser in front")
    return chooser


def test_a_file_chooser_hands_the_page_its_choice_and_closes_without_complaints(desktop):
    for name in ("report.txt", "letter.txt"):
        (desktop.home.home / name).write_text(name + "\n")
    process, wid = start_on(desktop, "/app/upload")
    wait_event(desktop, "load")

    # Each way of closing it: in the home folder (Alt+Home), a name typed in the location field
    # (Ctrl+L) and Enter, or Open (Alt+O); Escape; Cancel (Alt+C).
    for name, key, outcome in (("report.txt", "Return", "chosen"), ("letter.txt", "alt+o", "chosen"),
                               (None, "Escape", "cancelled"), (None, "alt+c", "cancelled")):
        since = time.time()
        open_chooser(desktop, wid)
        if name:
            desktop.x.key("alt+Home", "ctrl+l")
            desktop.x.type(name)
        desktop.x.key(key)
        wait_for(lambda: desktop.x.search(CHOOSER) == [], 10, what=f"{key} to close the chooser")
        event = wait_event(desktop, outcome, since=since)
        if name:
            assert event["names"] == [name]
        wait_for(lambda: desktop.x.active() == wid, 10, what="the main window in front again")
    assert complaints(process) == []
    assert len(events(desktop, "chosen")) == 2
