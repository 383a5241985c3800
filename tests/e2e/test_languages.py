"""The program in the user's language: the menus, the loader's cards, the find bar, the media
prompt, the status icon and the sandbox dialog in German and under the tests' pseudo-locales,
the service asked for in the desktop's languages, and a right-to-left locale mirroring the
window and the card."""

from __future__ import annotations

import json
import re
import time

import harness
from harness import BIN_DIR, PYTHON, SERVICE, wait_for
from test_features import start_on
from test_page_tools import app_nodes
from test_sandbox import blocked_system
from test_tray import StatusHost, page_title_events, set_title
from test_tray import start_on as start_on_page

# The tests' pseudo-locales (po/CMakeLists.txt): each text accented, lengthened and bracketed,
# one line at a time; ar@pseudo marks each line right to left as well.
# A placeholder's value (the product's name, a count) is put in as it is.
PSEUDO = re.compile(r"^\u200f?\[(?=.*[^\x00-\x7f]).* ~\]\u200f?$", re.S)
# The product's name is the same in every language: it is no text of the catalogues.
PRODUCT = "Vellomar"
GERMAN_MENUS = ["Vellomar", "Datei", "Bearbeiten", "Ansicht", "Gehe zu", "Fenster", "Hilfe"]
GERMAN_CARDS = ("Sie sind offline.", "Vellomar antwortet nicht.")
# The native controls of ours that carry a text of the catalogues.
CHROME_ROLES = ("menu", "menu item", "check menu item", "push button", "text", "label", "alert",
                "dialog")


def in_language(desktop, language):
    # C.UTF-8 is in every Debian system; LANGUAGE then picks the catalogue, as on a desktop
    # whose locale is not generated.
    desktop.extra_env.update({"LANG": "C.UTF-8", "LC_ALL": "", "LANGUAGE": language})


def chrome_texts(desktop, process):
    """(role, name) of each named native control of the program's windows, outside the pages."""
    found = []

    def walk(node):
        if node["role"] == "document web":
            return
        if node["role"] in CHROME_ROLES and node["name"]:
            found.append((node["role"], node["name"]))
        for child in node.get("children", []):
            walk(child)
    for tree in harness.a11y_tree(desktop.base_env, process.pid):
        walk(tree)
    return found


def menu_bar(desktop, process):
    return [n["name"] for n in app_nodes(desktop, process, "menu")
            if n["name"] and "showing" in n["states"]]


def open_menu(desktop, wid, process, moves, towards="Right"):
    """Opens the menu bar by F10, goes `moves` menus on (to the left in a mirrored bar) and
    waits until its items show."""
    desktop.x.activate(wid)
    desktop.x.key("F10", *([towards] * moves))
    wait_for(lambda: any("showing" in n["states"] and n["extents"][1] > 20
                         for n in app_nodes(desktop, process, "menu item")),
             10, 0.3, "an open menu")


def text_attributes(desktop, process, role):
    """The direction and language of each text of that role (the card's heading, say)."""
    result = harness.run([PYTHON, str(BIN_DIR / "text_attributes.py"), "--pid",
                          str(process.pid), role], desktop.base_env, check=False, timeout=30)
    return [(item["attributes"].get("direction"), item["attributes"].get("language"))
            for item in json.loads(result.stdout or "[]")]


def test_german_menus_card_and_the_service_asked_for_in_german(desktop):
    in_language(desktop, "de")
    service = desktop.service
    service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    card = desktop.wait_card(process, GERMAN_CARDS)
    assert card["links"] == ["Erneut versuchen"], card
    assert menu_bar(desktop, process) == GERMAN_MENUS
    assert text_attributes(desktop, process, "heading") == [("ltr", "de")]
    desktop.wait_card_drawn(wid)
    desktop.screenshot("de-offline-card", wid)
    open_menu(desktop, wid, process, 1)
    desktop.screenshot("de-file-menu")
    desktop.x.key("Escape", "Escape")

    service.start()
    since = time.time()
    desktop.press_card_action(wid, card)
    service.wait_window("main", since=since, what="the main window on the service")
    asked = [r["accept_language"] for r in service.requests("/app/inbox") if r["time"] >= since]
    assert asked and all(value.split(",")[0].strip().lower().startswith("de")
                         for value in asked), asked
    assert process.stop() == 0


def test_the_pseudo_locale_leaves_no_text_of_ours_in_english(desktop):
    in_language(desktop, "en@pseudo")
    desktop.service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    card = wait_for(lambda: (lambda t: t if t and t["headings"] and
                             PSEUDO.match(t["headings"][0]) else None)(desktop.page(process)),
                    20, 0.5, "the pseudo-translated card")
    texts = card["headings"] + card["paragraphs"] + card["links"]
    assert len(texts) == 3 and all(PSEUDO.match(text) for text in texts), texts
    # The longer texts stay inside the window, each below the one before, none clipped to
    # nothing.
    g = desktop.x.geometry(wid)
    document = app_nodes(desktop, process, "document web")[0]
    boxes = [nodes[0]["extents"] for nodes in
             (harness.find_nodes(document, role) for role in ("heading", "paragraph", "push button"))
             if nodes]
    assert len(boxes) == 3, boxes
    for x, y, w, h in boxes:
        assert g.x <= x and x + w <= g.x + g.width and w > 0 and h > 0, (boxes, g)
    for above, below in zip(boxes, boxes[1:]):
        assert above[1] + above[3] <= below[1], boxes
    assert text_attributes(desktop, process, "paragraph") == [("ltr", "en")]
    escaped = [(role, name) for role, name in chrome_texts(desktop, process)
               if name != PRODUCT and not PSEUDO.match(name) and
               not name.endswith("-symbolic")]
    assert escaped == [], escaped
    desktop.wait_card_drawn(wid)
    desktop.screenshot("pseudo-offline-card", wid)

    # The About window's line of ours, and the print dialog's title, from the menu.
    product_menu = [n for n in app_nodes(desktop, process, "menu") if n["name"] == PRODUCT][0]
    about = harness.find_nodes(product_menu, "menu item")[0]["name"]
    assert PSEUDO.match(about) and PRODUCT in about, about
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", about)
    dialogs = wait_for(lambda: [n for n in app_nodes(desktop, process, "dialog")
                                if "showing" in n["states"]], 10, 0.3, "the About window")
    lines = [n["text"] or n["name"] for n in harness.find_nodes(dialogs[0], "label")]
    assert [line for line in lines if "2026 Vellomar" in line and PSEUDO.match(line)], lines
    desktop.x.key("Escape")
    wait_for(lambda: not [n for n in app_nodes(desktop, process, "dialog")
                          if "showing" in n["states"]], 10, 0.3, "the About window to close")
    desktop.x.activate(wid)
    desktop.x.key("ctrl+p")
    printing = wait_for(lambda: [n for n in app_nodes(desktop, process, "dialog")
                                 if "showing" in n["states"]], 10, 0.3, "the print dialog")
    assert PSEUDO.match(printing[0]["name"]), printing[0]["name"]
    desktop.x.key("Escape")
    assert process.stop() == 0


def test_right_to_left_mirrors_the_find_bar_the_prompt_and_the_card(desktop):
    in_language(desktop, "ar@pseudo")
    process, wid = start_on(desktop, "/app/media?video=1", a11y=True)
    dialogs = wait_for(lambda: [n for n in app_nodes(desktop, process, None)
                                if n["role"] in ("alert", "dialog") and PSEUDO.match(n["name"])],
                       20, 0.3, "the prompt named by its translated question")
    buttons = sorted(harness.find_nodes(dialogs[0], "push button"), key=lambda n: n["extents"][0])
    assert len(buttons) == 2 and all(PSEUDO.match(n["name"]) for n in buttons), buttons
    # The refusal is added first: on the left from left to right, mirrored on the right.
    assert "'" in buttons[1]["name"] and "'" not in buttons[0]["name"], buttons
    desktop.x.key("Return")
    wait_for(lambda: not [n for n in app_nodes(desktop, process, None)
                          if n["role"] in ("alert", "dialog")], 10, 0.3, "the prompt to close")

    desktop.x.activate(wid)
    desktop.x.key("ctrl+f")
    field = wait_for(lambda: ([n for n in app_nodes(desktop, process, "text")
                               if "showing" in n["states"] and PSEUDO.match(n["name"])]
                              or [None])[0], 10, 0.3, "the find bar")
    controls = [n for n in app_nodes(desktop, process, "push button")
                if "showing" in n["states"] and n["extents"][1] == field["extents"][1]]
    # The field leads: on the right under a right-to-left locale, the buttons to its left.
    assert len(controls) == 3 and all(n["extents"][0] < field["extents"][0] for n in controls), \
        (field, controls)
    open_menu(desktop, wid, process, 1, towards="Left")
    desktop.screenshot("rtl-file-menu")
    desktop.x.key("Escape", "Escape", "Escape")

    # The card reads right to left, in the catalogue's language.
    desktop.service.stop()
    desktop.x.activate(wid)
    desktop.x.key("ctrl+r")
    card = wait_for(lambda: (lambda t: t if t and t["headings"] and
                             PSEUDO.match(t["headings"][0]) else None)(desktop.page(process)),
                    20, 0.5, "the right-to-left card")
    assert text_attributes(desktop, process, "paragraph") == [("rtl", "ar")], card
    desktop.wait_card_drawn(wid)
    desktop.screenshot("rtl-offline-card", wid)
    assert process.stop() == 0


def test_the_status_icon_and_the_sandbox_dialog_under_the_pseudo_locale(desktop, tmp_path):
    in_language(desktop, "en@pseudo")
    host = StatusHost(desktop)
    process = start_on_page(desktop, "/app/titles")
    desktop.main_window()
    labels = [item["label"] for item in host.wait("item")["layout"] if "label" in item]
    assert len(labels) == 5 and all(PSEUDO.match(label) for label in labels), labels
    wait_for(lambda: page_title_events(desktop, "Inbox", SERVICE), 20,
             what="the titles page in the main window")
    since = time.time()
    set_title(desktop, "(3) Inbox")
    tooltip = host.wait("tooltip", since=since)["tooltip"]
    assert PSEUDO.match(tooltip) and "Vellomar: 3 " in tooltip, tooltip
    assert process.stop() == 0

    # The dialog a blocked sandbox shows before any window: title, explanation and button.
    blocked_system(desktop, tmp_path, "1\n")
    process = desktop.launch(a11y=True)
    alerts = wait_for(lambda: [n for n in app_nodes(desktop, process, "alert")
                               if PSEUDO.match(n["name"])], 20, 0.3, "the sandbox dialog")
    assert PSEUDO.match(alerts[0]["description"]), alerts[0]
    buttons = [n["name"] for n in harness.find_nodes(alerts[0], "push button")]
    assert len(buttons) == 1 and PSEUDO.match(buttons[0]), buttons
    desktop.x.key("Return")
    assert process.wait(10.0) == 1
