"""Faults of a long day: web content that dies, a service that stops, resets or stalls, a
network process that dies. Each test is bounded; the times recoveries took are written to
artifacts/e2e/recoveries.txt for the record (they are not asserted)."""

from __future__ import annotations

import os
import signal
import subprocess
import ssl
from pathlib import Path
from types import SimpleNamespace
import time
import urllib.error
import urllib.parse
import urllib.request

import pytest

import certificates
from harness import (ARTIFACTS, AUTH_PORT, BIN_DIR, NOT_ANSWERING, OFFLINE, PYTHON, REPO_ROOT,
                     SERVICE, SERVICE_PORT, UNREACHABLE, DevService, Process, SessionBus,
                     descendants, minimal_env, page_point, squash, wait_for)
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
    # The card probes after the window's pause of 2 s, then 4 s later; its next probe would
    # come 8 s after that.
    probes = wait_for(lambda: (lambda found: found if len(found) >= 2 else None)(
        [r for r in service.requests("/robots.txt") if r["time"] > since]), 20,
        what="two probes of the card")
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
    desktop.wait_card(process, NOT_ANSWERING)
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
    desktop.wait_card(process, NOT_ANSWERING)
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
    # The card probes after the window's pause of 2 s, then after 4 and 8 s; the next would
    # come 16 s later.
    probes = wait_for(lambda: (lambda found: found if len(found) >= 3 else None)(
        [r for r in service.requests("/robots.txt") if r["time"] > since]), 30,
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
    assert first_probe_after < third + 16.0 - 1.0, \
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


# Broken answers: one backoff per window ------------------------------------------------------

def page_requests(service, path: str, since: float) -> list[float]:
    return [r["time"] for r in service.requests(path) if r["time"] > since]


def gaps(times: list[float]) -> list[float]:
    return [round(b - a, 2) for a, b in zip(times, times[1:])]


@pytest.mark.parametrize("mode, when", [("close", "after start"), ("reset", "after start"),
                                        ("close", "at start-up"), ("reset", "at start-up")])
def test_a_page_broken_off_mid_body_is_tried_again_after_growing_pauses(desktop, mode, when):
    service = desktop.service
    path = "/app/settings" if when == "after start" else "/app/inbox"
    if when == "after start":
        process, wid, report = desktop.start_main()
        service.get(f"/__control?fault={mode}&path={path}")
        since = time.time()
        click(desktop, wid, report, "settings")
    else:
        service.get(f"/__control?fault={mode}&path={path}")
        since = time.time()
        process = desktop.launch()
    # Each try of the half page waits longer than the one before: 2, 4 s (8 s, 16 s...), not
    # one try every fraction of a second. One variant counts the whole 30 s.
    window = 30.0 if (mode, when) == ("close", "after start") else 7.0
    tries = wait_for(lambda: (lambda found: found if len(found) >= 3 else None)(
        page_requests(service, path, since)), 20, what="three tries of the broken page")
    pauses = gaps(tries)
    assert pauses[0] >= 1.9 and pauses[1] >= 3.9, pauses
    time.sleep(max(0.0, since + window - time.time()))
    pages = page_requests(service, path, since)
    probes = page_requests(service, "/robots.txt", since)
    record_time(f"page broken off mid-body ({mode}, {when}): {len(pages)} page requests and "
                f"{len(probes)} probes in {window:.0f}", window)
    # 0, 2, 6, 14 and 30 s: at most five tries in 30 s, three in 7 s.
    assert len(pages) <= (5 if window == 30.0 else 3), gaps(pages)
    assert len(probes) <= len(pages) + 1, (pages, probes)
    # The service mends: the page comes back by itself.
    service.get("/__control?fault=none&path=*")
    service.wait_window("main", lambda r: r["href"] == SERVICE + path, since=since,
                        timeout=40, what=f"the main window on {path}")
    assert process.alive()


@pytest.fixture
def full_network(system_services):
    system_services("connectivity 4")
    return system_services


@pytest.mark.parametrize("connectivity, card", [(4, UNREACHABLE), (3, OFFLINE)])
def test_the_card_says_which_side_is_down(desktop, system_services, connectivity, card):
    system_services(f"connectivity {connectivity}")
    service = desktop.service
    service.stop()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    shown = desktop.wait_card(process, card)
    assert shown["links"] == ["Try again"]
    if card == UNREACHABLE:
        assert shown["paragraphs"] == [
            "Your connection works, but Vellomar did not answer. It will try again by itself."]
        desktop.wait_card_drawn(wid)
        desktop.screenshot("unreachable-card", wid)
        # The connection goes away while the card shows: the card says so.
        system_services("connectivity 3")
        desktop.wait_card(process, OFFLINE)
    since = time.time()
    service.start()
    service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox", since=since,
                        timeout=40, what="the main window on /app/inbox")
    assert process.alive()


def test_a_front_end_answering_for_an_app_that_is_down_is_retried(desktop, full_network):
    service = desktop.service
    service.get("/__control?fault=status&code=502&path=/app/inbox&times=2")
    since = time.time()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    desktop.wait_card(process, UNREACHABLE)
    desktop.wait_card_drawn(wid)
    # The application is back: the page comes, with no user action.
    report = service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/inbox",
                                 since=since, timeout=30, what="the main window on /app/inbox")
    record_time("front end answered 502 twice: the page", report["received"] - since)
    tries = page_requests(service, "/app/inbox", since)
    assert len(tries) == 3 and gaps(tries)[1] >= 3.9, gaps(tries)
    # Any other error page of the service is shown as the service sent it.
    for code in (404, 500):
        service.get(f"/__control?fault=status&code={code}&path=/app/settings&times=1")
        desktop.x.activate(wid)
        desktop.x.key("ctrl+comma")
        wait_for(lambda: (lambda texts: texts and texts["headings"] and
                          texts["headings"][0].startswith(str(code)))(desktop.page(process)),
                 15, 0.5, f"the service's own {code} page")
    assert "/app/settings" not in [r["path"] for r in service.requests("/robots.txt")]
    assert process.alive()


@pytest.mark.parametrize("target, scheme", [
    ("data:text/html,<h1>Not here</h1>", "data"),
    ("vellomar-local://app/index.html?view=expired", "vellomar-local"),
])
def test_a_redirect_to_a_scheme_the_window_may_not_show_ends_on_the_card(desktop, target,
                                                                         scheme):
    process, wid, report = desktop.start_main(a11y=True)
    service = desktop.service
    service.get("/__control?redirect=/app/settings&to=" + urllib.parse.quote(target, safe=""))
    since = time.time()
    click(desktop, wid, report, "settings")
    line = f"[vellomar] refused a redirect to a {scheme}: address\n"
    wait_for(lambda: line in process.stderr(), 10, what="the refused redirect's line")
    desktop.wait_card(process, NOT_ANSWERING)
    assert "Redirection to URL" not in str(desktop.page(process))
    # The redirect goes away: the card returns to the address that redirected.
    service.get("/__control?redirect=/app/settings")
    service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/settings", since=since,
                        timeout=30, what="the main window on /app/settings")
    assert desktop.home.browser_launches() == []
    assert process.alive()


def test_another_site_cannot_show_the_apps_own_cards(desktop):
    from test_signin import open_links_page

    process, wid, report = desktop.start_main(a11y=True)
    page = open_links_page(desktop, wid, report)
    since = time.time()
    click(desktop, wid, page, "local-views")
    # The site's script tries at once, then its link is clicked. The engine does not let a web
    # page load the local scheme at all; the navigation policy would refuse it next, with a
    # line (its unit tests show that).
    site = desktop.service.wait_window(
        "main", lambda r: r["href"].endswith("/other/local-views"), since=since,
        what="the other site's page")
    click(desktop, wid, site, "card")
    # The window still shows the site, which goes on reporting.
    later = time.time()
    desktop.service.wait_window("main", lambda r: r["load_id"] == site["load_id"], since=later,
                                what="the other site's page to stay")
    texts = desktop.page(process)
    assert "That sign-in link has expired." not in [squash(h) for h in texts["headings"]], texts
    assert process.alive()


# Odd set-ups --------------------------------------------------------------------------------

@pytest.mark.parametrize("with_link", [False, True])
def test_a_launch_while_the_bus_is_frozen_does_not_become_a_second_instance(desktop, running,
                                                                            with_link):
    process, wid, _ = running
    args = ["vellomar://auth?token_hash=secret-token&state=secret-state"] if with_link else []
    os.kill(desktop.bus.pid, signal.SIGSTOP)
    try:
        code, elapsed, stderr = desktop.second_launch(*args, timeout=15)
        windows = desktop.x.search("Vellomar")
    finally:
        os.kill(desktop.bus.pid, signal.SIGCONT)
    ending = ("the link given to this launch was not delivered" if with_link
              else "this launch was given no link")
    assert code == 1, stderr
    assert stderr.endswith(
        "[vellomar] Vellomar is already running but not answering (the D-Bus session bus does "
        f"not answer): {ending}\n"), stderr
    assert "secret" not in stderr
    record_time(f"second launch on a frozen bus ({'a link' if with_link else 'no link'})",
                elapsed)
    assert windows == [wid], "a second main window opened"
    assert process.alive()


def test_a_home_folder_that_is_a_file_is_one_line_and_status_1(desktop):
    home_file = desktop.home.root / "home-file"
    home_file.write_text("not a folder\n")
    env = dict(desktop.env(), HOME=str(home_file))
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME"):
        env.pop(name, None)
    launch = Process("home-file", [str(desktop.program)], env, desktop.artifacts)
    desktop.processes.append(launch)
    assert launch.wait(20) == 1
    assert launch.stderr() == (f"error while building Vellomar: the home folder {home_file} "
                               "is not a folder\n")
    assert desktop.x.search("Vellomar") == []


def test_a_page_that_runs_away_with_memory_is_ended_and_the_window_recovers(desktop):
    # A limit of its own keeps the test small on any machine; the engine applies it as it
    # applies the one scaled to the machine.
    desktop.extra_env = {"VELLOMAR_WEB_MEMORY_LIMIT_MB": "1024"}
    service = desktop.service
    service.get("/__control?start=/app/runaway")
    since = time.time()
    process = desktop.launch(a11y=True)
    wid = desktop.main_window()
    service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/runaway", since=since,
                        what="the runaway page")
    started = time.time()
    line = "[vellomar] the web content of window 'main' stopped: it exceeded its memory limit\n"
    peak = 0
    while line not in process.stderr():
        assert time.time() - started < 60, "the runaway page was never stopped"
        for pid in web_processes(process):
            try:
                with open(f"/proc/{pid}/status") as status:
                    for field in status:
                        if field.startswith("VmRSS:"):
                            peak = max(peak, int(field.split()[1]) // 1024)
            except OSError:
                pass
        time.sleep(0.05)
    ended = time.time() - started
    record_time(f"runaway page: ended at a peak of {peak} MiB after", ended)
    # It comes back through the loader, runs away again, and the third time within a minute
    # the window stops on the card that waits for the user.
    card = desktop.wait_card(process, STOPPED, timeout=60)
    assert card["links"] == ["Try again"]
    assert process.stderr().count(line) == 3
    # Polled twice a second, the engine ends it within about a second of growth.
    assert peak < 6144, peak
    assert process.alive()


# Certificates ----------------------------------------------------------------------------------

INSECURE = "Can't connect securely."
HTTPS_SERVICE = SERVICE.replace("http://", "https://")


class TlsService(DevService):
    """The dev service with its service port over TLS, showing the certificate named in
    FOLDER/current; the test swaps certificates with use()."""

    def __init__(self, log_dir, folder) -> None:
        self.folder = folder
        # The test's own requests read the state whatever certificate is shown.
        self.context = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        self.context.check_hostname = False
        self.context.verify_mode = ssl.CERT_NONE
        self.use("good")
        super().__init__(log_dir)

    def use(self, name: str) -> None:
        (self.folder / "current").write_text(name + "\n")

    def start(self) -> None:
        script = REPO_ROOT / "tools" / "dev-service" / "serve"
        self.process = Process("tls-service", [PYTHON, str(script), "--port", str(SERVICE_PORT),
                                               "--auth-port", str(AUTH_PORT),
                                               "--tls-dir", str(self.folder)],
                               minimal_env(), self.log_dir)
        wait_for(lambda: not self.process.alive() or self._up(), 10, what="the TLS service")
        assert self.process.alive(), self.process.stderr()

    def _up(self) -> bool:
        return self.get("/__state")[0] == 200

    def get(self, path: str, base: str = HTTPS_SERVICE) -> tuple[int, str]:
        try:
            with urllib.request.urlopen(base + path, timeout=5, context=self.context) as answer:
                return answer.status, answer.read().decode("utf-8", "replace")
        except (urllib.error.URLError, OSError):
            return 0, 


@pytest.fixture
def tls_service(desktop, tmp_path):
    folder = tmp_path / "certificates"
    made = certificates.make_all(folder)
    desktop.service.stop()
    tls = TlsService(desktop.artifacts, folder)
    yield tls, made["ca"]
    tls.stop()
    desktop.service.start()


def trusting(ca, program) -> list[str]:
    """The program in a mount namespace of its own where the system's certificate bundle,
    which GnuTLS (glib-networking's backend, the engine's TLS) reads, holds only the private
    authority. Nothing outside the test trusts it."""
    return ["bwrap", "--dev-bind", "/", "/", "--ro-bind", str(ca),
            "/etc/ssl/certs/ca-certificates.crt", "--die-with-parent", "--", str(program)]


@pytest.mark.parametrize("kind, reason", [
    ("self-signed", "the certificate is not trusted"),
    ("expired", "the certificate has expired"),
    ("wrong-host", "the certificate is for another host"),
])
def test_a_refused_certificate_shows_the_insecure_card_until_a_good_one(desktop, tls_service,
                                                                        kind, reason):
    tls, ca = tls_service
    https_program = desktop.program.parent / "vellomar-desktop-https"
    # The same environment trusts the service's good certificate: the page loads.
    probe = Process("trust-check", trusting(ca, https_program), desktop.env(), desktop.artifacts)
    desktop.processes.append(probe)
    tls.wait_window("main", lambda r: r["href"] == HTTPS_SERVICE + "/app/inbox",
                    what="the page with the good certificate")
    probe.stop()
    tls.use(kind)
    since = time.time()
    process = Process("program-tls", trusting(ca, https_program), desktop.env(a11y=True),
                      desktop.artifacts)
    desktop.processes.append(process)
    wid = desktop.main_window()
    # The accessibility bus names the program, which runs below bwrap.
    program = SimpleNamespace(pid=wait_for(lambda: next(
        (pid for pid in descendants(process.pid)
         if Path(f"/proc/{pid}/comm").read_text().strip().startswith("vellomar-deskto")), None),
        10, what="the program below bwrap"))
    card = desktop.wait_card(program, INSECURE)
    assert card["paragraphs"] == [
        "Vellomar could not confirm that it is talking to 127.0.0.1. Someone may be trying to "
        "intercept your connection, or the network is not set up correctly."]
    assert card["links"] == ["Try again"]
    line = f"[vellomar] refused an insecure connection to 127.0.0.1: {reason}"
    assert line + "\n" in process.stderr(), process.stderr()
    desktop.wait_card_drawn(wid)
    desktop.screenshot(f"insecure-card-{kind}", wid)
    # Nothing of the page came through; a good certificate is found by itself.
    assert not [r for r in tls.state()["requests"] if r["path"] == "/app/inbox" and
                r["time"] > since]
    tls.use("good")
    fixed = time.time()
    back = tls.wait_window("main", lambda r: r["href"] == HTTPS_SERVICE + "/app/inbox",
                           since=fixed, timeout=40, what="the page after the good certificate")
    record_time(f"certificate {kind}, then a good one: the page", back["received"] - fixed)
    assert process.alive()
