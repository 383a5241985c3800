"""Faults of a long day: web content that dies, a service that stops, resets or stalls, a
network process that dies. Each test is bounded; the times recoveries took are written to
artifacts/e2e/recoveries.txt for the record (they are not asserted)."""

from __future__ import annotations

import os
import signal
import subprocess
import time

import pytest

from harness import (ARTIFACTS, BIN_DIR, PYTHON, SERVICE, Process, SessionBus, page_point,
                     wait_for)

OFFLINE = "You are offline."
STOPPED = "This page stopped."


def record_time(what: str, seconds: float) -> None:
    ARTIFACTS.mkdir(parents=True, exist_ok=True)
    with open(ARTIFACTS / "recoveries.txt", "a") as out:
        out.write(f"{what}: {seconds:.2f} s\n")


def engine_processes(process, name: str) -> list[int]:
    """The engine's helper processes of that kind in the program's session."""
    result = subprocess.run(["ps", "-o", "pid=,comm=", "-g", str(process.pid)],
                            capture_output=True, text=True, check=False)
    pids = []
    for line in result.stdout.splitlines():
        parts = line.split(None, 1)
        if len(parts) == 2 and parts[1].strip().startswith(name):
            pids.append(int(parts[0]))
    return pids


def web_processes(process) -> list[int]:
    return engine_processes(process, "WebKitWebProces")


def kill(pids: list[int]) -> None:
    assert pids, "no process to kill"
    for pid in pids:
        try:
            os.kill(pid, signal.SIGKILL)
        except ProcessLookupError:
            pass


def click(desktop, wid, report, element):
    desktop.x.activate(wid)
    desktop.x.click(*page_point(desktop.x, wid, report, element))


def page_back(desktop, key, href, old_report, since, timeout=15.0):
    """Waits for a new load of `href` in the window; returns its report."""
    return desktop.service.wait_window(
        key, lambda r: r["href"] == href and r["load_id"] != old_report["load_id"],
        timeout=timeout, since=since, what=f"the {key} window back on {href}")


def loads(desktop, path: str, since: float) -> int:
    return len([r for r in desktop.service.requests(path) if r["time"] > since])


def go_to_settings(desktop, wid, report) -> dict:
    since = time.time()
    click(desktop, wid, report, "settings")
    return desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                                       since=since, what="the main window on /app/settings")


def test_killed_web_content_comes_back_and_a_crash_loop_stops(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    settings = go_to_settings(desktop, wid, report)
    href = SERVICE + "/app/settings"

    # Two deaths: each time the page the window showed is back, loaded once.
    for round in (1, 2):
        since = time.time()
        kill(web_processes(process))
        settings = page_back(desktop, "main", href, settings, since)
        record_time(f"main window, web content killed ({round})", settings["received"] - since)
        assert loads(desktop, "/app/settings", since) == 1

    # The third within a minute ends on the stopped card, which waits for the user.
    third = time.time()
    kill(web_processes(process))
    card = desktop.wait_card(process, STOPPED)
    assert card["paragraphs"] == [
        "Something went wrong while showing your desk. Vellomar can load it again."]
    assert card["links"] == ["Try again"]
    desktop.wait_card_drawn(wid)
    desktop.screenshot("stopped-card", wid)
    assert loads(desktop, "/app/settings", third) == 0
    since = time.time()
    desktop.press_card_action(wid, card)
    page_back(desktop, "main", href, settings, since)
    assert process.stderr().count(
        "[vellomar] the web content of window 'main' stopped: it crashed\n") == 3
    assert process.alive()


def test_killed_compose_content_keeps_its_window_and_a_crash_loop_stops(desktop):
    process, main_wid, _ = desktop.start_main(a11y=True)
    before = set(web_processes(process))
    since = time.time()
    desktop.x.key("ctrl+alt+p")
    compose_wid = desktop.x.window("New post")
    compose = desktop.service.wait_window("compose", since=since,
                                          what="the compose window on its page")
    assert compose["href"] == SERVICE + "/app/compose"
    mine = [pid for pid in web_processes(process) if pid not in before]

    since = time.time()
    kill(mine)
    back = page_back(desktop, "compose", SERVICE + "/app/compose", compose, since)
    record_time("compose window, web content killed", back["received"] - since)
    assert desktop.x.search("New post") == [compose_wid]
    # The main window's page was not touched.
    assert desktop.service.window("main")["href"] == SERVICE + "/app/inbox"
    assert loads(desktop, "/app/inbox", since) == 0

    # Two more deaths within the minute: the stopped card, whose action loads the page again.
    since = time.time()
    kill([pid for pid in web_processes(process) if pid not in before])
    back = page_back(desktop, "compose", SERVICE + "/app/compose", back, since)
    kill([pid for pid in web_processes(process) if pid not in before])
    card = desktop.wait_card(process, STOPPED, title="New post")
    assert card["links"] == ["Try again"]
    desktop.wait_card_drawn(compose_wid)
    desktop.screenshot("stopped-card-compose", compose_wid)
    since = time.time()
    desktop.press_card_action(compose_wid, card)
    page_back(desktop, "compose", SERVICE + "/app/compose", back, since)
    assert desktop.x.search("New post") == [compose_wid]
    assert process.alive()


def test_reload_on_the_offline_card_after_a_page_was_cut_short(desktop, running):
    process, wid, report = running
    service = desktop.service
    service.get("/__control?fault=reset&path=/app/settings&times=1")
    service.get("/__control?fault=drop&path=/robots.txt")
    since = time.time()
    click(desktop, wid, report, "settings")
    # The card probes at once and after 2 s; its next probe would come 4 s later.
    probes = wait_for(lambda: (lambda found: found if len(found) >= 2 else None)(
        [r for r in service.requests("/robots.txt") if r["time"] > since]), 20,
        what="two probes of the offline card")
    service.get("/__control?fault=none&path=*")
    pressed = time.time()
    desktop.x.activate(wid)
    desktop.x.key("ctrl+r")
    back = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                               since=pressed, timeout=20, what="the main window on /app/settings")
    record_time("Ctrl+R on the offline card: the page back", back["received"] - pressed)
    first_probe_after = min(r["time"] for r in service.requests("/robots.txt")
                            if r["time"] > pressed)
    assert first_probe_after < probes[1]["time"] + 4.0 - 0.5, "Ctrl+R sent no request"
    assert process.alive()


def test_reload_where_the_web_content_died(desktop, running):
    process, wid, report = running
    since = time.time()
    kill(web_processes(process))
    desktop.x.activate(wid)
    desktop.x.key("ctrl+r")
    page_back(desktop, "main", SERVICE + "/app/inbox", report, since)
    assert loads(desktop, "/app/inbox", since) >= 1
    assert process.alive()


def test_service_stopped_then_a_navigation_shows_the_card_that_returns(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    service = desktop.service
    service.stop()
    click(desktop, wid, report, "settings")
    desktop.wait_card(process, OFFLINE)
    desktop.wait_card_drawn(wid)
    # The service comes back while the machine stayed online: found without a click.
    since = time.time()
    service.start()
    back = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                               since=since, timeout=40,
                               what="the main window back on the address that failed")
    record_time("service stopped, then started: the failed address back",
                back["received"] - since)
    probes = service.requests("/robots.txt")
    assert len(probes) == 1, "the card probes once a pause, never in a burst"


@pytest.mark.parametrize("mode", ["reset", "stall"])
def test_a_page_cut_short_or_never_answered_comes_back(desktop, running, mode):
    process, wid, report = running
    service = desktop.service
    service.get(f"/__control?fault={mode}&path=/app/settings&times=1")
    since = time.time()
    click(desktop, wid, report, "settings")
    wait_for(lambda: loads(desktop, "/app/settings", since) == 1, 10, what="the faulty request")
    if mode == "stall":
        # While the answer hangs the program works: a menu command answers.
        desktop.x.key("ctrl+alt+p")
        desktop.x.window("New post")
        desktop.x.key("ctrl+alt+p")
        time.sleep(1.0)  # the answer keeps hanging a while longer: a stimulus, not a wait
        service.get("/__control?fault=none&path=*")
    released = time.time()
    back = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                               since=since, timeout=20, what="the main window on /app/settings")
    record_time(f"page {mode}: the address back", back["received"] - released)
    assert loads(desktop, "/app/settings", since) == 2
    # The loader's probe came between the two loads.
    paths = [r["path"] for r in service.requests() if r["time"] > since and
             r["path"] in ("/app/settings", "/robots.txt")]
    assert paths[0] == "/app/settings" and paths[-1] == "/app/settings" and \
        "/robots.txt" in paths[1:-1], paths
    assert process.alive()


def test_killed_network_process_and_the_next_navigation(desktop, running):
    process, wid, report = running
    kill(engine_processes(process, "WebKitNetworkPr"))
    since = time.time()
    settings = go_to_settings(desktop, wid, report)
    record_time("network process killed: next navigation", settings["received"] - since)
    assert process.alive()


def test_a_stalled_service_leaves_the_program_working(desktop):
    service = desktop.service
    service.get("/__control?fault=stall&path=/robots.txt")
    process = desktop.launch()
    wid = desktop.main_window()
    wait_for(lambda: service.requests("/robots.txt"), 15, what="the probe")
    x = desktop.x
    # The shortcut, the close button and a second launch all work while the probe hangs.
    x.key("ctrl+alt+p")
    x.window("New post")
    x.close("Vellomar")
    wait_for(lambda: not x.viewable(wid), 10, what="the main window to hide")
    code, _, stderr = desktop.second_launch()
    assert code == 0, stderr
    wait_for(lambda: x.viewable(wid), 10, what="the main window to show again")
    # A menu command: Go to settings leaves the loader.
    x.activate(wid)
    since = time.time()
    x.key("ctrl+comma")
    service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings", since=since,
                        what="the main window on /app/settings")
    service.get("/__control?fault=none&path=*")
    desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE + "/app/compose",
                                what="the compose window to move on once the probe ends")
    assert process.alive()


# Sign-in links opened more than once, and sign-ins no click started -----------------------

def signed_in_and_staying(desktop, since: float) -> dict:
    """The main window signed in on the inbox, and still that page a while later."""
    report = desktop.service.wait_window(
        "main", lambda r: r["signed_in"] and r["href"] == SERVICE + "/app/inbox", since=since,
        what="the main window on /app/inbox signed in")
    # A quiet period: the launches have handed their links over and ended, and the running
    # program acts on them after that, so no event of ours comes after a duplicate's effect.
    # Whatever a late duplicate would do, it has done by now; the page still reports.
    time.sleep(2.0)
    settled = time.time()
    desktop.service.wait_window("main", lambda r: r["load_id"] == report["load_id"],
                                since=settled, timeout=5, what="the signed-in page to stay")
    return report


def start_handoff_and_link(desktop):
    from test_signin import handoff_link, start_handoff

    process, wid, report = desktop.start_main()
    state = start_handoff(desktop, wid, report)
    link, token = handoff_link(desktop, state)
    return process, link, token


@pytest.mark.parametrize("gap_ms", [0, 50, 500, 1500])
def test_a_sign_in_link_opened_twice_signs_in_once(desktop, gap_ms):
    process, link, token = start_handoff_and_link(desktop)
    since = time.time()
    first = desktop.launch(link)
    time.sleep(gap_ms / 1000)
    second = desktop.launch(link)
    for launch in (first, second):
        assert launch.wait(15) == 0, launch.stderr()
    signed_in_and_staying(desktop, since)
    assert [r["query"] for r in desktop.service.requests("/desktop/verify")] == \
        ["token_hash=" + token]
    assert desktop.service.state()["verified"] == [token]
    assert process.alive()


def test_a_sign_in_link_opened_thirty_times_at_once_signs_in_once(desktop):
    process, link, token = start_handoff_and_link(desktop)
    since = time.time()
    launches = [desktop.launch(link) for _ in range(30)]
    codes = [launch.wait(30) for launch in launches]
    assert codes == [0] * 30, [launch.stderr() for launch in launches if launch.returncode()]
    signed_in_and_staying(desktop, since)
    assert len(desktop.service.requests("/desktop/verify")) == 1
    assert desktop.service.state()["verified"] == [token]
    assert process.alive()


def test_scripted_sign_ins_open_the_browser_once_in_ten_seconds(desktop, running):
    process, main_wid, _ = running
    service = desktop.service
    # The compose window's page starts a sign-in by script five times in four seconds.
    service.get("/__control?sign_in_loop=/app/compose&times=5&gap_ms=1000")
    desktop.x.key("ctrl+alt+p")
    desktop.x.window("New post")
    refused = "[vellomar] refused to start a sign-in: not started by the user, and one " \
        "started less than 10 s ago\n"
    # Each refusal is written where a launch would have been made, so once the fourth (of the
    # last attempt) is there, no attempt can launch the browser any more.
    wait_for(lambda: process.stderr().count(refused) == 4, 15, what="four refused sign-ins")
    launches = wait_for(lambda: desktop.home.browser_launches(), 10, what="the one handoff")
    assert len(launches) == 1 and "/desktop/handoff?state=" in launches[0], launches
    assert process.stderr().count(refused) == 4
    assert process.alive()


# Never a blank window ------------------------------------------------------------------------

def test_a_first_page_redirected_to_a_refused_scheme_shows_the_card(desktop):
    service = desktop.service
    service.get("/__control?redirect=/app/inbox&to=ftp://127.0.0.1/inbox")
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    desktop.wait_card(process, OFFLINE)
    desktop.wait_card_drawn(wid)
    desktop.screenshot("refused-first-page", wid)
    assert desktop.home.browser_launches() == []
    # The redirect goes away: the card moves on by itself, one probe at a time.
    service.get("/__control?redirect=/app/inbox")
    since = time.time()
    back = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                               since=since, timeout=40, what="the main window on /app/inbox")
    record_time("first page refused, then served: the page back", back["received"] - since)
    assert process.alive()


# The network coming back and the machine waking up --------------------------------------------

@pytest.fixture
def system_services(desktop):
    """A private system bus with a network manager and logind the test drives; the program's
    later launches use it, with GIO's network monitor reading that network manager."""
    bus = SessionBus(desktop.base_env)
    services = Process("system-services", [PYTHON, str(BIN_DIR / "system_services.py"),
                                           bus.address],
                       desktop.base_env, desktop.artifacts, stdin=subprocess.PIPE)
    wait_for(lambda: "ready" in services.stdout() or not services.alive(), 10,
             what="the system services")
    assert services.alive(), services.stderr()
    desktop.extra_env = {"DBUS_SYSTEM_BUS_ADDRESS": bus.address,
                         "GIO_USE_NETWORK_MONITOR": "networkmanager"}

    def send(command: str) -> None:
        done = services.stdout().count("ok")
        services.popen.stdin.write((command + "\n").encode())
        services.popen.stdin.flush()
        wait_for(lambda: services.stdout().count("ok") > done, 10, what=command)

    yield send
    services.popen.stdin.close()
    services.stop()
    bus.close()


@pytest.mark.parametrize("event, command", [("network back", "connectivity 4"),
                                            ("wake-up", "resume")])
def test_the_offline_card_retries_at_once_when_the_network_returns_or_the_machine_wakes(
        desktop, system_services, event, command):
    process, wid, report = desktop.start_main()
    service = desktop.service
    service.get("/__control?fault=drop&path=/robots.txt")
    service.get("/__control?fault=drop&path=/app/settings&times=1")
    since = time.time()
    click(desktop, wid, report, "settings")
    # The card probes at once, then after pauses of 2 and 4 s; the next would come 8 s later.
    probes = wait_for(lambda: (lambda found: found if len(found) >= 3 else None)(
        [r for r in service.requests("/robots.txt") if r["time"] > since]), 20,
        what="three probes of the offline card")
    third = probes[2]["time"]
    service.get("/__control?fault=none&path=*")
    signalled = time.time()
    system_services(command)
    back = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings",
                               since=signalled, timeout=20,
                               what="the main window back on /app/settings")
    record_time(f"{event}: the offline card's retry", back["received"] - signalled)
    first_probe_after = min(r["time"] for r in service.requests("/robots.txt")
                            if r["time"] > signalled)
    assert first_probe_after < third + 8.0 - 1.0, \
        "the card waited for its own pause instead of retrying at once"
    assert process.alive()


def test_a_sign_in_link_that_cannot_be_handed_over_is_logged_with_its_values_hidden(desktop,
                                                                                  running):
    from test_signin import open_links_page

    process, wid, report = running
    page = open_links_page(desktop, wid, report)
    click(desktop, wid, page, "app-link")
    line = "[vellomar] could not open vellomar://auth?token_hash=[hidden]&state=[hidden]: "
    wait_for(lambda: line in process.stderr(), 10, what="the could-not-open line")
    assert "secret-token" not in process.stderr() and "secret-state" not in process.stderr()
    assert process.alive()
