"""Find in page, page zoom and its persistence, printing and spell checking."""

from __future__ import annotations

import json
import time

import harness
from harness import SERVICE, page_point, wait_for
from test_signin import click, follow

FIND_WORD = "lighthouse"
FIND_COUNT = 7


def open_feature_page(desktop, wid, report, element, path):
    """Goes from a service page to one of the feature pages through /app/features."""
    features = follow(desktop, wid, report, "features", "/app/features")
    return follow(desktop, wid, features, element, path)


def app_nodes(desktop, process, role, name=None):
    return harness.find_nodes(harness.a11y_tree(desktop.base_env, process.pid), role, name)


def find_field(desktop, process):
    """The find bar's field, when it is on screen."""
    fields = [n for n in app_nodes(desktop, process, "text", "Find in page")
              if "showing" in n["states"]]
    return fields[0] if fields else None


def find_status(desktop, process):
    labels = [n for n in app_nodes(desktop, process, "label", "Matches")
              if "showing" in n["states"]]
    return labels[0]["text"] if labels else None


def wait_status(desktop, process, text):
    return wait_for(lambda: find_status(desktop, process) == text, 10, 0.3,
                    f"the find bar to say {text!r}")


def view_zoom(desktop, wid, report) -> float:
    """The page zoom: the web view's width in screen pixels over the page's CSS width."""
    return round(desktop.x.geometry(wid).width / report["inner"][0], 2)


def wait_zoom(desktop, wid, level, since=None):
    return desktop.service.wait_window(
        "main", lambda r: abs(view_zoom(desktop, wid, r) - level) < 0.02, since=since,
        what=f"the main window's page at {level:.0%}")


def settings_file(desktop):
    files = [p for p in desktop.home.state_files() if p.name == "settings.json"]
    return files[0] if files else None


def wait_settings(desktop, expected):
    """Waits for the settings file to hold `expected`: the program writes it (through a
    temporary file and a rename) at the change, which the page's report can overtake."""
    def holds():
        path = settings_file(desktop)
        return path is not None and json.loads(path.read_text()) == expected
    return wait_for(holds, 10, 0.2, f"the settings file to hold {expected!r}")


def test_find_bar_finds_as_you_type_and_steps_through_the_matches(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    x = desktop.x
    long_page = open_feature_page(desktop, wid, report, "long", "/app/long")
    assert long_page["scroll_y"] == 0

    x.activate(wid)
    x.key("ctrl+f")
    field = wait_for(lambda: find_field(desktop, process), 10, 0.3, "the find bar")
    assert "focused" in field["states"]
    # Typed with no pause, faster than the engine answers each letter's search: the count is
    # the whole word's.
    x.tool("xdotool", "type", "--delay", "0", FIND_WORD)
    wait_status(desktop, process, f"1 of {FIND_COUNT}")

    def selected(number):
        return desktop.service.fresh_window(
            "main", lambda r: r["selection"] == FIND_WORD and r["selection_in"] == f"p{number}",
            what=f"the match in paragraph {number} to be selected")
    # The first match of the page is selected, whatever the letters before it found.
    first = selected(1)
    assert first["scroll_y"] == 0
    desktop.screenshot("find-bar", wid)

    x.key("Return")
    wait_status(desktop, process, f"2 of {FIND_COUNT}")
    selected(2)
    x.key("shift+Return")
    wait_status(desktop, process, f"1 of {FIND_COUNT}")
    selected(1)
    x.key("shift+Return")  # round the top of the page to the last match
    wait_status(desktop, process, f"{FIND_COUNT} of {FIND_COUNT}")
    last = selected(FIND_COUNT)
    assert last["scroll_y"] > 0
    x.key("Return")
    wait_status(desktop, process, f"1 of {FIND_COUNT}")
    selected(1)

    x.type("zz")
    wait_status(desktop, process, "No matches")
    x.key("BackSpace", "BackSpace")
    wait_status(desktop, process, f"1 of {FIND_COUNT}")

    # Escape closes the bar and the keys go to the page again.
    x.key("Escape")
    wait_for(lambda: find_field(desktop, process) is None, 10, 0.3, "the find bar to close")
    x.key("Page_Down")
    desktop.service.fresh_window("main", lambda r: r["scroll_y"] > 0 and r["focused"],
                                 what="Page Down to scroll the page itself")
    assert desktop.service.window("main")["load_id"] == long_page["load_id"]

    # The Edit menu's item opens it too, with the last text selected for a new search.
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Find\u2026")
    field = wait_for(lambda: find_field(desktop, process), 10, 0.3, "the find bar again")
    assert field["text"] == FIND_WORD
    items = [n for n in app_nodes(desktop, process, "menu item", "Find\u2026")]
    assert items and any("<Control>f" in key or "<Primary>f" in key
                         for key in items[0]["keys"]), items


def test_a_page_that_handles_ctrl_f_and_ctrl_p_keeps_them(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    x = desktop.x
    own = open_feature_page(desktop, wid, report, "own-keys", "/app/own-keys")
    x.activate(wid)
    x.click(*page_point(x, wid, own, "field"))
    x.key("ctrl+f", "ctrl+p")
    desktop.service.fresh_window("main", lambda r: r["page_keys"] == ["ctrl+f", "ctrl+p"],
                                 what="the page to take Ctrl+F and Ctrl+P")
    # A letter typed after the keys reaches the page's field only while the page keeps the
    # focus: a find bar or a print dialog opened for them would have taken it.
    x.type("k")
    desktop.service.wait_window("main", lambda r: r["field"] == "k", what="k in the field")
    assert find_field(desktop, process) is None, "the find bar opened over the page's own find"
    assert x.search("Print") == [], "the print dialog opened over the page's own print"
    # The menu items still act on that page.
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Find\u2026")
    wait_for(lambda: find_field(desktop, process), 10, 0.3, "the find bar from the menu")


def test_zoom_keys_and_the_main_window_level_across_a_restart(desktop):
    config = desktop.home.config / "app.vellomar.desktop"
    config.mkdir(parents=True, exist_ok=True)
    # A hostile settings file is ignored with one line and the page opens at 100 %.
    (config / "settings.json").write_text('{"zoom": {"main": 5000}, "media": [1]}')
    process, wid, report = desktop.start_main()
    lines = [line for line in process.stderr().splitlines() if "settings" in line]
    assert lines == ['[vellomar] ignoring settings: the zoom level of "main" is damaged: it '
                     'is out of range (and 1 more)'], lines
    assert view_zoom(desktop, wid, report) == 1.0

    x = desktop.x
    x.activate(wid)
    steps = [("ctrl+plus", 1.1), ("ctrl+equal", 1.25), ("ctrl+minus", 1.1), ("ctrl+minus", 1.0),
             ("ctrl+minus", 0.9), ("ctrl+plus", 1.0), ("ctrl+KP_Add", 1.1), ("ctrl+KP_Add", 1.25),
             ("ctrl+KP_Subtract", 1.1)]
    for combo, level in steps:
        since = time.time()
        x.key(combo)
        wait_zoom(desktop, wid, level, since)
    wait_settings(desktop, {"zoom": {"main": 110}})
    assert process.stop() == 0

    # The next run opens at the saved level, also on the loader page before it.
    process, wid, report = desktop.start_main(a11y=True)
    assert view_zoom(desktop, wid, report) == 1.1
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Actual Size")
    wait_zoom(desktop, wid, 1.0)
    wait_settings(desktop, {})
    actual = app_nodes(desktop, process, "menu item", "Actual Size")
    assert actual and not any(actual[0]["keys"][1:]), actual  # no key of its own


def test_a_page_that_handles_the_zoom_keys_keeps_them(desktop):
    process, wid, report = desktop.start_main()
    x = desktop.x
    own = open_feature_page(desktop, wid, report, "own-zoom", "/app/own-zoom")
    x.activate(wid)
    x.click(*page_point(x, wid, own, "field"))
    x.key("ctrl+plus", "ctrl+0")
    desktop.service.fresh_window("main", lambda r: r["page_keys"] == ["ctrl++", "ctrl+0"],
                                 what="the page to take Ctrl+Plus and Ctrl+0")
    # Ctrl+Minus, which the page leaves, comes after the two keys it kept and zooms the window
    # from the page's own size: the kept keys zoomed nothing, and nothing was saved for them.
    since = time.time()
    x.key("ctrl+minus")
    wait_zoom(desktop, wid, 0.9, since)
    wait_settings(desktop, {"zoom": {"main": 90}})

    # A page without zoom keys of its own (Go > Today) leaves Ctrl+Plus to the window.
    since = time.time()
    x.key("ctrl+1")
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                since=since, what="the main window on /app/inbox")
    since = time.time()
    x.key("ctrl+plus")
    wait_zoom(desktop, wid, 1.0, since)
    wait_settings(desktop, {})
    assert process.alive()


def test_print_dialog_for_the_menu_and_for_window_print(desktop):
    process, wid, report = desktop.start_main()
    x = desktop.x
    printing = open_feature_page(desktop, wid, report, "print-page", "/app/print")
    click(desktop, wid, printing, "print")
    dialog = x.window("Print")
    x.activate(dialog)
    x.key("Escape")
    wait_for(lambda: x.search("Print") == [], 10, what="the print dialog to close")
    # The page's window.print() returned once the dialog closed.
    desktop.service.fresh_window("main", lambda r: r["printed"] == 1,
                                 what="the page to report its window.print()")
    assert process.alive()

    # The menu's Print is the user's: it opens the dialog at once, also right after one closed.
    x.activate(wid)
    x.key("ctrl+p")
    dialog = x.window("Print")
    desktop.screenshot("print-dialog")
    x.close("Print")
    wait_for(lambda: x.search("Print") == [], 10, what="the print dialog to close")
    assert process.alive()
    assert not [line for line in process.stderr().splitlines() if "print" in line]


def test_misspelt_words_get_suggestions_in_the_context_menu(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    lines = [line for line in process.stderr().splitlines() if "spell" in line]
    assert lines == [], lines
    x = desktop.x
    spelling = open_feature_page(desktop, wid, report, "spelling", "/app/spelling")
    x.activate(wid)
    notes = page_point(x, wid, spelling, "notes")
    left = notes[0] - spelling["rects"]["notes"][2] / 2
    top = notes[1] - spelling["rects"]["notes"][3] / 2
    x.click(left + 40, top + 16)
    x.type("recieve the lettter ")

    def suggestions():
        x.tool("xdotool", "mousemove", str(round(left + 30)), str(round(top + 16)), "click", "3")
        time.sleep(0.6)
        names = [n["name"] for n in app_nodes(desktop, process, "menu item")]
        if "receive" not in names:
            x.key("Escape")
            return None
        return names
    names = wait_for(suggestions, 20, 0.5, "the suggestion 'receive' in the context menu")
    desktop.screenshot("spelling-menu")
    x.key("Escape")


def test_no_dictionary_for_the_locale_turns_checking_off_with_one_line(desktop):
    desktop.base_env["LANG"] = "fi_FI.UTF-8"
    desktop.base_env.pop("LANGUAGE", None)
    desktop.base_env.pop("LC_ALL", None)
    process, wid, _ = desktop.start_main()

    def ours():
        return [line for line in process.stderr().splitlines() if line.startswith("[vellomar] ")]
    # The dictionaries are looked for when a key is first pressed in a page.
    assert ours() == []
    desktop.x.activate(wid)
    desktop.x.key("shift")
    lines = wait_for(ours, 10, what="the line on spell checking")
    time.sleep(0.5)
    assert ours() == ["[vellomar] spell checking is off: no dictionary is installed for fi_FI, "
                      "fi"], lines
