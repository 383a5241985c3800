"""The program by keyboard alone and through its accessibility tree: the native controls'
roles, names and keys, the menu by keys alone, the keyboard focus after a load and after the
find bar, caret browsing and its persistence, the find bar's controls, the media prompt, the
loader's status line."""

from __future__ import annotations

import time

import harness
from harness import NOT_ANSWERING, SERVICE, page_point, wait_for
from test_features import start_on, wait_event
from test_page_tools import (FIND_COUNT, FIND_WORD, app_nodes, find_field, find_status,
                             open_feature_page, wait_settings, wait_status)


STILL_OFFLINE = "Still not connected. Vellomar will try again by itself."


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


# The menu bar as the tree shows it: each menu's items in order, with the key each item shows
# (AT-SPI's key binding "mnemonic;sequence;shortcut", its shortcut part). None: a separator.
MENU_TREE = {
    "Vellomar": [("menu item", "About Vellomar", ""), None,
                 ("menu item", "Settings\u2026", "<Primary>comma"), None,
                 ("menu item", "Quit", "<Primary>q"), None,
                 ("check menu item", "Start at Login", "")],
    "File": [("menu item", "New Post", "<Primary>n"),
             ("menu item", "Quick Compose", "<Primary><Alt>p"), None,
             ("menu item", "Close Window", "<Primary>w"), None,
             ("menu item", "Print\u2026", "<Primary>p")],
    "Edit": [("menu item", "Undo", "<Primary>z"), ("menu item", "Redo", "<Primary><Shift>z"),
             None, ("menu item", "Cut", "<Primary>x"), ("menu item", "Copy", "<Primary>c"),
             ("menu item", "Paste", "<Primary>v"), ("menu item", "Select All", "<Primary>a"),
             None, ("menu item", "Find\u2026", "<Primary>f")],
    "View": [("menu item", "Back", "<Primary>bracketleft"),
             ("menu item", "Forward", "<Primary>bracketright"),
             ("menu item", "Reload", "<Primary>r"), None,
             ("menu item", "Open in Browser", "<Primary><Shift>o"), None,
             ("menu item", "Full Screen", "F11"), None,
             ("menu item", "Zoom In", "<Primary>plus"), ("menu item", "Zoom Out", "<Primary>minus"),
             ("menu item", "Actual Size", ""), None,
             ("menu item", "Caret Browsing", "F7")],
    "Go": [("menu item", name, f"<Primary>{digit}") for digit, name in enumerate(
        ["Today", "Compose", "Discover", "Calendar", "Editors", "Insights", "Profiles",
         "Connect your AI"], start=1)],
    "Window": [("menu item", "Minimize", ""), ("menu item", "Maximize", ""), None,
               ("menu item", "Vellomar", "<Primary>0")],
    "Help": [("menu item", "Vellomar Help", "")],
}
# The window's other controls: the find bar's, in the tree while the bar is hidden too.
OTHER_CONTROLS = {("text", "Find in page"), ("push button", "Previous match"),
                  ("push button", "Next match"), ("label", "Matches"),
                  ("push button", "Close the find bar")}


def shortcut(node):
    keys = node["keys"][0] if node["keys"] else ""
    return keys.split(";")[-1]


def native_nodes(node, depth=0):
    """The window's own objects, depth first, leaving out what is inside the page."""
    yield depth, node
    if node["role"] != "document web":
        for child in node["children"]:
            yield from native_nodes(child, depth + 1)


def listing(frame):
    """One line per native object: role, name, description and shown key, indented by depth."""
    return "".join(
        "  " * depth + "\t".join([node["role"], node["name"], node.get("description", ""),
                                   shortcut(node)]).rstrip("\t") + "\n"
        for depth, node in native_nodes(frame))


def frame_of(desktop, process, title):
    frames = harness.find_nodes(harness.a11y_tree(desktop.base_env, process.pid), "frame", title)
    return frames[0] if frames else None


def test_native_controls_have_roles_names_and_their_keys_in_the_tree(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    # The window is named by its title.
    frame = wait_for(lambda: frame_of(desktop, process, "Vellomar"), 15, 0.3, "the main window")
    bars = harness.find_nodes(frame, "menu bar")
    assert len(bars) == 1
    menus = {menu["name"]: [(n["role"], n["name"], shortcut(n)) if n["role"] != "separator"
                            else None for n in menu["children"]]
             for menu in bars[0]["children"] if menu["role"] == "menu"}
    assert list(menus) == list(MENU_TREE)
    problems = [f"{title}: {menus[title]} != {rows}" for title, rows in MENU_TREE.items()
                if menus[title] != rows]
    assert not problems, "\n".join(problems)
    others = {(n["role"], n["name"]) for _, n in native_nodes(frame)} & OTHER_CONTROLS
    assert others == OTHER_CONTROLS
    # The page is in the window's tree, named by its own title.
    assert [n["name"] for n in harness.find_nodes(frame, "document web")] == [report["title"]]
    text = listing(frame)

    # The About and Print dialogs, each named by its title; Escape closes them.
    for item, title, buttons in [("About Vellomar", "About Vellomar", {"Credits", "License"}),
                                 ("Print\u2026", "Print", {"Cancel", "Print"})]:
        assert harness.a11y_do(desktop.base_env, process.pid, "menu item", item)
        dialog = wait_for(lambda: [n for n in harness.find_nodes(harness.a11y_tree(
            desktop.base_env, process.pid), name=title) if n["role"] == "dialog"], 15, 0.3,
            f"the {title} dialog in the tree")[0]
        named = {n["name"] for n in harness.find_nodes(dialog) if n["role"] in (
            "push button", "toggle button")}
        assert buttons <= named, named
        text += listing(dialog)
        desktop.x.key("Escape")
        wait_for(lambda: not [n for n in harness.find_nodes(harness.a11y_tree(
            desktop.base_env, process.pid), name=title) if n["role"] == "dialog"], 10, 0.3,
            f"the {title} dialog to close")

    # The compose window is named by its own title.
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Quick Compose")
    compose = wait_for(lambda: frame_of(desktop, process, "New post"), 15, 0.3,
                       "the compose window in the tree")
    text += listing(compose)
    (desktop.artifacts / "native-controls.txt").write_text(text)
    assert process.stop() == 0


def test_the_menu_by_keys_alone_and_the_focus_in_the_loaded_page(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    x = desktop.x
    x.activate(wid)
    # The find bar has the focus when the command runs.
    x.key("ctrl+f")
    field = wait_for(lambda: (showing(app_nodes(desktop, process, "text", "Find in page"))
                              or [None])[0], 10, 0.3, "the find bar")
    assert "focused" in field["states"], field

    # F10 opens the menu bar on its first menu; Right goes on to the Go menu, Down into it.
    x.key("F10")
    x.key("Right", "Right", "Right", "Right")

    def selected():
        tree = harness.a11y_tree(desktop.base_env, process.pid)
        return [(n["role"], n["name"]) for n in harness.find_nodes(tree)
                if n["role"] in ("menu", "menu item") and "selected" in n["states"]]
    wait_for(lambda: selected() == [("menu", "Go")], 10, 0.3, "the Go menu selected")
    x.key("Down", "Down", "Down")
    wait_for(lambda: selected() == [("menu", "Go"), ("menu item", "Discover")], 10, 0.3,
             "Go > Discover selected")
    since = time.time()
    x.key("Return")
    page = desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/discover",
                                       since=since, what="Go > Discover by keys")
    # The loaded page has the keyboard focus, no longer the find bar.
    wait_for(lambda: desktop.service.window("main")["focused"], 10, 0.3,
             "the page to have the focus")
    assert not [n for n in app_nodes(desktop, process, "text", "Find in page")
                if "focused" in n["states"]]
    assert desktop.service.window("main")["load_id"] == page["load_id"]
    assert process.stop() == 0


def test_f7_turns_caret_browsing_on_and_the_next_run_keeps_it(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    # The View menu's last item, with its key shown to assistive technology.
    item = app_nodes(desktop, process, "menu item", "Caret Browsing")
    assert item and any("F7" in key for key in item[0]["keys"]), item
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
    # The count is read with the field.
    assert field["described_by"] == ["Matches"], field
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

    # From a field of the page, the bar's Escape gives the focus back to that field.
    since = time.time()
    desktop.x.key("Home")
    page = desktop.service.wait_window("main", lambda r: r["scroll_y"] == 0, since=since,
                                       what="Home to scroll back to the top")
    desktop.x.click(*page_point(desktop.x, wid, page, "field"))
    desktop.service.wait_window("main", lambda r: r["active"] == "field" and r["focused"],
                                what="the page's field focused")
    desktop.x.key("ctrl+f")
    wait_for(lambda: "focused" in (find_field(desktop, process) or {"states": []})["states"],
             10, 0.3, "the focus in the find bar")
    desktop.x.key("Escape")

    def focused_in_page():
        tree = harness.a11y_tree(desktop.base_env, process.pid)
        return [(n["role"], n["name"]) for doc in harness.find_nodes(tree, "document web")
                for n in harness.find_nodes(doc) if "focused" in n["states"]]
    focused = wait_for(lambda: [n for n in focused_in_page() if n[0] == "entry"], 10, 0.3,
                       "the focus back in the page's field")
    assert len(focused) == 1, focused
    assert desktop.service.window("main")["active"] == "field"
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


def test_the_offline_card_by_keys_alone(desktop):
    service = desktop.service
    service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    card = desktop.wait_card(process, NOT_ANSWERING)
    assert card["links"] == ["Try again"]

    def action():
        nodes = app_nodes(desktop, process, "push button", "Try again")
        return nodes[0] if nodes else None
    # The card's in-place action is a button, the first stop of Tab.
    assert action() is not None
    desktop.wait_card_drawn(wid)
    desktop.x.activate(wid)
    desktop.x.key("Tab")
    wait_for(lambda: "focused" in (action() or {"states": []})["states"], 10, 0.3,
             "the focus on Try again")

    # The card's status line, a live region, says how a try went: this one fails.
    def status_line():
        lines = app_nodes(desktop, process, "status bar")
        return lines[0]["text"] if len(lines) == 1 else None
    assert status_line() == ""
    desktop.x.key("Return")
    wait_for(lambda: status_line() == STILL_OFFLINE, 10, 0.3, "the status line to say so")

    service.start()
    since = time.time()
    desktop.x.key("Return")
    report = service.wait_window("main", since=since,
                                 what="the main window to reach the service after Enter")
    assert report["href"].endswith("/app/inbox")
    assert process.stop() == 0
