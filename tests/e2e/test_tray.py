"""The status icon and its menu, the unread count on the launcher, Start at Login and --hidden,
against a stand-in for the desktop's status icon host (bin/status_watcher.py)."""

from __future__ import annotations

import json
import os
import time
import urllib.parse

import harness
from harness import AUTH, BIN_DIR, PYTHON, SERVICE, Process, wait_for

APP_ID = "app.vellomar.desktop"
DESKTOP_FILE = APP_ID + ".desktop"
MENU = [
    {"label": "Show Vellomar"},
    {"label": "New Post"},
    {"label": "Quick Compose"},
    {"type": "separator"},
    {"label": "Start at Login", "toggle-type": "checkmark"},
    {"type": "separator"},
    {"label": "Quit Vellomar"},
]


class StatusHost:
    """The stand-in watcher and host: what it recorded, and the clicks a user makes there."""

    def __init__(self, desktop, host: bool = True) -> None:
        self.desktop = desktop
        self.log = desktop.artifacts / "status-watcher.jsonl"
        args = [PYTHON, str(BIN_DIR / "status_watcher.py"), str(self.log)]
        if not host:
            args.append("--no-host")
        self.process = Process("status-watcher", args, desktop.env(), desktop.artifacts)
        desktop.processes.append(self.process)
        wait_for(lambda: "ready" in self.process.stdout() or not self.process.alive(), 10,
                 what="the status icon host")
        assert self.process.alive(), self.process.stderr()

    def entries(self, event: str | None = None, since: float = 0.0) -> list[dict]:
        if not self.log.exists():
            return []
        items = [json.loads(line) for line in self.log.read_text().splitlines() if line.strip()]
        return [item for item in items
                if (event is None or item["event"] == event) and item["time"] > since]

    def wait(self, event: str, predicate=lambda entry: True, since: float = 0.0,
             timeout: float = 20.0) -> dict:
        return wait_for(lambda: next((e for e in self.entries(event, since) if predicate(e)),
                                     None), timeout, what=f"the host to record {event!r}")

    def call(self, method: str, *args: str) -> str:
        result = harness.run(["gdbus", "call", "--session", "--dest",
                              "org.kde.StatusNotifierWatcher", "--object-path",
                              "/StatusNotifierWatcher", "--method",
                              "app.vellomar.test.Host." + method, *args], self.desktop.env())
        return result.stdout.strip()

    def menu(self) -> list[dict]:
        return json.loads(unwrap(self.call("Menu")))

    def click(self, label: str) -> list[dict]:
        """Opens the menu and clicks the item; returns the menu as it was opened."""
        return json.loads(unwrap(self.call("Click", label)))

    def set_host(self, present: bool) -> float:
        since = time.time()
        self.call("SetHost", "true" if present else "false")
        return since


def unwrap(reply: str) -> str:
    """The one string of a gdbus call's reply, "('...',)"."""
    value = reply.strip()
    assert value.startswith("('") and value.endswith("',)"), value
    return value[2:-3].encode().decode("unicode_escape").encode("latin-1").decode("utf-8")


def shape(layout: list[dict]) -> list[dict]:
    """The menu as a user sees it: labels, separators and check marks."""
    keys = ("label", "type", "toggle-type")
    return [{key: item[key] for key in keys if key in item} for item in layout]


def marks(layout: list[dict]) -> dict[str, int]:
    return {item["label"]: item["toggle-state"] for item in layout if "toggle-state" in item}


def start_on(desktop, address: str, *args: str, a11y: bool = False):
    desktop.service.get("/__control?" + urllib.parse.urlencode({"start": address}))
    return desktop.launch(*args, a11y=a11y)


def set_title(desktop, title: str) -> None:
    desktop.service.get("/__control?" + urllib.parse.urlencode({"title": title}))


def page_title_events(desktop, title: str, origin: str) -> list[dict]:
    events = desktop.service.state()["features"]["events"]
    return [e for e in events if e["kind"] == "title" and e["title"] == title and
            e["href"].startswith(origin)]


def autostart_file(desktop):
    return desktop.home.config / "autostart" / DESKTOP_FILE


def test_the_icon_shows_its_menu_and_each_item_acts(desktop):
    host = StatusHost(desktop)
    process = start_on(desktop, "/app/titles")
    wid = desktop.main_window()
    item = host.wait("item")
    props = item["properties"]
    assert item["service"].startswith("org.kde.StatusNotifierItem-")
    assert (props["Id"], props["Title"], props["IconName"], props["Status"]) == \
        (APP_ID, "Vellomar", APP_ID, "Active")
    assert props["ToolTip"][2] == "Vellomar"
    assert props["ItemIsMenu"] is False and props["Menu"] == "/MenuBar"
    # The attention image is the icon with its dot, as pixels (a host in a sandbox reads those).
    width, height, pixels = props["AttentionIconPixmap"][0]
    assert width > 0 and len(pixels) == width * height * 4
    assert shape(item["layout"]) == MENU
    assert marks(item["layout"]) == {"Start at Login": 0}
    (desktop.artifacts / "status-icon-menu.json").write_text(json.dumps(item["layout"], indent=1))

    wait_for(lambda: page_title_events(desktop, "Inbox", SERVICE), 20,
             what="the titles page in the main window")
    since = time.time()
    host.click("New Post")
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/compose",
                                since=since, what="New Post from the status icon")
    host.click("Quick Compose")
    desktop.x.window("New post")

    # Closed to hide, the main window comes back from the icon's menu and from a click on it.
    desktop.x.close("Vellomar")
    wait_for(lambda: desktop.x.search("Vellomar") == [], 10, what="the main window to hide")
    host.click("Show Vellomar")
    wid = desktop.main_window()
    wait_for(lambda: desktop.x.active() == wid, 10, what="the main window focused")
    host.call("Activate")
    wait_for(lambda: desktop.x.search("Vellomar") == [], 10, what="a click to hide it")
    host.call("Activate")
    wait_for(lambda: desktop.x.search("Vellomar") == [wid], 10, what="a click to show it")

    host.click("Quit Vellomar")
    assert process.wait(15) == 0
    host.wait("unregistered")
    assert "[vellomar]" not in process.stderr()


def test_the_unread_count_follows_the_service_pages_title(desktop):
    host = StatusHost(desktop)
    start_on(desktop, "/app/titles")
    desktop.main_window()
    host.wait("item")
    wait_for(lambda: page_title_events(desktop, "Inbox", SERVICE), 20,
             what="the titles page in the main window")
    uri = "application://" + DESKTOP_FILE
    steps = [
        ("(3) Inbox", 3, True, "Vellomar: 3 unread", "NeedsAttention"),
        ("(12) Inbox", 12, True, "Vellomar: 12 unread", None),
        ("Inbox", 0, False, "Vellomar", "Active"),
    ]
    for title, count, visible, tooltip, status in steps:
        since = time.time()
        set_title(desktop, title)
        launcher = host.wait("launcher", since=since)
        assert (launcher["uri"], launcher["count"], launcher["visible"]) == (uri, count, visible)
        assert host.wait("tooltip", since=since)["tooltip"] == tooltip
        if status:
            assert host.wait("status", since=since)["status"] == status
    # Each title changed the count once.
    assert [(e["count"], e["visible"]) for e in host.entries("launcher")] == \
        [(3, True), (12, True), (0, False)]

    # Another web site in the window: its "(5)" changes nothing. The service's next title
    # is the later event that proves the other one was seen and passed over.
    set_title(desktop, "(2) Inbox")
    host.wait("launcher", lambda e: e["count"] == 2)
    desktop.service.get("/__control?" + urllib.parse.urlencode(
        {"redirect": "/app/discover", "to": AUTH + "/other/titles"}))
    desktop.x.activate(desktop.main_window())
    desktop.x.key("ctrl+3")
    wait_for(lambda: page_title_events(desktop, "(2) Inbox", AUTH), 20,
             what="the other origin's page")
    set_title(desktop, "(5) Elsewhere")
    wait_for(lambda: page_title_events(desktop, "(5) Elsewhere", AUTH), 20,
             what="the other origin's page to take its title")
    set_title(desktop, "(7) Inbox")
    desktop.x.key("ctrl+bracketleft")
    host.wait("launcher", lambda e: e["count"] == 7)
    assert [e["count"] for e in host.entries("launcher")] == [3, 12, 0, 2, 7]
    host.wait("tooltip", lambda e: e["tooltip"] == "Vellomar: 7 unread")
    assert "Vellomar: 5 unread" not in [e["tooltip"] for e in host.entries("tooltip")]


def test_the_icon_comes_with_a_host_and_goes_with_it(desktop):
    host = StatusHost(desktop, host=False)
    process, _, _ = desktop.start_main()
    # No host: the window is shown as always and no item is registered.
    appeared = host.set_host(True)
    first = host.wait("registered")
    assert first["time"] >= appeared
    host.wait("item")
    left = host.set_host(False)
    gone = host.wait("unregistered")
    assert gone["service"] == first["service"] and gone["time"] >= left
    host.set_host(True)
    again = host.wait("registered", since=gone["time"])
    assert again["service"] != first["service"]
    assert host.wait("item", since=gone["time"])["properties"]["Title"] == "Vellomar"
    assert "[vellomar]" not in process.stderr()


def validate(path) -> None:
    result = harness.run(["desktop-file-validate", str(path)], check=False)
    assert result.returncode == 0 and not result.stdout.strip(), result.stdout + result.stderr


def vellomar_menu_check(desktop, process) -> list[str]:
    """Opens the application menu's "Vellomar" submenu; the states of its Start at Login."""
    trees = harness.a11y_tree(desktop.base_env, process.pid)
    title = harness.find_nodes(trees, "menu", "Vellomar")[0]
    left, top, width, height = title["extents"]
    desktop.x.activate(desktop.main_window())
    desktop.x.click(left + width / 2, top + height / 2)

    def shown():
        items = harness.find_nodes(harness.a11y_tree(desktop.base_env, process.pid),
                                   "check menu item", "Start at Login")
        return items and "showing" in items[0]["states"] and items[0]
    item = wait_for(shown, 15, 0.3, "the Vellomar menu to open")
    desktop.x.key("Escape")
    return item["states"]


def test_start_at_login_from_both_menus(desktop, program):
    host = StatusHost(desktop)
    process, _, _ = desktop.start_main(a11y=True)
    host.wait("item")
    entry = autostart_file(desktop)
    assert not entry.exists()

    # On from the status icon: the entry, with its folder, runs this program hidden.
    host.click("Start at Login")
    wait_for(entry.exists, 10, what="the autostart entry")
    validate(entry)
    text = entry.read_text()
    # The program as it was started: the launcher, which hands a launch to a running instance.
    assert f"\nExec={os.path.abspath(program)} --hidden\n" in text
    assert marks(host.menu()) == {"Start at Login": 1}
    assert "checked" in vellomar_menu_check(desktop, process)

    # Off from the application menu; the icon's menu reads it when it opens.
    assert harness.a11y_do(desktop.base_env, process.pid, "check menu item", "Start at Login")
    wait_for(lambda: not entry.exists(), 10, what="the entry to go")
    assert marks(host.menu()) == {"Start at Login": 0}

    # On from the application menu, then removed by hand: both menus read it as off.
    assert harness.a11y_do(desktop.base_env, process.pid, "check menu item", "Start at Login")
    wait_for(entry.exists, 10, what="the entry again")
    validate(entry)
    entry.unlink()
    assert "checked" not in vellomar_menu_check(desktop, process)
    assert marks(host.menu()) == {"Start at Login": 0}

    # A file of the user's own is neither shown as ours nor touched.
    own = "[Desktop Entry]\nType=Application\nName=Mine\nExec=vellomar-desktop\n"
    entry.write_text(own)
    assert host.click("Start at Login") == host.menu()
    line = f"[vellomar] leaving Start at Login as it is: {entry} was not written by Vellomar"
    wait_for(lambda: line in process.stderr(), 10, what="the diagnostic line")
    assert entry.read_text() == own
    assert marks(host.menu()) == {"Start at Login": 0}


def managed(desktop) -> list[int]:
    """The windows titled Vellomar that the window manager manages, shown or not (GTK's
    client leader window has the title too)."""
    return [wid for wid in desktop.x.search("Vellomar", visible_only=False)
            if "window state" in desktop.x.prop(wid, "WM_STATE")]


def iconified(desktop, wid: int) -> bool:
    return "Iconic" in desktop.x.prop(wid, "WM_STATE")


def test_hidden_start_with_and_without_a_host(desktop):
    host = StatusHost(desktop)
    since = time.time()
    process = desktop.launch("--hidden")
    # The page loads behind the scenes: the service's inbox reports from the unshown window.
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                since=since, what="the hidden window's page")
    host.wait("item")
    assert desktop.x.search("Vellomar") == [] and managed(desktop) == []
    code, _, _ = desktop.second_launch()
    assert code == 0
    desktop.main_window()
    process.stop()

    # Without a host the window waits minimised in the task list instead.
    host.set_host(False)
    since = time.time()
    process = desktop.launch("--hidden")
    desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                since=since, what="the minimised window's page")
    wid = wait_for(lambda: managed(desktop), 10, what="the minimised window")[0]
    wait_for(lambda: iconified(desktop, wid), 10, what="the window to be iconified")
    code, _, _ = desktop.second_launch()
    assert code == 0
    wait_for(lambda: not iconified(desktop, wid) and desktop.x.search("Vellomar") == [wid], 10,
             what="a second launch to show it")
