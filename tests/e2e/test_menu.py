"""The menu bar, its key equivalents with the focus inside the page, and Quick Compose."""

from __future__ import annotations

import time

import harness
from harness import SCREEN_H, SCREEN_W, SERVICE, page_point, wait_for
from test_signin import follow
from test_startup import content_size

COMPOSE_SIZE = (480, 680)
MENUS = ["Vellomar", "File", "Edit", "View", "Go", "Window", "Help"]
GO = [("ctrl+1", "/app/inbox"), ("ctrl+2", "/app/compose"), ("ctrl+3", "/app/discover"),
      ("ctrl+4", "/app/calendar"), ("ctrl+5", "/app/agents"), ("ctrl+6", "/app/insights"),
      ("ctrl+7", "/app/profiles"), ("ctrl+8", "/app/connect"), ("ctrl+comma", "/app/settings"),
      ("ctrl+n", "/app/compose")]


def type_in_field(desktop, wid, key, report, text):
    """Clicks the page's text field and types; returns the report that shows the text."""
    desktop.x.activate(wid)
    desktop.x.click(*page_point(desktop.x, wid, report, "field"))
    desktop.x.type(text)
    return desktop.service.wait_window(key, lambda r: r["load_id"] == report["load_id"] and
                                       r["field"] == text and r["active"] == "field",
                                       what=f"{text!r} in the text field")


def test_go_accelerators_with_the_focus_in_a_text_field(desktop, running):
    _, wid, report = running
    x = desktop.x
    problems = []
    for combo, path in GO:
        report = type_in_field(desktop, wid, "main", report, "qz")
        since = time.time()
        x.key(combo)
        try:
            report = desktop.service.wait_window(
                "main", lambda r: r["load_id"] != report["load_id"], since=since, timeout=10,
                what=f"{combo} to load a page")
        except AssertionError as error:
            problems.append(str(error))
            report = desktop.service.window("main")
            continue
        if report["href"] != SERVICE + path:
            problems.append(f"{combo} led to {report['href']}, not {path}")
    assert not problems, "\n".join(problems)
    assert x.search("New post") == [], "New Post must not open the compose window"


def test_history_and_reload_keys(desktop, running):
    _, wid, report = running
    x = desktop.x
    discover = follow(desktop, wid, report, "settings", "/app/settings")
    report = type_in_field(desktop, wid, "main", discover, "abc")
    steps = [
        ("ctrl+bracketleft", SERVICE + "/app/inbox"),
        ("ctrl+bracketright", SERVICE + "/app/settings"),
        ("ctrl+r", SERVICE + "/app/settings"),
    ]
    for combo, href in steps:
        since = time.time()
        x.key(combo)
        previous = report["load_id"]
        report = desktop.service.wait_window("main", lambda r: r["load_id"] != previous,
                                             since=since, what=f"{combo} to change the page")
        assert report["href"] == href, combo
        assert report["history_length"] == 2, combo
    # Ctrl+Shift+O is a menu key: it reaches the browser, not the text field.
    report = type_in_field(desktop, wid, "main", report, "xy")
    x.key("ctrl+shift+o")
    wait_for(lambda: desktop.home.browser_launches(), 10, what="Open in Browser")
    # The next key comes after the menu key: once the field shows it, the menu key typed
    # nothing and changed no page. The browser records its launches on its own time, so a
    # second one is given the same moment (a quiet period: nothing follows it in order).
    x.type("z")
    desktop.service.wait_window("main", lambda r: r["field"] == "xyz", what="z in the field")
    assert desktop.home.browser_launches() == [SERVICE + "/app/settings"]
    now = desktop.service.window("main")
    assert now["field"] == "xyz" and now["load_id"] == report["load_id"]


def test_open_in_browser_hands_over_the_exact_address(desktop, running):
    _, wid, report = running
    x = desktop.x
    links = follow(desktop, wid, report, "links", "/app/links")
    deep = follow(desktop, wid, links, "deep", "/app/settings")
    assert deep["href"] == SERVICE + "/app/settings?tab=a%20b&x=1#part-2"
    x.activate(wid)
    x.key("ctrl+shift+o")
    wait_for(lambda: desktop.home.browser_launches(), 10, what="Open in Browser")
    assert desktop.home.browser_launches() == [deep["href"]]

    # Another web site shown in the window: the browser gets the service's inbox.
    x.key("ctrl+bracketleft")
    links = desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/links")
    follow(desktop, wid, links, "other", "/other")
    x.activate(wid)
    x.key("ctrl+shift+o")
    wait_for(lambda: len(desktop.home.browser_launches()) == 2, 10, what="Open in Browser")
    assert desktop.home.browser_launches()[1] == SERVICE + "/app/inbox"


def test_open_in_browser_on_the_loader_page_gives_the_inbox(desktop):
    desktop.service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    desktop.wait_card(process, harness.NOT_ANSWERING)
    desktop.x.activate(wid)
    desktop.x.key("ctrl+shift+o")
    wait_for(lambda: desktop.home.browser_launches(), 10, what="Open in Browser")
    assert desktop.home.browser_launches() == [SERVICE + "/app/inbox"]


def test_help_opens_the_docs_in_the_browser(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Vellomar Help")
    wait_for(lambda: desktop.home.browser_launches(), 10, what="Help in the browser")
    # A quiet period: the browser records its launches on its own time, and nothing the
    # program does comes after a second one in order.
    time.sleep(0.5)
    assert desktop.home.browser_launches() == [SERVICE + "/docs"]
    assert desktop.service.window("main")["load_id"] == report["load_id"]


def assert_compose_window(desktop, wid, report):
    """480 x 680 of web view (the page's viewport), centred, above others, 380 x 480 at least."""
    x = desktop.x
    g = x.geometry(wid)
    assert content_size(g, report) == COMPOSE_SIZE, g
    assert abs(g.x + g.width / 2 - SCREEN_W / 2) <= 2, g
    assert abs(g.y + g.height / 2 - SCREEN_H / 2) <= harness.FRAME_TOP + 2, g
    assert "_NET_WM_STATE_ABOVE" in x.net_wm_state(wid)
    menu_bar = g.height - report["inner"][1]
    assert x.min_size(wid) == (380, 480 + menu_bar)


def test_quick_compose_from_another_application(desktop, running):
    process, main_wid, main_report = running
    x = desktop.x
    desktop.client()
    other = x.window("Other client")
    x.activate(other)
    wait_for(lambda: x.active() == other, 5, what="the other client to have the focus")

    x.key("ctrl+alt+p")
    compose = x.window("New post")
    wait_for(lambda: x.active() == compose, 10, what="the compose window to take the focus")
    report = desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE +
                                         "/app/compose", what="the compose page")
    assert report["bootstrap"] == {"base": SERVICE, "start": "/app/compose", "version": "0.1.0",
                                   "platform": "linux"}
    assert report["history_length"] == 1
    assert_compose_window(desktop, compose, report)
    desktop.screenshot("compose-opened")
    draft = type_in_field(desktop, compose, "compose", report, "draft")

    x.key("ctrl+alt+p")  # while it has the focus: hides it
    wait_for(lambda: not x.viewable(compose), 10, what="the compose window to hide")
    x.key("ctrl+alt+p")  # shows it again, the draft as it was
    wait_for(lambda: x.viewable(compose) and x.active() == compose, 10,
             what="the compose window to come back focused")
    again = desktop.service.fresh_window("compose")
    assert again["load_id"] == draft["load_id"] and again["field"] == "draft"
    assert x.search("New post") == [compose]
    assert_compose_window(desktop, compose, again)

    # Visible but not focused: the combination brings it forward instead of hiding it.
    x.activate(main_wid)
    wait_for(lambda: x.active() == main_wid, 5, what="the main window to have the focus")
    x.key("ctrl+alt+p")
    wait_for(lambda: x.active() == compose, 10, what="the compose window to come forward")
    # A quiet period: a stroke that also hid the window would do it at once, and no later
    # event of the program's follows that stroke in order.
    time.sleep(0.5)
    assert x.viewable(compose)

    # One long stroke toggles once, however long the keys are held.
    x.tool("xdotool", "keydown", "ctrl+alt+p")
    time.sleep(1.5)  # held, long enough for the server to repeat the keys
    x.tool("xdotool", "keyup", "ctrl+alt+p")
    wait_for(lambda: not x.viewable(compose), 10, what="the held stroke to hide it")
    # The next two strokes come after the held one: they show the window and hide it again
    # only if the held stroke toggled once (a second toggle would have shown it already).
    x.key("ctrl+alt+p")
    wait_for(lambda: x.viewable(compose), 10, what="the next stroke to show it")
    x.key("ctrl+alt+p")
    wait_for(lambda: not x.viewable(compose), 10, what="the stroke after to hide it")

    main_now = desktop.service.window("main")
    assert main_now["load_id"] == main_report["load_id"], "Quick Compose changed the main page"
    assert process.alive()


def test_compose_window_keeps_its_draft_when_closed_or_minimised(desktop, running):
    process, main_wid, main_report = running
    x = desktop.x
    x.key("ctrl+alt+p")
    compose = x.window("New post")
    report = desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE +
                                         "/app/compose")
    draft = type_in_field(desktop, compose, "compose", report, "draft")
    for how in ("close", "minimise"):
        if how == "close":
            x.close("New post")
        else:
            x.tool("xdotool", "windowminimize", str(compose))
        wait_for(lambda: not x.viewable(compose), 10, what=f"the compose window to {how}")
        x.key("ctrl+alt+p")
        wait_for(lambda: x.viewable(compose) and x.active() == compose, 10,
                 what=f"the compose window back after {how}")
        again = desktop.service.fresh_window("compose")
        assert again["load_id"] == draft["load_id"] and again["field"] == "draft", how
        assert x.search("New post") == [compose]
    assert desktop.service.window("main")["load_id"] == main_report["load_id"]
    assert process.alive()


def test_quick_compose_command_toggles_like_the_keys(desktop):
    x = desktop.x
    # None running: the command starts the program, which opens the compose window as well.
    first = desktop.launch("--quick-compose")
    main_wid = desktop.main_window()
    compose = x.window("New post")
    wait_for(lambda: x.active() == compose, 10, what="the compose window to take the focus")
    report = desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE +
                                         "/app/compose", what="the compose page")

    # Running, the compose window focused: the command hides it and ends at once.
    code, _, stderr = desktop.second_launch("--quick-compose")
    assert code == 0, stderr
    wait_for(lambda: not x.viewable(compose), 10, what="the compose window to hide")
    # Again: back with its page as it was, focused; the main window was left alone.
    code, _, stderr = desktop.second_launch("--quick-compose")
    assert code == 0, stderr
    wait_for(lambda: x.viewable(compose) and x.active() == compose, 10,
             what="the compose window back")
    assert desktop.service.fresh_window("compose")["load_id"] == report["load_id"]
    assert x.search("Vellomar") == [main_wid] and x.search("New post") == [compose]
    assert first.alive()


def test_quick_compose_taken_by_another_application(desktop):
    grabber = desktop.client("--grab", "<Ctrl><Alt>p", title="Grabber")
    assert "grabbed" in grabber.stdout().split("\n")[0], grabber.stdout()
    process, wid, _ = desktop.start_main(a11y=True)
    lines = [line for line in process.stderr().splitlines() if line.startswith("[vellomar] ")]
    prefix = "[vellomar] quick compose shortcut unavailable: "
    assert [line for line in lines if line.startswith(prefix)] and len(lines) == 1, lines
    assert len(lines[0]) > len(prefix), "the line must give a reason"
    # Actionable: the command that stands in for the keys is named.
    assert "vellomar-desktop --quick-compose" in lines[0], lines

    # The menu item still toggles the compose window.
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", "Quick Compose")
    compose = desktop.x.window("New post")
    report = desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE +
                                         "/app/compose")
    assert_compose_window(desktop, compose, report)


def menu_bar(desktop, process):
    trees = harness.a11y_tree(desktop.base_env, process.pid)
    frames = harness.find_nodes(trees, "frame", "Vellomar")
    bars = harness.find_nodes(frames[0], "menu bar") if frames else []
    return bars[0] if bars else None


def test_menu_bar_and_screenshots_of_each_menu(desktop):
    process, wid, _ = desktop.start_main(a11y=True)
    x = desktop.x
    bar = wait_for(lambda: menu_bar(desktop, process), 15, what="the menu bar on the a11y bus")
    titles = [child["name"] for child in bar["children"]]
    assert titles == MENUS

    def items(menu_title):
        menu = next(child for child in bar["children"] if child["name"] == menu_title)
        nodes = harness.find_nodes(menu, "menu item") + harness.find_nodes(menu, "check menu item")
        return [(n["name"], n["keys"], n["states"]) for n in nodes]

    go = items("Go")
    for (name, keys, _), digit in zip(go, "12345678"):
        assert any(k in ("<Control>" + digit, "<Primary>" + digit)
                   for key in keys for k in key.split(";")), (name, keys)
    assert [name for name, _, _ in go] == ["Today", "Compose", "Discover", "Calendar", "Editors",
                                           "Insights", "Profiles", "Connect your AI"]
    assert not harness.find_nodes(next(c for c in bar["children"] if c["name"] == "Go"),
                                  "separator")
    names = {name for menu in MENUS for name, _, _ in items(menu)}
    for label in ["Settings\u2026", "New Post", "Quick Compose", "Back", "Forward", "Reload",
                  "Open in Browser", "Vellomar Help"]:
        assert label in names, label
    disabled = [name for menu in MENUS for name, _, states in items(menu)
                if name and "sensitive" not in states]
    assert not disabled, disabled

    # Open each menu from the keyboard and keep a picture of it.
    x.activate(wid)
    x.key("F10")
    for index, title in enumerate(MENUS):
        if index:
            x.key("Right")
        time.sleep(0.4)  # the menu's drawing has no event to wait for
        desktop.x.screenshot(harness.ARTIFACTS / "menus" / f"{index + 1}-{title}.png")
    x.key("Escape", "Escape")


def test_quit_from_the_menu_ends_the_program_and_saves_the_geometry(desktop):
    process, wid, _ = desktop.start_main(a11y=True)
    desktop.x.resize(wid, 1100, 760)
    wait_for(lambda: desktop.x.geometry(wid).width == 1100, 5, what="the resize")
    quit_items = [n["name"] for n in harness.find_nodes(menu_bar(desktop, process), "menu item")
                  if n["name"].startswith("Quit")]
    assert quit_items, "no Quit item"
    assert harness.a11y_do(desktop.base_env, process.pid, "menu item", quit_items[0])
    assert process.wait(15) == 0
    assert desktop.home.state_files()
    desktop.launch()
    wait_for(lambda: desktop.x.geometry(desktop.main_window()).width == 1100, 10,
             what="the saved width")


def test_menu_keys_from_the_compose_window_act_on_the_main_window(desktop, running):
    process, main_wid, main_report = running
    x = desktop.x
    x.close("Vellomar")
    wait_for(lambda: not x.viewable(main_wid), 10, what="the main window to hide")
    x.key("ctrl+alt+p")
    compose = x.window("New post")
    compose_report = desktop.service.wait_window("compose", lambda r: r["href"] ==
                                                 SERVICE + "/app/compose")
    wait_for(lambda: x.active() == compose, 10, what="the compose window focused")
    since = time.time()
    x.key("ctrl+comma")
    report = desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                                         since=since, what="Settings in the main window")
    wait_for(lambda: x.viewable(main_wid) and x.active() == main_wid, 10,
             what="the main window in front")
    assert desktop.service.window("compose")["load_id"] == compose_report["load_id"]

    # Show Main Window from the compose window.
    x.activate(compose)
    wait_for(lambda: x.active() == compose, 5, what="the compose window focused")
    x.key("ctrl+0")
    wait_for(lambda: x.active() == main_wid, 10, what="Ctrl+0 to bring the main window forward")
    assert desktop.service.window("main")["load_id"] == report["load_id"]
