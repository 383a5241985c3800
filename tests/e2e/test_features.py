"""Web notifications, downloads, and the microphone and camera prompt."""

from __future__ import annotations

import json
import signal
import time
import urllib.parse
from pathlib import Path

import pytest

import harness
from harness import AUTH, BIN_DIR, PYTHON, SERVICE, Process, wait_for

APP_ID = "app.vellomar.desktop"
PROMPT_TITLES = ("Microphone", "Camera", "Camera and microphone")


class NotificationService:
    """The recording stand-in for the desktop's notification service (bin/notifications.py)."""

    def __init__(self, desktop) -> None:
        self.desktop = desktop
        self.log = desktop.artifacts / "notifications.jsonl"
        self.process = Process("notifications", [PYTHON, str(BIN_DIR / "notifications.py"),
                                                 str(self.log)], desktop.env(), desktop.artifacts)
        desktop.processes.append(self.process)
        wait_for(lambda: "ready" in self.process.stdout() or not self.process.alive(), 10,
                 what="the notification stand-in")
        assert self.process.alive(), self.process.stderr()

    def entries(self, event: str | None = None) -> list[dict]:
        if not self.log.exists():
            return []
        items = [json.loads(line) for line in self.log.read_text().splitlines() if line.strip()]
        return [item for item in items if event is None or item["event"] == event]

    def wait_shown(self, summary: str, timeout: float = 20.0) -> dict:
        return wait_for(lambda: next((n for n in self.entries("notify")
                                      if n["summary"] == summary), None),
                        timeout, what=f"the notification {summary!r}")

    def click(self, nid: int) -> None:
        harness.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                     "--object-path", "/org/freedesktop/Notifications",
                     "--method", "app.vellomar.test.Recorder.Click", str(nid)],
                    self.desktop.env())

    def press(self, shown: dict, label: str) -> None:
        """Presses the notification's button with that label (actions are key, label pairs)."""
        pairs = dict(zip(shown["actions"][1::2], shown["actions"][0::2]))
        assert label in pairs, shown["actions"]
        harness.run(["gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications",
                     "--object-path", "/org/freedesktop/Notifications",
                     "--method", "app.vellomar.test.Recorder.Press", str(shown["id"]),
                     pairs[label]], self.desktop.env())


def events(desktop, kind: str | None = None, since: float = 0.0) -> list[dict]:
    items = desktop.service.state()["features"]["events"]
    return [e for e in items if (kind is None or e["kind"] == kind) and e["received"] > since]


def wait_event(desktop, kind: str, timeout: float = 20.0, since: float = 0.0) -> dict:
    return wait_for(lambda: (events(desktop, kind, since) or [None])[0], timeout,
                    what=f"the page's {kind!r} event")


def start_on(desktop, address: str, a11y: bool = False):
    """Starts the program with its main window sent on from the inbox to `address`."""
    desktop.service.get("/__control?" + urllib.parse.urlencode({"start": address}))
    process = desktop.launch(a11y=a11y)
    wid = desktop.main_window()
    return process, wid


def prompt_windows(desktop) -> list[int]:
    return [wid for title in PROMPT_TITLES for wid in desktop.x.search(title)]


def test_service_notifications_show_and_a_click_raises_the_window_for_the_page(desktop):
    service = NotificationService(desktop)
    _, wid = start_on(desktop, "/app/notify?" + urllib.parse.urlencode(
        {"title": "Hello from Vellomar", "body": "Your post went out.",
         "frame": AUTH + "/other/framed"}))
    assert wait_event(desktop, "load")["permission"] == "granted"
    assert wait_event(desktop, "queried")["state"] == "granted"
    # Another origin's frame inside the service's page may not notify, and can tell.
    framed = wait_event(desktop, "framed")
    assert (framed["port_role"], framed["permission"]) == ("other", "denied")
    shown = service.wait_shown("Hello from Vellomar")
    (desktop.artifacts / "notification-recorded.json").write_text(json.dumps(shown, indent=2))
    assert shown["body"] == "Your post went out."
    assert shown["hints"].get("desktop-entry") == APP_ID
    assert shown["hints"].get("image-path") == APP_ID
    assert "default" in shown["actions"]
    wait_event(desktop, "show")

    # Another application's window in front; the click brings ours back and reaches the page.
    desktop.client(title="Other client")
    other = desktop.x.window("Other client")
    desktop.x.activate(other)
    wait_for(lambda: desktop.x.active() == other, 10, what="the other client in front")
    since = time.time()
    service.click(shown["id"])
    click = wait_event(desktop, "click", since=since)
    assert click["href"].startswith(SERVICE + "/app/notify")
    wait_for(lambda: desktop.x.active() == wid, 10, what="the main window in front")


def test_a_notification_the_page_closes_is_withdrawn(desktop):
    service = NotificationService(desktop)
    start_on(desktop, "/app/notify?title=Short-lived&close=1")
    shown = service.wait_shown("Short-lived")
    wait_event(desktop, "closed-by-page")
    wait_for(lambda: [c for c in service.entries("close") if c["id"] == shown["id"]], 10,
             what="the notification to be withdrawn")


def test_another_origin_is_refused_notifications_and_media_without_a_prompt(desktop):
    service = NotificationService(desktop)
    start_on(desktop, AUTH + "/other/ask")
    assert wait_event(desktop, "load")["permission"] == "denied"
    asked = wait_event(desktop, "asked")
    assert asked["port_role"] == "other"
    assert (asked["answer"], asked["permission"]) == ("denied", "denied")
    assert wait_event(desktop, "queried")["state"] == "denied"
    assert wait_event(desktop, "media")["result"] == "NotAllowedError"
    assert prompt_windows(desktop) == []
    assert service.entries() == []


MEDIA_CASES = [
    # address, prompt title, its question, button, the page's result, what the file keeps
    pytest.param("/app/media?audio=1", "Microphone", "Allow Vellomar to use your microphone?",
                 "Allow", {"result": "ok", "tracks": ["audio"]}, {"microphone": "allow"},
                 id="microphone-allowed"),
    pytest.param("/app/media?video=1", "Camera", "Allow Vellomar to use your camera?",
                 "Don't Allow", {"result": "NotAllowedError"}, {"camera": "deny"},
                 id="camera-refused"),
]


@pytest.mark.parametrize("address,title,question,button,outcome,stored", MEDIA_CASES)
def test_the_media_prompt_asks_the_service_once_and_its_answer_survives_a_restart(
        desktop, address, title, question, button, outcome, stored):
    process, wid = start_on(desktop, address, a11y=True)
    prompt = desktop.x.window(title)
    desktop.screenshot("media-prompt")
    tree = harness.a11y_tree(desktop.base_env, process.pid)
    assert harness.find_nodes(tree, name=question), "the prompt's question"
    assert harness.a11y_do(desktop.base_env, process.pid, "push button", button)
    media = wait_event(desktop, "media")
    assert {key: media.get(key) for key in outcome} == outcome, media
    wait_for(lambda: not desktop.x.viewable(prompt), 10, what="the prompt to close")
    settings = desktop.home.config / APP_ID / "settings.json"
    assert json.loads(settings.read_text())["media"] == stored

    process.send_signal(signal.SIGTERM)
    assert process.wait(15) is not None
    since = time.time()
    start_on(desktop, address)
    media = wait_event(desktop, "media", since=since)
    assert {key: media.get(key) for key in outcome} == outcome, media
    assert prompt_windows(desktop) == []


def test_the_service_is_refused_screen_capture_without_a_prompt(desktop):
    _, wid = start_on(desktop, "/app/media?display=1")
    wait_event(desktop, "load")
    desktop.x.activate(wid)
    wait_for(lambda: desktop.x.active() == wid, 10, what="the main window in front")
    # Screen capture needs a gesture: the page asks on a key press.
    desktop.x.key("space")
    assert wait_event(desktop, "media")["result"] == "NotAllowedError"
    assert prompt_windows(desktop) == []


def downloads_folder(desktop) -> Path:
    folder = desktop.home.home / "Downloads"
    (desktop.home.config / "user-dirs.dirs").write_text('XDG_DOWNLOAD_DIR="$HOME/Downloads"\n')
    return folder


def test_downloads_are_saved_cleaned_never_overwritten_and_announced(desktop):
    service = NotificationService(desktop)
    folder = downloads_folder(desktop)
    process, _ = start_on(desktop, "/app/downloads?" + urllib.parse.urlencode(
        {"get": "report,report,climb,cut,broken,blob", "follow": "letter"}))
    wanted = ["report.pdf", "report (1).pdf", "evil.desktop", "notes.txt", "letter.txt"]
    for name in wanted:
        service.wait_shown("Downloaded " + name, timeout=30)
    # One line for each failure, naming the file and the address without its query.
    failures = {
        "cut.bin": f"[vellomar] download of cut.bin from {SERVICE}/files/cut?token=[hidden] "
                   "failed: the server ended the transfer after 6000 of 100000 bytes",
        "broken.bin": f"[vellomar] download of broken.bin from {SERVICE}/files/broken?token="
                      "[hidden] failed: ",
    }
    for name, expected in failures.items():
        lines = wait_for(lambda: [line for line in process.stderr().splitlines()
                                  if f"download of {name}" in line], 20,
                         what=f"the line of the failed {name}")
        assert len(lines) == 1 and lines[0].startswith(expected), lines
    assert "SECRET" not in process.stderr()
    assert sorted(p.name for p in folder.iterdir()) == sorted(wanted)
    assert (folder / "report.pdf").read_bytes().startswith(b"%PDF-1.4 report")
    assert (folder / "notes.txt").read_text() == "made by the page\n"
    # The attachment the page navigated to was saved, and the page stayed.
    assert (folder / "letter.txt").read_text().startswith("Dear user,")
    assert len(events(desktop, "load")) == 1
    # Nothing climbed out of the folder.
    assert not (desktop.home.home / ".config").exists()

    shown = service.wait_shown("Downloaded report.pdf")
    service.click(shown["id"])
    wait_for(lambda: desktop.home.browser_launches(), 10, what="the folder to be opened")
    # The notification's button says what it does, and does what the click does.
    service.press(service.wait_shown("Downloaded report (1).pdf"), "Open Folder")
    wait_for(lambda: len(desktop.home.browser_launches()) == 2, 10,
             what="the folder to be opened by the button")
    # The opener hands the handler the folder as a path or a file address.
    opened = [Path(urllib.parse.unquote(uri.removeprefix("file://")))
              for uri in desktop.home.browser_launches()]
    assert opened == [folder, folder]


def test_a_running_download_uses_a_temporary_name_beside_the_file(desktop):
    service = NotificationService(desktop)
    folder = downloads_folder(desktop)
    start_on(desktop, "/app/downloads?get=slow")
    wait_for(lambda: folder.is_dir() and (folder / "slow.bin.wkdownload").exists(), 20,
             what="the running download's temporary file")
    assert not (folder / "slow.bin").exists() or (folder / "slow.bin").stat().st_size == 0
    desktop.service.get("/__control?release=1")
    service.wait_shown("Downloaded slow.bin")
    assert sorted(p.name for p in folder.iterdir()) == ["slow.bin"]
    assert (folder / "slow.bin").stat().st_size == 8000
