"""Sign-in through the browser and the deep link, links and new-window requests, frames."""

from __future__ import annotations

import html
import re
import signal
import time
import uuid

import pytest

from pathlib import Path

from harness import AUTH, SERVICE, descendants, environment_of, page_point, wait_for

WAITING = "Finish signing in in your browser."
EXPIRED = "That sign-in link has expired."
HANDOFF = re.compile(
    re.escape(SERVICE) + r"/desktop/handoff\?state="
    r"([0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12})")


def click(desktop, wid, report, element, modifier=None):
    desktop.x.activate(wid)
    desktop.x.click(*page_point(desktop.x, wid, report, element), modifier=modifier)


def follow(desktop, wid, report, element, path, key="main"):
    """Clicks a plain link of the page in a window and waits for the page it leads to."""
    since = time.time()
    click(desktop, wid, report, element)
    return desktop.service.wait_window(key, lambda r: r["href"].startswith(SERVICE + path) or
                                       r["href"].startswith(AUTH + path), since=since,
                                       what=f"the {key} window on {path}")


def start_handoff(desktop, wid, report) -> str:
    """Follows the service's sign-in link; returns the state value the browser was given."""
    before = len(desktop.home.browser_launches())
    click(desktop, wid, report, "signin")
    launches = wait_for(lambda: desktop.home.browser_launches()[before:] or None, 15,
                        what="the handoff page to be opened in the browser")
    assert len(launches) == 1, launches
    match = HANDOFF.fullmatch(launches[0])
    assert match, f"not a handoff address with a v4 state: {launches[0]!r}"
    return match.group(1)


def handoff_link(desktop, state: str, token: str | None = None) -> tuple[str, str]:
    """Plays the browser: loads the handoff page and returns its sign-in link and token."""
    query = "state=" + state + ("&token=" + token if token else "")
    status, body = desktop.service.get("/desktop/handoff?" + query)
    assert status == 200
    link = html.unescape(re.search(r'id="continue" data-probe href="([^"]*)"', body).group(1))
    token_hash = re.search(r"token_hash=([^&]*)", link).group(1)
    return link, token_hash


def assert_signed_in(desktop, since: float) -> dict:
    report = desktop.service.wait_window(
        "main", lambda r: r["signed_in"] and r["href"] == SERVICE + "/app/inbox", since=since,
        what="the main window on /app/inbox signed in")
    return report


def test_sign_in_end_to_end(desktop):
    process, wid, report = desktop.start_main(a11y=True)
    x = desktop.x
    state = start_handoff(desktop, wid, report)
    card = desktop.wait_card(process, WAITING)
    assert card["links"] == ["Back to sign-in"]
    desktop.wait_card_drawn(wid)
    desktop.screenshot("waiting-card", wid)
    assert not [r for r in desktop.service.requests() if r["path"].endswith("/authorize")], \
        "the authorize address must never be loaded"

    link, token = handoff_link(desktop, state)
    since = time.time()
    code, _, stderr = desktop.second_launch(link)
    assert code == 0, stderr
    signed_in = assert_signed_in(desktop, since)
    verify = desktop.service.requests("/desktop/verify")
    assert [r["query"] for r in verify] == ["token_hash=" + token]
    assert desktop.service.state()["verified"] == [token]
    assert x.active() == wid
    assert state not in process.stderr() and token not in process.stderr(), \
        "secrets must not be logged"

    # The same link again (a double click, the browser's retry) only brings the window
    # forward: the page that signed in stays.
    code, _, _ = desktop.second_launch(link)
    assert code == 0
    # A quiet period: the launch has handed the link over and ended, and nothing of the
    # program's comes after its effect in order.
    time.sleep(1.0)
    desktop.service.wait_window("main", lambda r: r["load_id"] == signed_in["load_id"],
                                since=time.time(), what="the signed-in page to stay")
    assert len(desktop.service.requests("/desktop/verify")) == 1
    # A link of another state finds nothing pending.
    code, _, _ = desktop.second_launch(f"vellomar://auth?token_hash={token}&state={uuid.uuid4()}")
    assert code == 0
    desktop.wait_card(process, EXPIRED)
    desktop.wait_card_drawn(wid)
    desktop.screenshot("expired-card", wid)
    assert signed_in["bootstrap"]["start"] == "/app/inbox"


def test_only_the_latest_handoff_completes(desktop):
    """Two handoffs in a row: the first state is refused, the second completes."""
    process, wid, report = desktop.start_main(a11y=True)
    first = start_handoff(desktop, wid, report)
    card = desktop.wait_card(process, WAITING)
    since = time.time()
    desktop.press_card_action(wid, card)  # "Back to sign-in" leads to the service's sign-in page
    login = desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/auth/login",
                                        since=since, what="the sign-in page")
    second = start_handoff(desktop, wid, login)
    assert second != first
    desktop.wait_card(process, WAITING)
    stale, _ = handoff_link(desktop, first)
    fresh, token = handoff_link(desktop, second)
    assert desktop.second_launch(stale)[0] == 0
    desktop.wait_card(process, EXPIRED)
    since = time.time()
    assert desktop.second_launch(fresh)[0] == 0
    assert_signed_in(desktop, since)
    assert desktop.service.state()["verified"] == [token]


def test_a_handoff_from_the_compose_window_switches_the_main_window(desktop):
    process, main_wid, _ = desktop.start_main(a11y=True)
    x = desktop.x
    x.key("ctrl+alt+p")
    compose = x.window("New post")
    page = desktop.service.wait_window("compose", lambda r: r["href"] == SERVICE + "/app/compose")
    click(desktop, compose, page, "signin")
    launches = wait_for(lambda: desktop.home.browser_launches(), 15, what="the handoff")
    assert HANDOFF.fullmatch(launches[0]), launches
    desktop.wait_card(process, WAITING)
    wait_for(lambda: x.active() == main_wid, 10, what="the main window in front")
    assert desktop.service.window("compose")["load_id"] == page["load_id"]


def test_nothing_is_pending_after_a_restart(desktop, running):
    process, wid, report = running
    state = start_handoff(desktop, wid, report)
    link, _ = handoff_link(desktop, state)
    process.send_signal(signal.SIGTERM)
    assert process.wait(15) is not None
    desktop.service.forget_pages()
    since = time.time()
    process = desktop.launch(a11y=True)
    desktop.main_window()
    desktop.service.wait_window("main", since=since)
    assert desktop.second_launch(link)[0] == 0
    desktop.wait_card(process, EXPIRED)


# Each case: whether a handoff is pending, the link (from the state {S} and token {T}), what it
# leads to ("verify" with the raw query the service must receive, "expired", or "front"),
# and whether the right link still completes afterwards.
DEEP_LINKS = [
    ("no-handoff", False, "vellomar://auth?token_hash={T}&state={S}", "expired", None),
    ("wrong-state", True, "vellomar://auth?token_hash={T}&state={OTHER}", "expired", True),
    ("missing-state", True, "vellomar://auth?token_hash={T}", "expired", True),
    ("missing-token", True, "vellomar://auth?state={S}", "expired", True),
    ("host-in-capitals", True, "vellomar://AUTH?token_hash={T}&state={S}", "front", True),
    ("other-host", True, "vellomar://elsewhere?token_hash={T}&state={S}", "front", True),
    ("reordered-with-extras", True,
     "vellomar://auth/some/path?x=1&state={S}&token_hash={T}&state={OTHER}&token_hash=junk#frag",
     "verify", None),
    ("scheme-in-capitals", True, "VELLOMAR://auth?token_hash={T}&state={S}", "verify", None),
]


@pytest.mark.parametrize("name, pending, template, outcome, then_complete", DEEP_LINKS,
                         ids=[case[0] for case in DEEP_LINKS])
def test_deep_links(desktop, name, pending, template, outcome, then_complete):
    process, wid, report = desktop.start_main(a11y=True)
    x = desktop.x
    state = start_handoff(desktop, wid, report) if pending else str(uuid.uuid4())
    if pending:
        desktop.wait_card(process, WAITING)
    right, token = handoff_link(desktop, state)
    link = template.replace("{OTHER}", str(uuid.uuid4())).replace("{S}", state) \
        .replace("{T}", token)
    other = desktop.client()
    x.activate(x.window("Other client"))

    since = time.time()
    code, _, stderr = desktop.second_launch(link)
    assert code == 0, stderr
    if outcome == "verify":
        assert_signed_in(desktop, since)
        assert desktop.service.state()["verified"] == [token]
    elif outcome == "expired":
        desktop.wait_card(process, EXPIRED)
        assert desktop.service.requests("/desktop/verify") == []
    else:
        desktop.wait_card(process, WAITING)
    wait_for(lambda: x.active() == wid, 10, what="the main window in front")
    if then_complete:
        since = time.time()
        assert desktop.second_launch(right)[0] == 0
        assert_signed_in(desktop, since)
    assert process.alive() and other.alive()


@pytest.mark.parametrize("link_token, service_token, raw_query", [
    ("a+b", "a%20b", "token_hash=a+b"),          # a plus sign reads as a space, and back
    ("a%2Bb", "a%2Bb", "token_hash=a%2Bb"),      # an encoded plus sign stays encoded
    ("", None, "token_hash="),                   # an empty token hash still completes
])
def test_token_hash_is_decoded_and_encoded_again(desktop, link_token, service_token, raw_query):
    process, wid, report = desktop.start_main()
    state = start_handoff(desktop, wid, report)
    if service_token:
        handoff_link(desktop, state, service_token)
    since = time.time()
    code, _, _ = desktop.second_launch(f"vellomar://auth?token_hash={link_token}&state={state}")
    assert code == 0
    wait_for(lambda: desktop.service.requests("/desktop/verify"), 15,
             what="the verify page to be requested")
    assert [r["query"] for r in desktop.service.requests("/desktop/verify")] == [raw_query]
    if service_token:
        assert_signed_in(desktop, since)


def test_first_launch_with_a_link_shows_expired(desktop):
    """A link that starts the program is delivered once set-up has run; nothing is pending."""
    process = desktop.launch("vellomar://auth?token_hash=t&state=" + str(uuid.uuid4()), a11y=True)
    desktop.main_window()
    desktop.wait_card(process, EXPIRED)


def open_links_page(desktop, wid, report):
    return follow(desktop, wid, report, "links", "/app/links")


# Each case: the element, the modifier held while clicking, the address the browser must get.
BROWSER_LINKS = [
    ("blank", None, SERVICE + "/app/discover?from=blank#top"),
    ("plain", "ctrl", SERVICE + "/app/calendar?from=plain"),
    ("plain", "shift", SERVICE + "/app/calendar?from=plain"),
    ("open", None, SERVICE + "/app/insights?from=window-open"),
    ("mailto", None, "mailto:editor@example.invalid?subject=Hello%20there"),
    ("tel", None, "tel:+15550100"),
]


def test_links_that_leave_the_window_go_to_the_browser_and_the_page_stays(desktop, running):
    process, wid, report = running
    page = open_links_page(desktop, wid, report)
    problems = []
    for element, modifier, expected in BROWSER_LINKS:
        before = len(desktop.home.browser_launches())
        click(desktop, wid, page, element, modifier)
        try:
            launches = wait_for(lambda: desktop.home.browser_launches()[before:] or None, 10,
                                what=f"a browser launch for {element} ({modifier})")
        except AssertionError as error:
            problems.append(str(error))
            continue
        time.sleep(0.5)  # a second launch for the same click would show up by now
        launches = desktop.home.browser_launches()[before:]
        if launches != [expected]:
            problems.append(f"{element} ({modifier}): browser got {launches}, not {expected!r}")
        now = desktop.service.window("main")
        if now["load_id"] != page["load_id"] or now["href"] != page["href"]:
            problems.append(f"{element} ({modifier}): the page changed to {now['href']}")
    desktop.screenshot("links-page", wid)
    assert not problems, "\n".join(problems)
    # Xvfb renders in software, so the program switches the engine's GL compositing off for
    # its own content processes; what it opens gets the environment the user started it with.
    # The kernel keeps 15 bytes of a command's name.
    content = [pid for pid in descendants(process.pid)
               if Path(f"/proc/{pid}/comm").read_text().startswith("WebKitWebProc")]
    assert content and all(environment_of(pid).get("WEBKIT_DISABLE_COMPOSITING_MODE") == "1"
                           for pid in content)
    assert [entry["engine_variables"] for entry in desktop.home.browser_entries()] == \
        [[]] * len(BROWSER_LINKS)


def test_plain_links_and_other_sites_load_inside_the_window(desktop, running):
    _, wid, report = running
    page = open_links_page(desktop, wid, report)
    calendar = follow(desktop, wid, page, "plain", "/app/calendar")
    assert calendar["href"] == SERVICE + "/app/calendar?from=plain"
    assert calendar["history_length"] == 3
    desktop.x.key("ctrl+bracketleft")
    page = desktop.service.wait_window("main", lambda r: r["href"] == SERVICE + "/app/links")
    other = follow(desktop, wid, page, "other", "/other")
    assert other["href"] == AUTH + "/other?from=link"
    assert other["bootstrap"]["start"] == "/app/inbox", "the bootstrap object is on every page"
    assert desktop.home.browser_launches() == []


@pytest.mark.parametrize("element, expected", [
    ("link-redirect", ("browser", SERVICE + "/app/settings/sign-in")),
    ("link-path", ("browser", SERVICE + "/app/settings/sign-in")),
    # Its path does not end with the authorize suffix: an ordinary page of another site.
    ("link-identities", ("window", AUTH + "/auth/v1/user/identities/authorize?provider=google")),
])
def test_linking_requests_open_the_sign_in_settings_in_the_browser(desktop, running, element,
                                                                   expected):
    _, wid, report = running
    settings = follow(desktop, wid, report, "settings", "/app/settings")
    since = time.time()
    click(desktop, wid, settings, element)
    where, address = expected
    if where == "browser":
        wait_for(lambda: desktop.home.browser_launches(), 10,
                 what="the sign-in settings in the browser")
        time.sleep(0.5)  # a second launch would show up by now (the browser records late)
        assert desktop.home.browser_launches() == [address]
        assert desktop.service.window("main")["load_id"] == settings["load_id"]
    else:
        report = desktop.service.wait_window("main", lambda r: r["href"] == address,
                                             since=since)
        assert desktop.home.browser_launches() == []
        assert report["bootstrap"] is not None


def test_frames_do_not_see_the_bootstrap_object(desktop, running):
    _, wid, report = running
    top = follow(desktop, wid, report, "frames", "/app/frames")
    assert top["bootstrap"]["start"] == "/app/inbox"

    def frame_reports():
        frames = desktop.service.state()["frames"]
        hrefs = {f["href"] for f in frames}
        wanted = {SERVICE + "/app/frame-child", AUTH + "/other?frame=1"}
        return frames if wanted <= hrefs else None

    frames = wait_for(frame_reports, 15, what="reports from both embedded frames")
    for frame in frames:
        assert frame["bootstrap"] is None and frame["bootstrap_type"] == "undefined", frame
