"""What hostile pages and odd servers get: downloads complete or not kept, failures shown,
the permission rules in every frame, and addresses redacted in the log."""

from __future__ import annotations

import contextlib
import json
import subprocess
import time
import urllib.parse
from pathlib import Path

import pytest

from harness import AUTH, SERVICE, wait_for
from test_features import (APP_ID, NotificationService, downloads_folder, events, prompt_windows,
                           start_on, wait_event)


def failure_lines(process, name: str) -> list[str]:
    return [line for line in process.stderr().splitlines() if f"download of {name}" in line]


def test_a_download_is_kept_only_when_complete(desktop):
    service = NotificationService(desktop)
    folder = downloads_folder(desktop)
    process, _ = start_on(desktop, "/app/downloads?get=table,chunked-cut")
    # A complete gzip answer: the announced length is the encoded body's, the file the
    # decoded 30 bytes.
    service.wait_shown("Downloaded table.csv", timeout=30)
    assert (folder / "table.csv").read_bytes() == b"id,name\n1,ada\n2,grace\n3,linus\n"
    # A chunked answer cut inside a chunk, before its terminator.
    failed = service.wait_shown("Couldn't download chunked.bin", timeout=30)
    assert failed["body"] == "the server broke off the transfer"
    lines = wait_for(lambda: failure_lines(process, "chunked.bin"), 10, what="the failure line")
    assert len(lines) == 1 and lines[0].startswith(
        f"[vellomar] download of chunked.bin from {SERVICE}/files/chunked-cut?token=[hidden] "
        "failed: "), lines
    assert sorted(p.name for p in folder.iterdir()) == ["table.csv"]
    assert not [n for n in service.entries("notify") if n["summary"] == "Downloaded chunked.bin"]


@pytest.mark.xfail(strict=True, reason="the engine reports a chunked answer cut at a chunk "
                   "boundary as finished, and tells nothing that tells it apart")
def test_a_chunked_download_cut_between_chunks_is_not_kept(desktop):
    service = NotificationService(desktop)
    folder = downloads_folder(desktop)
    start_on(desktop, "/app/downloads?get=chunked-boundary")
    wait_for(lambda: [n for n in service.entries("notify")
                      if n["summary"] in ("Downloaded x.bin", "Couldn't download x.bin")], 30,
             what="the end of the download")
    assert not (folder / "x.bin").exists()


@contextlib.contextmanager
def small_file_system(folder, options: str):
    """A tmpfs of its own on `folder` (skips the test where mounting is not allowed)."""
    folder.mkdir(parents=True, exist_ok=True)
    mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(folder)],
                             capture_output=True, text=True)
    if mounted.returncode != 0:
        pytest.skip("cannot mount a file system here: " + mounted.stderr.strip())
    try:
        yield folder
    finally:
        subprocess.run(["umount", "-l", str(folder)], check=False)


FOLDER_CASES = [
    # how the folder is set up, the download, what the notification says
    pytest.param("read-only", "report", "report.pdf", "the Downloads folder is read-only",
                 id="read-only"),
    pytest.param("full", "big", "big.bin", "the Downloads folder is full", id="full"),
    pytest.param("cannot be made", "report", "report.pdf",
                 "the Downloads folder is missing and cannot be made", id="missing"),
]


@pytest.mark.parametrize("state,get,name,reason", FOLDER_CASES)
def test_a_download_the_folder_cannot_take_is_shown_to_the_user(desktop, state, get, name,
                                                                 reason):
    service = NotificationService(desktop)
    folder = downloads_folder(desktop)
    with contextlib.ExitStack() as stack:
        if state == "read-only":
            stack.enter_context(small_file_system(folder, "ro,size=64k"))
        elif state == "full":
            stack.enter_context(small_file_system(folder, "size=64k"))
        else:
            # Its parent is a file: the folder can never be made.
            (desktop.home.home / "Downloads").write_text("not a folder")
            (desktop.home.config / "user-dirs.dirs").write_text(
                'XDG_DOWNLOAD_DIR="$HOME/Downloads/Mine"\n')
        process, _ = start_on(desktop, f"/app/downloads?get={get}")
        shown = service.wait_shown(f"Couldn't download {name}", timeout=30)
        assert shown["body"] == reason
        assert shown["hints"].get("desktop-entry") == APP_ID
        assert len(failure_lines(process, name)) == 1, process.stderr()
        if state != "cannot be made":
            assert list(folder.iterdir()) == []


def rules_of(desktop, where: str) -> dict:
    found = wait_for(lambda: next((e for e in events(desktop, "rules") if e["where"] == where),
                                  None), 30, what=f"the rules the {where} frame sees")
    return {key: found.get(key) for key in
            ("permission", "promise", "callback", "notifications", "microphone", "camera",
             "microphone_use")}


def granted(microphone: str) -> dict:
    return {"permission": "granted", "promise": "granted", "callback": "granted",
            "notifications": "granted", "microphone": microphone, "camera": "prompt",
            "microphone_use": "ok"}


DENIED = {"permission": "denied", "promise": "denied", "callback": "denied",
          "notifications": "denied", "microphone": "denied", "camera": "denied",
          "microphone_use": "NotAllowedError"}


def test_the_service_frames_may_ask_and_other_origins_are_refused_in_every_frame(desktop):
    # The microphone was allowed before: other origins must not get it silently.
    settings = desktop.home.config / APP_ID / "settings.json"
    settings.parent.mkdir(parents=True, exist_ok=True)
    settings.write_text(json.dumps({"media": {"microphone": "allow"}}))
    NotificationService(desktop)
    start_on(desktop, "/app/rules?" + urllib.parse.urlencode(
        {"same": "/app/rules?where=same", "other": AUTH + "/other/rules?where=other"}))
    assert rules_of(desktop, "top") == granted("granted")
    assert rules_of(desktop, "same") == granted("granted")
    assert rules_of(desktop, "other") == DENIED
    assert prompt_windows(desktop) == []


def test_another_origins_page_reads_every_permission_as_denied(desktop):
    NotificationService(desktop)
    start_on(desktop, AUTH + "/other/rules?" + urllib.parse.urlencode(
        {"other": SERVICE + "/app/rules?where=service-inside"}))
    assert rules_of(desktop, "top") == DENIED
    # The service's page inside another origin's page is not the service's top frame.
    assert rules_of(desktop, "service-inside") == DENIED
    assert prompt_windows(desktop) == []


def test_open_in_browser_without_a_handler_logs_the_address_redacted(desktop):
    # No handler for web addresses at all: the recorder takes none, and the system's own
    # handlers are taken off the types.
    web = ("x-scheme-handler/http", "x-scheme-handler/https")
    system = sorted(entry.name for entry in Path("/usr/share/applications").glob("*.desktop")
                    if any(kind in entry.read_text(errors="replace") for kind in web))
    removed = "".join(f"{kind}={';'.join(system)};\n" for kind in web)
    (desktop.home.config / "mimeapps.list").write_text(
        "[Default Applications]\n[Removed Associations]\n" + removed)
    recorder = desktop.home.data / "applications" / "recorder.desktop"
    recorder.write_text(recorder.read_text().replace("x-scheme-handler/http;", "")
                        .replace("x-scheme-handler/https;", ""))
    link = "vellomar://auth?token_hash=SECRET-TOKEN&state=SECRET-STATE"
    process, wid = start_on(desktop, "/app/notify?" + urllib.parse.urlencode({"link": link}))
    wait_event(desktop, "load")
    desktop.x.activate(wid)
    wait_for(lambda: desktop.x.active() == wid, 10, what="the main window in front")
    desktop.x.key("ctrl+shift+o")
    line = f"[vellomar] could not open {SERVICE}/app/notify?link=[hidden]: "
    wait_for(lambda: line in process.stderr(), 10, what="the could-not-open line")
    assert "SECRET" not in process.stderr()
    assert desktop.home.browser_launches() == []


def test_a_burst_of_notifications_reaches_the_desktop_at_a_pace_and_is_summed_up(desktop):
    service = NotificationService(desktop)
    start_on(desktop, "/app/burst?burst=200")
    wait_event(desktop, "burst-done")
    summary = service.wait_shown("195 more notifications from Vellomar")
    shown = [n["summary"] for n in service.entries("notify")]
    assert shown == [f"Burst {i}" for i in range(5)] + [summary["summary"]]


def test_notifications_the_page_replaces_or_closes_are_not_added(desktop):
    service = NotificationService(desktop)
    start_on(desktop, "/app/burst?burst=3&every=300&tag=draft&title=Draft&close=1")
    wait_event(desktop, "closed-by-page")
    # One notification on the desktop at a time, replaced twice (the engine closes the one
    # with the same tag first), then withdrawn.
    wait_for(lambda: len(service.entries("close")) == 3, 10, what="the last one withdrawn")
    open_ids: set[int] = set()
    most = 0
    for entry in service.entries():
        if entry["event"] == "notify":
            open_ids.add(entry["id"])
        elif entry["event"] == "close":
            open_ids.discard(entry["id"])
        most = max(most, len(open_ids))
    assert most == 1 and open_ids == set()
    assert [n["summary"] for n in service.entries("notify")] == ["Draft 0", "Draft 1", "Draft 2"]


def printed_since(desktop, since: float) -> int:
    return len(events(desktop, "printed", since))


@pytest.mark.parametrize("where", ["dialog", "window"])
def test_a_page_printing_in_a_loop_cannot_keep_the_dialog_up_nor_block_quitting(desktop, where):
    process, wid = start_on(desktop, "/app/print-loop?every=200")
    x = desktop.x
    dialog = x.window("Print")
    x.activate(dialog)
    # The dialog closes after the key, and the program's quiet starts then: the gap is measured
    # from the key, since the moment the poll below sees the dialog gone may come later.
    escaped = time.time()
    x.key("Escape")
    wait_for(lambda: x.search("Print") == [], 10, what="the print dialog to close")
    closed = time.time()
    # The page goes on asking; for 2 s after the user closed the dialog it is not heard.
    wait_for(lambda: printed_since(desktop, closed) >= 3, 10, what="three more window.print()")
    assert x.search("Print") == []
    dialog = x.window("Print")
    assert time.time() - escaped >= 2.0
    x.activate(dialog if where == "dialog" else wid)
    wait_for(lambda: x.active() == (dialog if where == "dialog" else wid), 10,
             what=f"the {where} in front")
    x.key("ctrl+q")
    assert process.wait(15) == 0, process.stderr()[-2000:]


def test_hiding_the_window_closes_its_print_dialog(desktop):
    process, wid = start_on(desktop, "/app/print-loop")
    x = desktop.x
    x.window("Print")
    x.close("Vellomar")
    wait_for(lambda: x.search("Print") == [] and x.search("Vellomar") == [], 10,
             what="the window and its dialog to go")
    code, _, _ = desktop.second_launch()
    assert code == 0
    wait_for(lambda: x.search("Vellomar"), 10, what="the window back")
    assert x.search("Print") == []
    assert process.alive()


def test_another_origins_page_gets_no_print_dialog(desktop):
    start_on(desktop, AUTH + "/other/print-loop?every=200")
    wait_for(lambda: printed_since(desktop, 0) >= 5, 10, what="five window.print()")
    assert desktop.x.search("Print") == []


def test_escape_in_the_find_bar_gives_the_page_its_field_and_caret_back(desktop, running):
    from test_menu import type_in_field

    _, wid, report = running
    x = desktop.x
    report = type_in_field(desktop, wid, "main", report, "aa")
    x.key("ctrl+f")
    x.type("abc")
    x.key("Escape")
    x.type("zz")
    desktop.service.wait_window("main", lambda r: r["load_id"] == report["load_id"] and
                                r["field"] == "aazz" and r["active"] == "field",
                                what="the keys after Escape in the text field")


def test_window_print_waits_for_the_dialog_and_prints_the_print_layout(desktop):
    start_on(desktop, "/app/print-layout")
    x = desktop.x
    dialog = x.window("Print")
    desktop.screenshot("print-layout-dialog")
    # The page is held in window.print() while the dialog is up.
    assert events(desktop, "printed") == []
    x.activate(dialog)
    wait_for(lambda: x.active() == dialog, 10, what="the dialog in front")
    # The printer list has the focus: choose its one printer, "Print to File", and print.
    x.key("Down")
    x.key("Return")
    # The page went on only once the engine had printed it.
    wait_event(desktop, "printed")
    output = desktop.home.home / "output.pdf"
    assert output.stat().st_size > 0
    info = subprocess.run(["pdfinfo", str(output)], capture_output=True, text=True, check=True)
    pages = [line.split()[-1] for line in info.stdout.splitlines() if line.startswith("Pages:")]
    (desktop.artifacts / "pdfinfo.txt").write_text(info.stdout)
    assert pages == ["3"], info.stdout
    text = subprocess.run(["pdftotext", str(output), "-"], capture_output=True, text=True,
                          check=True).stdout
    assert [line for line in text.split() if line] == [
        "Printed", "sheet", "one", "Printed", "sheet", "two", "Printed", "sheet", "three"], text
