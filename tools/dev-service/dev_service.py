"""A stand-in for the hosted Vellomar service, served on loopback.

It serves small pages at the paths the desktop client loads, opens or recognises, and every
page it serves reports what it sees (its address, history length, the bootstrap object, its
text field, where its elements are drawn) back to the service. A test reads those reports at
"/__state" to learn what each web view of the client shows.

Two ports are served by one process: the service port (the client is built with
VELLOMAR_URL pointing at it) and a second "other origin" port that plays the authentication
service and an unrelated web site. Only the Python standard library is used.
"""

from __future__ import annotations

import argparse
import html
import json
import secrets
import os
import signal
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.parse
from http import HTTPStatus
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

import feature_pages

LOOPBACK = "127.0.0.1"
SESSION_COOKIE = "vellomar_session"
LOG_LIMIT = 5000
# A stalled request is given up after this long even if nobody releases it.
STALL_LIMIT_S = 120.0

# The service's sections: path -> heading shown on the page.
SECTIONS = {
    "/app/inbox": "Today",
    "/app/compose": "Compose",
    "/app/discover": "Discover",
    "/app/calendar": "Calendar",
    "/app/agents": "Editors",
    "/app/insights": "Insights",
    "/app/profiles": "Profiles",
    "/app/connect": "Connect your AI",
    "/app/settings": "Settings",
    "/app/settings/sign-in": "Sign-in settings",
    "/docs": "Help",
    "/auth/login": "Sign in",
}


class State:
    """Everything the service remembers; shared by both ports' request threads."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.reset()

    def reset(self) -> None:
        if hasattr(self, "release"):
            self.release.set()
        self.reports: list[dict] = []  # every report but the periodic ones, in arrival order
        self.latest: dict[str, dict] = {}  # window key -> latest report of its top-level page
        self.frames: list[dict] = []  # reports of embedded frames
        self.requests: list[dict] = []  # every request but reports and control calls
        self.tokens: dict[str, str] = {}  # token hash -> state of the handoff that issued it
        self.verified: list[str] = []  # token hashes accepted by "/desktop/verify"
        self.sessions: set[str] = set()
        self.loads: list[dict] = []  # top-level load events, for start-up timing
        self.robots_status = 200
        self.seq = 0
        # Faults by path ("*" for every path):
        # {"mode": "reset" | "close" | "drop" | "stall" | "status", "times": n or None,
        #  "code": the status a "status" fault answers with}.
        self.faults: dict[str, dict] = {}
        # Set to let stalled requests go: they end without an answer.
        self.release = threading.Event()
        # Pages that start sign-ins by themselves: path -> {"times": n, "gap_ms": m}.
        self.sign_in_loops: dict[str, dict] = {}
        # Paths answered with a redirect: path -> the Location sent.
        self.redirects: dict[str, str] = {}

    def snapshot(self) -> dict:
        return {
            "windows": self.latest,
            "reports": self.reports,
            "frames": self.frames,
            "requests": self.requests,
            "tokens": self.tokens,
            "verified": self.verified,
            "loads": self.loads,
            "robots_status": self.robots_status,
            "faults": self.faults,
            "sign_in_loops": self.sign_in_loops,
            "redirects": self.redirects,
        }


def window_key(report: dict) -> str:
    """Names the window a top-level report came from, by the start path its bootstrap names."""
    bootstrap = report.get("bootstrap")
    start = bootstrap.get("start") if isinstance(bootstrap, dict) else None
    if start == "/app/inbox":
        return "main"
    if start == "/app/compose":
        return "compose"
    if start is not None:
        return "start:" + str(start)
    return "none"


REPORT_SCRIPT = """
(function () {
  var loadId = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var seq = 0;
  var field = document.getElementById("field");
  function rects() {
    var out = {};
    var nodes = document.querySelectorAll("[data-probe]");
    for (var i = 0; i < nodes.length; i++) {
      var b = nodes[i].getBoundingClientRect();
      out[nodes[i].id] = [b.left, b.top, b.width, b.height];
    }
    return out;
  }
  function selectionIn() {
    var node = getSelection().anchorNode;
    var element = node && node.nodeType !== 1 ? node.parentElement : node;
    return element ? element.id || element.tagName : null;
  }
  function report(reason) {
    var b = window.__VELLOMAR_DESKTOP__;
    var body = {
      reason: reason, load_id: loadId, seq: ++seq, href: location.href,
      history_length: history.length, bootstrap: b === undefined ? null : b,
      bootstrap_type: typeof b, title: document.title, signed_in: __SIGNED_IN__,
      frame: window !== window.top, field: field ? field.value : null,
      active: document.activeElement ? document.activeElement.id || document.activeElement.tagName : null,
      focused: document.hasFocus(), visibility: document.visibilityState,
      inner: [window.innerWidth, window.innerHeight], rects: rects(),
      selection: String(getSelection()), selection_in: selectionIn(), scroll_y: window.scrollY,
      page_keys: window.__pageKeys || [], printed: window.__printed || 0
    };
    try {
      fetch("/__report", {method: "POST", body: JSON.stringify(body),
                          headers: {"Content-Type": "text/plain"}, keepalive: true})
        .catch(function () {});
    } catch (e) {}
  }
  report("load");
  if (window === window.top) {
    addEventListener("load", function () {
      try {
        fetch("/__loaded", {method: "POST", body: location.href,
                            headers: {"Content-Type": "text/plain"}, keepalive: true})
          .catch(function () {});
      } catch (e) {}
    });
  }
  addEventListener("pageshow", function () { report("pageshow"); });
  addEventListener("hashchange", function () { report("hashchange"); });
  addEventListener("focus", function () { report("focus"); });
  addEventListener("blur", function () { report("blur"); });
  addEventListener("resize", function () { report("resize"); });
  if (field) field.addEventListener("input", function () { report("input"); });
  document.addEventListener("visibilitychange", function () { report("visibility"); });
  setInterval(function () { report("poll"); }, 400);
})();
"""

STYLE = """
body { font: 16px/1.4 sans-serif; margin: 0; padding: 16px; background: #f6f4ef; color: #222; }
h1 { margin: 0 0 8px; font-size: 24px; }
#field { display: block; width: 360px; height: 36px; font-size: 18px; margin: 8px 0 16px; }
.probes { display: grid; grid-template-columns: repeat(4, 240px); gap: 12px; }
.probes a, .probes button { display: flex; align-items: center; justify-content: center;
  height: 48px; border: 1px solid #999; border-radius: 6px; background: #fff; color: #124;
  font-size: 15px; text-decoration: none; }
iframe { width: 480px; height: 120px; border: 1px solid #999; margin-top: 16px; }
"""


def page(heading: str, body: str, signed_in: bool, title: str | None = None) -> bytes:
    script = REPORT_SCRIPT.replace("__SIGNED_IN__", "true" if signed_in else "false")
    status = "signed in" if signed_in else "signed out"
    text = (
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title or heading)}</title><style>{STYLE}</style></head><body>"
        f"<h1 id=\"heading\">{html.escape(heading)}</h1>"
        f"<p id=\"status\">{status}</p>"
        "<input id=\"field\" data-probe autocomplete=\"off\" aria-label=\"Text\">"
        f"{body}<script>{script}</script></body></html>\n"
    )
    return text.encode("utf-8")


def probe_link(ident: str, href: str, label: str, extra: str = "") -> str:
    return (
        f"<a id=\"{ident}\" data-probe href=\"{html.escape(href, quote=True)}\"{extra}>"
        f"{html.escape(label)}</a>"
    )


# Pages for the desktop features around the web view: path -> (title, body).
FIND_WORD = "lighthouse"
FIND_COUNT = 7
LONG_BODY = "".join(
    f"<p id=\"p{i + 1}\" style=\"margin: 0 0 420px\">Paragraph {i + 1} of the long page"
    + (f" mentions the {FIND_WORD} once." if i < FIND_COUNT else ".") + "</p>"
    for i in range(FIND_COUNT + 2)
)
# The page keeps Ctrl+F and Ctrl+P for itself (as an editor with its own find would) and
# records each key it took.
OWN_KEYS_SCRIPT = """
window.__pageKeys = [];
document.addEventListener("keydown", function (event) {
  if (event.ctrlKey && (event.key === "f" || event.key === "p")) {
    event.preventDefault();
    window.__pageKeys.push("ctrl+" + event.key);
  }
});
"""
# Holds on to 64 MiB more every 20 ms until the engine stops it; reports how far it got.
RUNAWAY_SCRIPT = """
window.__held = [];
var timer = setInterval(function () {
  try {
    var block = new Uint8Array(64 * 1024 * 1024);
    for (var i = 0; i < block.length; i += 4096) block[i] = 1;
    window.__held.push(block);
  } catch (e) {
    clearInterval(timer);
  }
}, 20);
"""
# The page zooms its own content with Ctrl+Plus (Ctrl+= and the keypad's + too) and has its
# own "actual size" on Ctrl+0, as a document viewer does; it leaves Ctrl+Minus to the window.
OWN_ZOOM_SCRIPT = """
window.__pageKeys = [];
document.addEventListener("keydown", function (event) {
  if (event.ctrlKey && ["+", "=", "0"].indexOf(event.key) >= 0) {
    event.preventDefault();
    window.__pageKeys.push("ctrl+" + event.key);
  }
});
"""
PRINT_SCRIPT = """
document.getElementById("print").addEventListener("click", function () {
  window.__printed = (window.__printed || 0) + 1;
  window.print();
});
"""
FEATURE_PAGES = {
    "/app/features": ("Desktop features", "<nav class=\"probes\">" + "".join([
        probe_link("long", "/app/long", "Long page"),
        probe_link("spelling", "/app/spelling", "Spelling"),
        probe_link("own-keys", "/app/own-keys", "Own keys"),
        probe_link("own-zoom", "/app/own-zoom", "Own zoom"),
        probe_link("print-page", "/app/print", "Print"),
    ]) + "</nav>"),
    "/app/long": ("Long page", LONG_BODY),
    "/app/spelling": ("Spelling", "<textarea id=\"notes\" data-probe spellcheck=\"true\" "
                      "style=\"width: 480px; height: 80px; font-size: 20px\"></textarea>"),
    "/app/own-keys": ("Own keys", "<p>This page handles Ctrl+F and Ctrl+P.</p>"
                      f"<script>{OWN_KEYS_SCRIPT}</script>"),
    "/app/runaway": ("Runaway", f"<script>{RUNAWAY_SCRIPT}</script>"),
    "/app/own-zoom": ("Own zoom", "<p>This page zooms its own content with Ctrl+Plus and "
                      f"Ctrl+0.</p><script>{OWN_ZOOM_SCRIPT}</script>"),
    "/app/print": ("Print", "<button id=\"print\" data-probe type=\"button\" "
                   "style=\"width: 200px; height: 48px\">Print this page</button>"
                   f"<script>{PRINT_SCRIPT}</script>"),
}


class Service:
    """The two loopback servers and their shared state."""

    def __init__(self, port: int, auth_port: int, host: str = LOOPBACK,
                 tls_dir: str | None = None) -> None:
        self.state = State()
        self.features = feature_pages.Features()
        self.host = host
        self.tls_dir = tls_dir
        self.base = f"{'https' if tls_dir else 'http'}://{host}:{port}"
        self.auth_base = f"http://{host}:{auth_port}"
        self.servers = [
            self._make_server(port, "service"),
            self._make_server(auth_port, "other"),
        ]
        self.threads: list[threading.Thread] = []

    def _make_server(self, port: int, role: str) -> ThreadingHTTPServer:
        service = self

        class Handler(RequestHandler):
            pass

        Handler.service = service
        Handler.role = role
        server = ThreadingHTTPServer((self.host, port), Handler)
        server.daemon_threads = True
        return server

    def start(self) -> None:
        for server in self.servers:
            thread = threading.Thread(target=server.serve_forever, daemon=True)
            thread.start()
            self.threads.append(thread)

    def stop(self) -> None:
        for server in self.servers:
            server.shutdown()
            server.server_close()

    # Addresses the pages link to.
    def sign_in_url(self) -> str:
        redirect = self.base + "/app/inbox"
        return (
            self.auth_base
            + "/auth/v1/authorize?provider=google&redirect_to="
            + urllib.parse.quote(redirect, safe="")
        )

    def link_by_redirect_url(self) -> str:
        redirect = self.base + "/app/settings?link=1"
        return (
            self.auth_base
            + "/auth/v1/authorize?provider=google&redirect_to="
            + urllib.parse.quote(redirect, safe="")
        )

    def link_by_path_url(self) -> str:
        return self.auth_base + "/link/identities/auth/v1/authorize?provider=google"

    def identities_endpoint_url(self) -> str:
        return self.auth_base + "/auth/v1/user/identities/authorize?provider=google"


def tls_context(tls_dir: str) -> ssl.SSLContext:
    """The certificate the service port shows now: TLS_DIR/NAME.crt and .key, NAME being the
    content of TLS_DIR/current (a test swaps certificates by rewriting that file)."""
    with open(os.path.join(tls_dir, "current")) as current:
        name = current.read().strip()
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(tls_dir, name + ".crt"),
                            os.path.join(tls_dir, name + ".key"))
    return context


class RequestHandler(BaseHTTPRequestHandler):
    service: Service
    role: str
    server_version = "vellomar-dev-service"

    def setup(self) -> None:
        if self.role == "service" and self.service.tls_dir:
            # Each connection gets the certificate of the moment; a client that refuses it
            # ends the connection here.
            self.request.settimeout(10)
            try:
                self.request = tls_context(self.service.tls_dir).wrap_socket(
                    self.request, server_side=True)
            except (OSError, ssl.SSLError):
                self.request.close()
                self.request = None
            else:
                self.request.settimeout(None)
        if self.request is None:
            self.rfile = self.wfile = None
            return
        super().setup()

    def handle(self) -> None:
        if self.request is not None:
            super().handle()

    def finish(self) -> None:
        if self.request is not None:
            super().finish()

    def log_message(self, format: str, *args) -> None:  # noqa: A002 - the base class's name
        if self.service_quiet():
            return
        sys.stderr.write("[dev-service] %s %s\n" % (self.role, format % args))

    def service_quiet(self) -> bool:
        return getattr(self.server, "quiet", True)

    # Helpers --------------------------------------------------------------------------
    @property
    def state(self) -> State:
        return self.service.state

    def signed_in(self) -> bool:
        header = self.headers.get("Cookie", "")
        for part in header.split(";"):
            name, _, value = part.strip().partition("=")
            if name == SESSION_COOKIE:
                with self.state.lock:
                    return value in self.state.sessions
        return False

    def send(self, status: int, body: bytes, content_type: str = "text/html; charset=utf-8",
             headers: dict[str, str] | None = None) -> None:
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Cache-Control", "no-store")
        for key, value in (headers or {}).items():
            self.send_header(key, value)
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def send_json(self, value, status: int = 200) -> None:
        self.send(status, json.dumps(value).encode("utf-8"), "application/json")

    def record_request(self, path: str, query: str) -> None:
        with self.state.lock:
            self.state.requests.append({
                "role": self.role, "method": self.command, "path": path, "query": query,
                "signed_in": self.signed_in_unlocked(), "time": time.time(),
                "accept_language": self.headers.get("Accept-Language", ""),
            })
            del self.state.requests[:-LOG_LIMIT]

    def signed_in_unlocked(self) -> bool:
        header = self.headers.get("Cookie", "")
        for part in header.split(";"):
            name, _, value = part.strip().partition("=")
            if name == SESSION_COOKIE and value in self.state.sessions:
                return True
        return False

    # Faults ---------------------------------------------------------------------------
    def take_fault(self, path: str) -> dict | None:
        with self.state.lock:
            for key in (path, "*"):
                fault = self.state.faults.get(key)
                if fault is None:
                    continue
                if fault["times"] is not None:
                    fault["times"] -= 1
                    if fault["times"] <= 0:
                        del self.state.faults[key]
                return dict(fault)
        return None

    def fault(self, path: str) -> bool:
        """Plays a fault set for the path; True when the request got no proper answer."""
        fault = self.take_fault(path)
        if fault is None:
            return False
        mode = fault["mode"]
        if mode == "status":
            # A front end whose application behind it is down: its own small error page.
            code = fault["code"]
            reason = HTTPStatus(code).phrase if code in HTTPStatus._value2member_map_ else ""
            body = (f"<html><head><title>{code} {reason}</title></head><body>"
                    f"<h1 id=\"heading\">{code} {reason}</h1></body></html>\n").encode()
            self.send(code, body)
            return True
        if mode == "close":
            # The head promises 8000 bytes; 4000 come, then the connection is closed cleanly.
            body = page("Cut short", "<p>" + "x" * 7800 + "</p>", False)[:4000]
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", "8000")
            self.end_headers()
            self.wfile.write(body)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
            self.connection.close()
            return True
        if mode == "reset":
            # The head and half a page, then the connection is reset.
            body = page("Cut short", "<p>" + "x" * 4000 + "</p>", False)
            self.send_response(200)
            self.send_header("Content-Type", "text/html; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body[: len(body) // 2])
            self.wfile.flush()
            time.sleep(0.2)
        elif mode == "drop":
            # Read, then the connection is reset with nothing sent, as a dead route would.
            pass
        elif mode == "stall":
            # Accepted and read, never answered: held until released, then dropped.
            self.state.release.wait(STALL_LIMIT_S)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        self.close_connection = True
        self.connection.close()
        return True

    # Dispatch -------------------------------------------------------------------------
    def do_HEAD(self) -> None:  # noqa: N802 - the base class's name
        self.do_GET()

    def do_GET(self) -> None:  # noqa: N802
        split = urllib.parse.urlsplit(self.path)
        path, query = split.path, split.query
        params = dict(urllib.parse.parse_qsl(query, keep_blank_values=True))
        if path == "/__state":
            with self.state.lock:
                snapshot = self.state.snapshot()
            snapshot["features"] = self.service.features.snapshot()
            self.send_json(snapshot)
            return
        if path == "/__reset":
            with self.state.lock:
                self.state.reset()
            self.service.features.reset()
            self.send_json({"ok": True})
            return
        if path == "/__control":
            feature_pages.control(self.service.features, params)
            self.control(params)
            return
        self.record_request(path, query)
        if self.fault(path):
            return
        if feature_pages.handle_get(self, path, query):
            return
        if path == "/robots.txt":
            with self.state.lock:
                status = self.state.robots_status
            self.send(status, b"User-agent: *\nDisallow:\n", "text/plain; charset=utf-8")
            return
        if self.role == "other":
            self.other_origin(path, query)
            return
        with self.state.lock:
            location = self.state.redirects.get(path)
        if location is not None:
            self.send(HTTPStatus.FOUND, b"", headers={"Location": location})
            return
        if path == "/":
            self.send(HTTPStatus.FOUND, b"", headers={"Location": "/app/inbox"})
        elif path == "/app/links":
            self.links_page()
        elif path == "/app/frames":
            self.frames_page()
        elif path == "/app/frame-child":
            self.send(200, page("Embedded frame", "", self.signed_in()))
        elif path in FEATURE_PAGES:
            self.feature_page(path)
        elif path == "/desktop/handoff":
            self.handoff(params)
        elif path == "/desktop/verify":
            self.verify(query)
        elif path in SECTIONS:
            self.section_page(path)
        else:
            self.send(404, page("Not found: " + path, "", self.signed_in(), "Not found"))

    def do_POST(self) -> None:  # noqa: N802
        path = urllib.parse.urlsplit(self.path).path
        length = int(self.headers.get("Content-Length") or 0)
        raw = self.rfile.read(min(length, 1 << 20)) if length > 0 else b""
        if path == "/__loaded":
            with self.state.lock:
                self.state.loads.append({"href": raw.decode("utf-8", "replace")[:2048],
                                         "received": time.time()})
                del self.state.loads[:-LOG_LIMIT]
            self.send(204, b"", "text/plain")
            return
        if path == "/__event":
            feature_pages.handle_event(self, raw)
            return
        if path != "/__report":
            self.send(404, b"not found", "text/plain")
            return
        try:
            report = json.loads(raw.decode("utf-8"))
            if not isinstance(report, dict):
                raise ValueError("not an object")
        except ValueError as error:
            self.send(400, f"bad report: {error}".encode(), "text/plain")
            return
        report["received"] = time.time()
        report["port_role"] = self.role
        with self.state.lock:
            self.state.seq += 1
            report["service_seq"] = self.state.seq
            if report.get("frame"):
                self.state.frames.append(report)
                del self.state.frames[:-LOG_LIMIT]
            else:
                self.state.latest[window_key(report)] = report
            if report.get("reason") != "poll":
                self.state.reports.append(report)
                del self.state.reports[:-LOG_LIMIT]
        self.send(204, b"", "text/plain")

    # Pages ----------------------------------------------------------------------------
    def common_links(self) -> str:
        service = self.service
        links = [
            probe_link("signin", service.sign_in_url(), "Sign in with Google"),
            probe_link("links", "/app/links", "Link tests"),
            probe_link("frames", "/app/frames", "Frame test"),
            probe_link("settings", "/app/settings", "Settings"),
            probe_link("hashlink", "#section-2", "Jump to section 2"),
            probe_link("features", "/app/features", "Desktop features"),
        ]
        return "<nav class=\"probes\">" + "".join(links) + "</nav>"

    def section_page(self, path: str) -> None:
        service = self.service
        body = self.common_links()
        if path == "/app/settings":
            body += "<nav class=\"probes\" style=\"margin-top:12px\">" + "".join([
                probe_link("link-redirect", service.link_by_redirect_url(), "Link Google (redirect)"),
                probe_link("link-path", service.link_by_path_url(), "Link Google (path)"),
                probe_link("link-identities", service.identities_endpoint_url(),
                           "Link Google (identities endpoint)"),
                probe_link("signin-settings", "/app/settings/sign-in", "Sign-in settings"),
            ]) + "</nav>"
        body += "<p id=\"section-2\" style=\"margin-top:600px\">Section 2</p>"
        with self.state.lock:
            loop = self.state.sign_in_loops.get(path)
        if loop is not None:
            # A page that starts the sign-in from a script, over and over, with no click.
            body += (
                "<script>(function () { var left = %d; function go() {"
                " if (left-- <= 0) return; location.href = %s; setTimeout(go, %d); }"
                " go(); })();</script>"
                % (loop["times"], json.dumps(service.sign_in_url()), loop["gap_ms"])
            )
        self.send(200, page(path, body, self.signed_in(), SECTIONS[path]))

    def links_page(self) -> None:
        service = self.service
        base = service.base
        opened = base + "/app/insights?from=window-open"
        body = "<nav class=\"probes\">" + "".join([
            probe_link("blank", base + "/app/discover?from=blank#top", "New-window link",
                       " target=\"_blank\""),
            probe_link("plain", base + "/app/calendar?from=plain", "Plain link"),
            "<button id=\"open\" data-probe type=\"button\" "
            f"onclick=\"window.open('{opened}')\">window.open</button>",
            probe_link("mailto", "mailto:editor@example.invalid?subject=Hello%20there", "Mail link"),
            probe_link("tel", "tel:+15550100", "Telephone link"),
            probe_link("other", service.auth_base + "/other?from=link", "Another web site"),
            probe_link("local-views", service.auth_base + "/other/local-views",
                       "A site after the app's cards"),
            probe_link("deep", "/app/settings?tab=a%20b&x=1#part-2", "Settings with query"),
            probe_link("back-home", "/app/inbox", "Inbox"),
            probe_link("app-link", "vellomar://auth?token_hash=secret-token&state=secret-state",
                       "Sign-in link"),
        ]) + "</nav>"
        self.send(200, page("/app/links", body, self.signed_in(), "Link tests"))

    def frames_page(self) -> None:
        body = (
            "<iframe id=\"same\" src=\"/app/frame-child\"></iframe>"
            f"<iframe id=\"cross\" src=\"{self.service.auth_base}/other?frame=1\"></iframe>"
        )
        self.send(200, page("/app/frames", body, self.signed_in(), "Frames"))

    def feature_page(self, path: str) -> None:
        heading, body = FEATURE_PAGES[path]
        self.send(200, page(path, body, self.signed_in(), heading))

    def handoff(self, params: dict[str, str]) -> None:
        state = params.get("state", "")
        token = params.get("token") or secrets.token_urlsafe(18)
        with self.state.lock:
            self.state.tokens[token] = state
        link = (
            "vellomar://auth?token_hash=" + urllib.parse.quote(token, safe="")
            + "&state=" + urllib.parse.quote(state, safe="")
        )
        body = (
            "<p>Signed in with Google. Continue in the app.</p>"
            + probe_link("continue", link, "Sign in")
        )
        self.send(200, page("/desktop/handoff", body, self.signed_in(), "Continue in Vellomar"))

    def verify(self, query: str) -> None:
        pairs = urllib.parse.parse_qsl(query, keep_blank_values=True)
        token = next((value for key, value in pairs if key == "token_hash"), None)
        with self.state.lock:
            valid = token is not None and token in self.state.tokens
            if valid:
                del self.state.tokens[token]
                self.state.verified.append(token)
                session = secrets.token_urlsafe(18)
                self.state.sessions.add(session)
        if not valid:
            body = "<p id=\"verify-error\">This sign-in link is not valid.</p>"
            self.send(403, page("/desktop/verify", body, self.signed_in(), "Sign-in failed"))
            return
        cookie = f"{SESSION_COOKIE}={session}; Max-Age=86400; Path=/; HttpOnly; SameSite=Lax"
        self.send(HTTPStatus.FOUND, b"", headers={"Location": "/app/inbox", "Set-Cookie": cookie})

    def other_origin(self, path: str, query: str) -> None:
        if path.endswith("/authorize"):
            body = "<p id=\"authorize\">The authorize page loaded inside the window.</p>"
            self.send(200, page(path, body, False, "Authorize"))
        elif path == "/other":
            body = probe_link("back", self.service.base + "/app/inbox", "Back to Vellomar")
            self.send(200, page("/other", body, False, "Another web site"))
        elif path == "/other/local-views":
            # A site that tries to show the app's own cards: by script, and by a link.
            card = "vellomar-local://app/index.html?view=expired"
            body = (probe_link("card", card, "Sign in again")
                    + "<script>setTimeout(function () { location.href = %s; }, 100);</script>"
                    % json.dumps(card))
            self.send(200, page("/other/local-views", body, False, "Another web site"))
        else:
            self.send(404, page("Not found: " + path, "", False, "Not found"))

    def control(self, params: dict[str, str]) -> None:
        with self.state.lock:
            if "fault" in params:
                mode = params["fault"]
                path = params.get("path", "*")
                if mode == "none":
                    if path == "*":
                        self.state.faults.clear()
                    else:
                        self.state.faults.pop(path, None)
                    self.state.release.set()
                elif mode in ("reset", "close", "drop", "stall", "status"):
                    times = params.get("times")
                    try:
                        count = int(times) if times else None
                        code = int(params.get("code", "502"))
                    except ValueError:
                        self.send_json({"error": "times and code must be numbers"}, 400)
                        return
                    self.state.faults[path] = {"mode": mode, "times": count, "code": code}
                    if mode == "stall":
                        self.state.release.clear()
                else:
                    self.send_json(
                        {"error": "fault must be reset, close, drop, stall, status or none"}, 400)
                    return
            if "sign_in_loop" in params:
                try:
                    times = int(params.get("times", "5"))
                    gap_ms = int(params.get("gap_ms", "1000"))
                except ValueError:
                    self.send_json({"error": "times and gap_ms must be numbers"}, 400)
                    return
                if times > 0:
                    self.state.sign_in_loops[params["sign_in_loop"]] = {"times": times,
                                                                        "gap_ms": gap_ms}
                else:
                    self.state.sign_in_loops.pop(params["sign_in_loop"], None)
            if "redirect" in params:
                location = params.get("to", "")
                if location:
                    self.state.redirects[params["redirect"]] = location
                else:
                    self.state.redirects.pop(params["redirect"], None)
            if "robots" in params:
                try:
                    self.state.robots_status = int(params["robots"])
                except ValueError:
                    self.send_json({"error": "robots must be a status code"}, 400)
                    return
            self.send_json({"robots_status": self.state.robots_status,
                            "faults": self.state.faults})


def main(argv: list[str]) -> int:
    parser = argparse.ArgumentParser(description="Serve the Vellomar dev service on loopback.")
    parser.add_argument("--port", type=int, default=47801, help="service port (VELLOMAR_URL)")
    parser.add_argument("--auth-port", type=int, default=47802,
                        help="port of the other origin (authentication service, other site)")
    parser.add_argument("--verbose", action="store_true", help="log every request")
    parser.add_argument("--tls-dir", help="serve the service port over TLS with the "
                        "certificate named in TLS_DIR/current (TLS_DIR/NAME.crt and NAME.key)")
    args = parser.parse_args(argv)
    try:
        service = Service(args.port, args.auth_port, tls_dir=args.tls_dir)
    except OSError as error:
        sys.stderr.write(f"[dev-service] cannot listen: {error}\n")
        return 1
    for server in service.servers:
        server.quiet = not args.verbose
    stop = threading.Event()
    for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(sig, lambda *_: stop.set())
    service.start()
    print(f"[dev-service] serving {service.base} and {service.auth_base}", flush=True)
    stop.wait()
    service.stop()
    return 0
