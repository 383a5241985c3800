"""The program as a native Wayland client under headless Weston: the main window and its
geometry, Quick Compose through the GlobalShortcuts portal, and the --quick-compose command."""

from __future__ import annotations

import json
import signal
import time

import pytest

from conftest import OUTPUT_W, diagnostics, session_environments
from harness import SERVICE, wait_for

MAIN_SIZE = [1280, 840]
BOOTSTRAP = {"base": SERVICE, "start": "/app/inbox", "version": "0.1.0", "platform": "linux"}
COMPOSE = SERVICE + "/app/compose"


def state_file(session):
    return session.home.config / "app.vellomar.desktop" / "window-state.json"


def saved(session) -> dict:
    return json.loads(state_file(session).read_text())["main"]


def loads(session, path: str) -> set[str]:
    """Every page load of the service's path seen so far."""
    return {r["load_id"] for r in session.service.state()["reports"]
            if r.get("href") == SERVICE + path and r.get("load_id")}


def test_main_window_opens_as_a_wayland_client_and_loads_the_service(session):
    session.start_portal()
    # As a Wayland launcher starts it.
    process, report = session.start_main(env={"XDG_ACTIVATION_TOKEN": "launcher-token"})
    assert "DISPLAY" not in session.env(), "the suite must leave X11 out of reach"
    assert report["inner"] == MAIN_SIZE
    assert report["bootstrap"] == BOOTSTRAP
    assert report["history_length"] == 1
    paths = [item["path"] for item in session.service.requests()]
    assert "/robots.txt" in paths and paths.index("/robots.txt") < paths.index("/app/inbox")
    assert not diagnostics(process.stderr()), process.stderr()
    # The token is spent once, by the program: the web engine's processes do not inherit it.
    # (The program's own entry shows the environment it started with.)
    environments = session_environments(process.pid)
    assert environments.pop(process.pid)["XDG_ACTIVATION_TOKEN"] == "launcher-token"
    assert environments, "the web engine's processes are in the program's session"
    assert [pid for pid, env in environments.items() if "XDG_ACTIVATION_TOKEN" in env] == []
    session.screenshot("main-window")


def test_size_and_maximised_survive_restarts_and_an_x11_position_stays(session):
    session.start_portal()
    # As a session on X11 left it.
    state_file(session).parent.mkdir(parents=True)
    state_file(session).write_text(json.dumps({"main": {
        "x": 311, "y": 207, "width": 1000, "height": 700, "maximized": False,
        "fullscreen": False, "decorated": True}}))

    process, report = session.start_main(a11y=True)
    assert report["inner"][0] == 1000
    normal_inner = report["inner"]
    session.a11y_do(process, "Maximize")
    session.wait_window("main", lambda r: r["inner"][0] == OUTPUT_W, process,
                        what="the main window maximised")
    quit_item = next(name for name in session.menu_items(process) if name.startswith("Quit"))
    session.a11y_do(process, quit_item)
    assert process.wait(15) == 0
    assert saved(session) == {"x": 311, "y": 207, "width": 1000, "height": 700,
                              "maximized": True, "fullscreen": False, "decorated": True}

    # Maximised again; back to the saved size on request; SIGTERM saves as well.
    session.service.forget_pages()
    process, report = session.start_main(a11y=True)
    assert report["inner"][0] == OUTPUT_W
    session.a11y_do(process, "Maximize")
    session.wait_window("main", lambda r: r["inner"] == normal_inner, process,
                        what="the saved size after unmaximising")
    process.send_signal(signal.SIGTERM)
    assert process.wait(15) == 0
    assert saved(session) == {"x": 311, "y": 207, "width": 1000, "height": 700,
                              "maximized": False, "fullscreen": False, "decorated": True}


def test_portal_binds_once_and_a_stroke_toggles_the_compose_window(session):
    session.start_portal()
    process, main_report = session.start_main()
    wait_for(lambda: session.calls("BindShortcuts"), 10, what="the bind")
    assert len(session.calls("CreateSession")) == 1
    assert len(session.calls("ListShortcuts")) == 1
    [bind] = session.calls("BindShortcuts")
    assert bind["shortcuts"] == [{"id": "quick-compose", "description": "Quick Compose",
                                  "preferred_trigger": "CTRL+ALT+p"}]
    # The list came before the bind, on the same session.
    assert session.calls("ListShortcuts")[0]["session"] == bind["session"]

    # A release alone does nothing. A quiet period: the stroke after it could not tell (on
    # headless Weston a toggle of a shown window brings it forward again), so nothing later
    # shows what the release did.
    session.emit("Deactivated")
    time.sleep(1.0)
    assert session.service.window("compose") is None

    session.emit("Activated")
    session.emit("Deactivated")
    report = session.wait_window("compose", lambda r: r["href"] == COMPOSE, process,
                                 what="the compose page")
    assert report["visibility"] == "visible"
    assert report["history_length"] == 1
    # Headless Weston focuses no window, so a second toggle would bring the window forward
    # again rather than hide it: the pairing of the signals into one stroke is unit-tested.
    # A quiet period: the stroke's signals are the last the portal sends.
    time.sleep(1.0)
    assert session.service.window("compose")["visibility"] == "visible"
    assert len(loads(session, "/app/compose")) == 1
    session.screenshot("compose-window")
    assert session.service.window("main")["load_id"] == main_report["load_id"]
    assert not diagnostics(process.stderr()), process.stderr()

    # A restart lists the bound shortcut and binds nothing new.
    process.send_signal(signal.SIGTERM)
    assert process.wait(15) == 0
    session.service.forget_pages()
    process, _ = session.start_main()
    wait_for(lambda: len(session.calls("ListShortcuts")) == 2, 10, what="the second list")
    session.emit("Activated")
    session.emit("Deactivated")
    session.wait_window("compose", lambda r: r["href"] == COMPOSE, process,
                        what="the compose page after the restart")
    # The stroke came after the list's answer, so a bind made for that answer came before it.
    assert len(session.calls("CreateSession")) == 2
    assert session.calls("ListShortcuts")[1]["listed"] == ["quick-compose"]
    assert len(session.calls("BindShortcuts")) == 1


def test_a_portal_with_the_host_registry_learns_the_application_first(session):
    # Newer frontends than Debian 12's name a host application only after it registers, and
    # only for calls on the connection that registered. This one also answers each request
    # before it replies to the call.
    record = session.start_host_portal()
    process, _ = session.start_main()

    def calls():
        return [json.loads(line) for line in record.read_text().splitlines() if line]

    [bind] = wait_for(lambda: [c for c in calls() if c["method"] == "BindShortcuts"], 10,
                      what="the bind")
    ours = [(c["method"], c["app_id"]) for c in calls() if c["sender"] == bind["sender"]]
    assert ours == [("Register", "app.vellomar.desktop"),
                    ("CreateSession", "app.vellomar.desktop"),
                    ("ListShortcuts", "app.vellomar.desktop"),
                    ("BindShortcuts", "app.vellomar.desktop")]
    # A quiet period: a diagnostic for the bind's answer has no later event to wait for.
    time.sleep(0.5)
    assert not diagnostics(process.stderr()), process.stderr()


@pytest.mark.parametrize("backend_args, portal, expected", [
    (["--refuse"], "full", "[vellomar] quick compose shortcut unavailable: it was declined in "
                           "the desktop's shortcut dialog"),
    (["--trigger", "Ctrl+Shift+K"], "full", "[vellomar] quick compose shortcut is Ctrl+Shift+K"),
    ([], "frontend", "[vellomar] quick compose shortcut unavailable: the desktop portal offers "
                     "no global shortcuts"),
    ([], "none", "[vellomar] quick compose shortcut unavailable: no desktop portal answers on "
                 "the session bus"),
], ids=["refused", "other-trigger", "no-shortcut-backend", "no-portal"])
def test_what_the_desktop_answers_is_said_in_one_line(session, backend_args, portal, expected):
    session.start_portal(*backend_args, backend=portal == "full", frontend=portal != "none")
    process, _ = session.start_main(a11y=True)
    lines = wait_for(lambda: diagnostics(process.stderr()), 15, what="the diagnostic line")
    assert lines[0].startswith(expected), lines
    if "unavailable" in expected:
        # Actionable: the command that stands in for the keys is named.
        assert "vellomar-desktop --quick-compose" in lines[0], lines
    # File > Quick Compose still works.
    session.a11y_do(process, "Quick Compose")
    session.wait_window("compose", lambda r: r["href"] == COMPOSE, process,
                        what="the compose page from the menu")
    # The menu's window came after the desktop's answers were handled: still one line.
    lines = diagnostics(process.stderr())
    assert len(lines) == 1, lines


def test_quick_compose_command_with_and_without_a_running_instance(session):
    session.start_portal()
    # Running, no compose window yet: the command hands over and exits 0, and the running
    # instance opens the compose window; no second instance opens a window of its own.
    process, main_report = session.start_main()
    second = session.launch("--quick-compose", env={"XDG_ACTIVATION_TOKEN": "test-token"})
    assert second.wait(10) == 0, second.stderr()
    compose = session.wait_window("compose", lambda r: r["href"] == COMPOSE, process,
                                  what="the compose window from the command")
    assert compose["visibility"] == "visible"
    # Again: headless Weston focuses no window, so the command brings the compose window
    # forward, as the keys would, rather than hiding it.
    third = session.launch("--quick-compose")
    assert third.wait(10) == 0, third.stderr()
    # A quiet period: the command has handed over and ended; what the running instance does
    # with it has no later event of its own.
    time.sleep(1.0)
    assert process.alive()
    assert loads(session, "/app/inbox") == {main_report["load_id"]}
    assert loads(session, "/app/compose") == {compose["load_id"]}
    assert session.service.window("compose")["visibility"] == "visible"
    assert not diagnostics(second.stderr() + third.stderr())

    # None running: the command starts the program, which opens the compose window too.
    process.send_signal(signal.SIGTERM)
    assert process.wait(15) == 0
    session.service.forget_pages()
    first = session.launch("--quick-compose")
    session.wait_window("main", lambda r: r["href"].endswith("/app/inbox"), first,
                        what="the main window")
    compose = session.wait_window("compose", lambda r: r["href"] == COMPOSE, first,
                                  what="the compose window")
    assert compose["visibility"] == "visible"


def test_the_status_icon_its_menu_and_the_count_on_wayland(session):
    # The X11 suite's stand-in host; nothing of the icon goes through the display.
    from test_tray import MENU, StatusHost, set_title, shape

    session.start_portal()
    host = StatusHost(session)
    session.service.get("/__control?start=/app/titles")
    process = session.launch()
    item = host.wait("item")
    assert item["properties"]["Title"] == "Vellomar"
    assert shape(item["layout"]) == MENU
    since = time.time()
    set_title(session, "(3) Inbox")
    launcher = host.wait("launcher", since=since)
    assert (launcher["count"], launcher["visible"]) == (3, True)
    assert host.wait("tooltip", since=since)["tooltip"] == "Vellomar: 3 unread"
    since = time.time()
    host.click("New Post")
    session.wait_window("main", lambda r: r["href"] == COMPOSE, process, since=since,
                        what="New Post from the status icon")
    host.click("Quit Vellomar")
    assert process.wait(15) == 0
    assert not diagnostics(process.stderr()), process.stderr()
