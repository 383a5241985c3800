"""The dev service's pages for the desktop features: notifications, downloads, microphone and
camera. Each page says what happened to it by posting events to "/__event", which "/__state"
lists under "features"; "/__control?start=PATH" makes the next "/app/inbox" request redirect
to PATH once (so a test can start the program on one of these pages).
"""

from __future__ import annotations

import gzip
import html
import json
import socket
import struct
import threading
import time
import urllib.parse

EVENT_SCRIPT = """
function vellomarEvent(kind, extra) {
  var body = Object.assign({kind: kind, href: location.href, focused: document.hasFocus(),
                            permission: window.Notification ? Notification.permission : null},
                           extra || {});
  return fetch("/__event", {method: "POST", body: JSON.stringify(body),
                            headers: {"Content-Type": "text/plain"}, keepalive: true})
    .catch(function () {});
}
var params = new URLSearchParams(location.search);
"""

NOTIFY_SCRIPT = """
if (params.get("frame")) {
  var frame = document.createElement("iframe");
  frame.src = params.get("frame");
  document.body.appendChild(frame);
}
navigator.permissions.query({name: "notifications"}).then(function (status) {
  vellomarEvent("queried", {state: status.state});
});
vellomarEvent("load");
if (params.get("ask")) {
  Notification.requestPermission().then(function (answer) {
    vellomarEvent("asked", {answer: answer});
  });
}
if (params.get("title")) {
  var shown = new Notification(params.get("title"), {body: params.get("body") || ""});
  shown.onshow = function () {
    vellomarEvent("show");
    if (params.get("close")) {
      setTimeout(function () { shown.close(); vellomarEvent("closed-by-page"); }, 500);
    }
  };
  shown.onclick = function () { vellomarEvent("click", {visibility: document.visibilityState}); };
  shown.onclose = function () { vellomarEvent("close"); };
  shown.onerror = function () { vellomarEvent("error"); };
}
"""

MEDIA_SCRIPT = """
function capture() {
  var wanted = {audio: params.get("audio") === "1", video: params.get("video") === "1"};
  var asked;
  if (params.get("display") === "1") {
    if (!navigator.mediaDevices || typeof navigator.mediaDevices.getDisplayMedia !== "function") {
      vellomarEvent("media", {result: "unavailable"});
      return;
    }
    asked = navigator.mediaDevices.getDisplayMedia({video: true});
  } else {
    asked = navigator.mediaDevices.getUserMedia(wanted);
  }
  asked.then(function (stream) {
    var tracks = stream.getTracks().map(function (t) { return t.kind; }).sort();
    stream.getTracks().forEach(function (t) { t.stop(); });
    vellomarEvent("media", {result: "ok", tracks: tracks});
  }, function (error) {
    vellomarEvent("media", {result: error.name});
  });
}
vellomarEvent("load");
if (params.get("display") === "1") {
  // Screen capture needs the user's gesture: a key press or a click on the page.
  var once = function () {
    document.removeEventListener("keydown", once);
    document.removeEventListener("click", once);
    capture();
  };
  document.addEventListener("keydown", once);
  document.addEventListener("click", once);
} else {
  capture();
}
"""

# A page of another origin asking for everything at once.
FOREIGN_SCRIPT = """
navigator.permissions.query({name: "notifications"}).then(function (status) {
  vellomarEvent("queried", {state: status.state});
});
vellomarEvent("load");
Notification.requestPermission().then(function (answer) {
  vellomarEvent("asked", {answer: answer});
  return navigator.mediaDevices.getUserMedia({audio: true, video: true});
}).then(function () {
  vellomarEvent("media", {result: "ok"});
}, function (error) {
  vellomarEvent("media", {result: error.name});
});
"""

# What a document may do, as it sees it: the notification permission, both forms of
# requestPermission, the Permissions API for the three ruled names, and the microphone. The
# frames it embeds ("same" and "other" in the query) report the same as events of their own.
RULES_SCRIPT = """
var where = params.get("where") || "top";
function embed(kind, src) {
  var frame = document.createElement("iframe");
  frame.setAttribute("allow", "microphone; camera");
  frame.src = src;
  document.body.appendChild(frame);
}
if (params.get("same")) embed("same", params.get("same"));
if (params.get("other")) embed("other", params.get("other"));
var asked = {};
Promise.all([
  Notification.requestPermission().then(function (a) { asked.promise = a; }),
  new Promise(function (done) {
    var result = Notification.requestPermission(function (a) { asked.callback = a; done(); });
    if (!result) done();
  }),
  Promise.all(["notifications", "microphone", "camera"].map(function (name) {
    return navigator.permissions.query({name: name}).then(function (status) {
      asked[name] = status.state;
    }, function (error) { asked[name] = error.name; });
  })),
  navigator.mediaDevices.getUserMedia({audio: true}).then(function (stream) {
    stream.getTracks().forEach(function (t) { t.stop(); });
    asked.microphone_use = "ok";
  }, function (error) { asked.microphone_use = error.name; })
]).then(function () {
  vellomarEvent("rules", Object.assign({where: where}, asked));
});
"""

# A burst of notifications: "burst" of them, one each "every" ms, all with "tag" when given.
BURST_SCRIPT = """
var count = Number(params.get("burst") || 0);
var every = Number(params.get("every") || 0);
var shown = [];
function one(i) {
  if (i >= count) { vellomarEvent("burst-done", {count: count}); return; }
  var options = {body: "number " + i};
  if (params.get("tag")) options.tag = params.get("tag");
  shown.push(new Notification((params.get("title") || "Burst") + " " + i, options));
  if (every) setTimeout(function () { one(i + 1); }, every); else one(i + 1);
}
vellomarEvent("load");
one(0);
if (params.get("close")) {
  setTimeout(function () { shown.forEach(function (n) { n.close(); });
                           vellomarEvent("closed-by-page"); }, 1500);
}
"""

# window.print() once at load, or each "every" ms.
PRINT_SCRIPT = """
var every = Number(params.get("every") || 0);
var printed = 0;
function ask() {
  window.print();
  printed += 1;
  vellomarEvent("printed", {count: printed});
}
vellomarEvent("load");
if (every) setInterval(ask, every); else ask();
"""

# A page that lays itself out for print around window.print(), as document viewers do: a
# print-only element of three pages goes in before the call and out right after it.
PRINT_LAYOUT_SCRIPT = """
var style = document.createElement("style");
style.textContent = "@media print { h1 { display: none; } }" +
  ".sheet { break-after: page; font-size: 40px; } .sheet:last-child { break-after: auto; }";
document.head.appendChild(style);
vellomarEvent("load");
// Once loaded: the engine defers a print asked for while the page loads.
window.addEventListener("load", function () {
  setTimeout(function () {
    var layout = document.createElement("div");
    ["one", "two", "three"].forEach(function (n) {
      var sheet = document.createElement("div");
      sheet.className = "sheet";
      sheet.textContent = "Printed sheet " + n;
      layout.appendChild(sheet);
    });
    document.body.appendChild(layout);
    window.print();
    layout.remove();
    vellomarEvent("printed", {count: 1});
  }, 100);
});
"""

DOWNLOADS_SCRIPT = """
var names = (params.get("get") || "").split(",").filter(Boolean);
function start(i) {
  if (i >= names.length) return;
  var link = document.createElement("a");
  if (names[i] === "blob") {
    link.href = URL.createObjectURL(new Blob(["made by the page\\n"], {type: "text/plain"}));
    link.download = "notes.txt";
  } else {
    link.href = "/files/" + names[i] + "?token=SECRET-" + i;
    link.download = "";
  }
  document.body.appendChild(link);
  link.click();
  vellomarEvent("started", {name: names[i]});
  setTimeout(function () { start(i + 1); }, 1200);
}
vellomarEvent("load");
start(0);
// A plain link to an attachment: the page navigates, the response is saved instead.
if (params.get("follow")) {
  setTimeout(function () {
    var link = document.createElement("a");
    link.href = "/files/" + params.get("follow");
    document.body.appendChild(link);
    link.click();
    vellomarEvent("followed", {name: params.get("follow")});
  }, 1200 * names.length);
}
"""

# The page's title follows the one a test sets ("/__control?title=T"), as a web app's title
# follows its unread count; the page reports each title it took.
TITLE_SCRIPT = """
var shown = null;
function follow() {
  fetch("/__title", {cache: "no-store"}).then(function (r) { return r.text(); }).then(function (t) {
    if (t !== shown) {
      shown = t;
      document.title = t;
      vellomarEvent("title", {title: t});
    }
  }).catch(function () {}).then(function () { setTimeout(follow, 150); });
}
vellomarEvent("load");
follow();
"""

# A page that shows its notifications through its service worker, as most web apps do: it
# registers "notify-worker.js" beside it (its folder the scope), then, with "title" in the
# query, asks the worker's registration to show that notification (its "body" and "tag");
# with "burst=N", N of them ("Burst 0", ...) at once; with "follow=1", one each time the title
# set with "/__control?title=T" changes, as a chat app's every open window does for the same
# mention. With "page=T" it shows a page notification T as well, for comparison. The worker
# reports the user's click on one ("worker-click") and its close ("worker-close").
WORKER_NOTIFY_SCRIPT = """
function showThrough(registration, title) {
  var options = {body: params.get("body") || ""};
  if (params.get("tag")) options.tag = params.get("tag");
  return registration.showNotification(title, options).then(function () {
    vellomarEvent("worker-shown", {title: title});
  }, function (error) {
    vellomarEvent("worker-refused", {title: title, error: error.name});
  });
}
vellomarEvent("load");
var folder = location.pathname.replace(/[^/]*$/, "");
navigator.serviceWorker.register(folder + "notify-worker.js", {scope: folder}).then(function () {
  return navigator.serviceWorker.ready;
}).then(function (registration) {
  vellomarEvent("worker-ready");
  if (params.get("page")) new Notification(params.get("page"), {body: params.get("body") || ""});
  if (params.get("title")) showThrough(registration, params.get("title"));
  for (var i = 0; i < Number(params.get("burst") || 0); i++) {
    showThrough(registration, "Burst " + i);
  }
  if (params.get("follow")) {
    var seen = null;
    var follow = function () {
      fetch("/__title", {cache: "no-store"}).then(function (r) { return r.text(); })
        .then(function (t) {
          if (seen !== null && t !== seen) showThrough(registration, t);
          seen = t;
        }).catch(function () {}).then(function () { setTimeout(follow, 100); });
    };
    follow();
  }
}, function (error) {
  vellomarEvent("worker-failed", {error: error.name, message: String(error.message)});
});
"""

WORKER_SCRIPT = b"""
function report(kind, notification, extra) {
  var body = Object.assign({kind: kind, href: self.location.href, title: notification.title,
                            tag: notification.tag}, extra || {});
  return fetch("/__event", {method: "POST", body: JSON.stringify(body),
                            headers: {"Content-Type": "text/plain"}}).catch(function () {});
}
self.addEventListener("install", function () { self.skipWaiting(); });
self.addEventListener("activate", function (event) { event.waitUntil(self.clients.claim()); });
self.addEventListener("notificationclick", function (event) {
  event.notification.close();
  event.waitUntil(report("worker-click", event.notification, {action: event.action}));
});
self.addEventListener("notificationclose", function (event) {
  event.waitUntil(report("worker-close", event.notification));
});
"""

# A form's file field over the whole page, as an upload button is: a click anywhere opens the
# file chooser. The page reports each choice ("chosen", with the file names) and a chooser
# closed without one ("cancelled").
UPLOAD_SCRIPT = """
var field = document.createElement("input");
field.type = "file";
field.multiple = params.get("multiple") === "1";
field.style.cssText = "position: fixed; inset: 0; width: 100vw; height: 100vh; opacity: 0.01;";
document.body.appendChild(field);
field.addEventListener("change", function () {
  vellomarEvent("chosen", {names: Array.prototype.map.call(field.files, function (f) {
    return f.name; })});
});
field.addEventListener("cancel", function () { vellomarEvent("cancelled"); });
vellomarEvent("load");
"""

BINARY = "application/octet-stream"

CSV = b"id,name\n1,ada\n2,grace\n3,linus\n"  # 30 bytes, 50 when gzipped

# name -> (suggested file name, body, how it is sent, content type). How: None, all of it;
# a number, that many bytes of the announced length and the connection ends; "hold", half
# until a test releases it; "reset", a quarter and the connection is reset; "gzip", all of
# it gzip-encoded, the announced length the encoded one; ("chunked", n, cut), in chunks of n
# bytes, the connection closed after `cut` bytes without the final empty chunk (inside a
# chunk unless `cut` is a multiple of n).
FILES = {
    "report": ("report.pdf", b"%PDF-1.4 report\n" + b"r" * 4000, None, BINARY),
    "climb": ("../../.config/autostart/evil.desktop", b"[Desktop Entry]\n" + b"e" * 4000, None,
              BINARY),
    "cut": ("cut.bin", b"c" * 100000, 6000, BINARY),
    "slow": ("slow.bin", b"s" * 8000, "hold", BINARY),
    "broken": ("broken.bin", b"b" * 100000, "reset", BINARY),
    # A type the engine could show: only the attachment header makes it a download.
    "table": ("table.csv", CSV, "gzip", "text/csv"),
    "chunked-cut": ("chunked.bin", b"k" * 100000, ("chunked", 16384, 40000), BINARY),
    "chunked-boundary": ("x.bin", b"x" * 1000000, ("chunked", 16384, 16384 * 30), BINARY),
    "big": ("big.bin", b"B" * 300000, None, BINARY),
    "letter": ("letter.txt", b"Dear user,\nthis is an attachment.\n", None,
               "text/plain; charset=utf-8"),
}


class Features:
    """What the feature pages reported, and the one-shot start redirect."""

    def __init__(self) -> None:
        self.lock = threading.Lock()
        self.release = threading.Event()
        self.reset()

    def reset(self) -> None:
        with self.lock:
            self.events: list[dict] = []
            self.start: str | None = None
            self.title = "Inbox"
        self.release.set()
        self.release = threading.Event()

    def snapshot(self) -> dict:
        with self.lock:
            return {"events": list(self.events), "start": self.start}


def page(title: str, script: str) -> bytes:
    return (
        "<!doctype html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
        f"<title>{html.escape(title)}</title></head><body><h1>{html.escape(title)}</h1>"
        f"<script>{EVENT_SCRIPT}{script}</script></body></html>\n"
    ).encode("utf-8")


def handle_get(handler, path: str, query: str) -> bool:
    """Serves a feature page; False when the path is not one of them."""
    features: Features = handler.service.features
    if path == "/__title":
        with features.lock:
            title = features.title
        handler.send(200, title.encode("utf-8"), "text/plain; charset=utf-8")
        return True
    if path in ("/app/titles", "/other/titles"):
        with features.lock:
            title = features.title
        # Served with the title it is to show, so it has no other before it.
        handler.send(200, page(title, TITLE_SCRIPT))
        return True
    if handler.role == "other":
        if path == "/other/ask":
            handler.send(200, page("Another site asks", FOREIGN_SCRIPT))
            return True
        if path == "/other/rules":
            handler.send(200, page("Another site's rules", RULES_SCRIPT))
            return True
        if path == "/other/print-loop":
            handler.send(200, page("Another site prints", PRINT_SCRIPT))
            return True
        if path == "/other/worker-notify":
            handler.send(200, page("Another site's worker", WORKER_NOTIFY_SCRIPT))
            return True
        if path == "/other/notify-worker.js":
            handler.send(200, WORKER_SCRIPT, "text/javascript; charset=utf-8")
            return True
        if path == "/other/framed":
            handler.send(200, page("Another site in a frame", 'vellomarEvent("framed");'))
            return True
        return False
    if path == "/app/inbox":
        with features.lock:
            target, features.start = features.start, None
        if target:
            handler.send(302, b"", headers={"Location": target})
            return True
        return False
    if path == "/app/notify":
        handler.send(200, page("Notifications", NOTIFY_SCRIPT))
        return True
    if path == "/app/rules":
        handler.send(200, page("Rules", RULES_SCRIPT))
        return True
    if path == "/app/upload":
        handler.send(200, page("Upload", UPLOAD_SCRIPT))
        return True
    if path == "/app/worker-notify":
        handler.send(200, page("Worker notifications", WORKER_NOTIFY_SCRIPT))
        return True
    if path == "/app/notify-worker.js":
        handler.send(200, WORKER_SCRIPT, "text/javascript; charset=utf-8")
        return True
    if path == "/app/print-loop":
        handler.send(200, page("Printing", PRINT_SCRIPT))
        return True
    if path == "/app/print-layout":
        handler.send(200, page("Screen only", PRINT_LAYOUT_SCRIPT))
        return True
    if path == "/app/burst":
        handler.send(200, page("Burst", BURST_SCRIPT))
        return True
    if path == "/app/media":
        handler.send(200, page("Microphone", MEDIA_SCRIPT))
        return True
    if path == "/app/downloads":
        handler.send(200, page("Downloads", DOWNLOADS_SCRIPT))
        return True
    if path.startswith("/files/") and path[len("/files/"):] in FILES:
        send_file(handler, features, path[len("/files/"):])
        return True
    return False


def send_file(handler, features: Features, name: str) -> None:
    suggested, body, stop, content_type = FILES[name]
    quoted = urllib.parse.quote(suggested)
    disposition = f"attachment; filename=\"{suggested}\"; filename*=UTF-8''{quoted}"
    if isinstance(stop, tuple):
        # Written by hand: chunked needs an HTTP/1.1 answer.
        _, size, cut = stop
        head = (f"HTTP/1.1 200 OK\r\nContent-Type: {content_type}\r\n"
                f"Content-Disposition: {disposition}\r\nTransfer-Encoding: chunked\r\n"
                "Cache-Control: no-store\r\nConnection: close\r\n\r\n")
        handler.wfile.write(head.encode("latin-1"))
        sent = 0
        while sent < cut:
            chunk = body[sent:sent + size]
            handler.wfile.write(b"%x\r\n" % len(chunk))
            part = chunk[:cut - sent]
            handler.wfile.write(part)
            sent += len(part)
            if len(part) == len(chunk):
                handler.wfile.write(b"\r\n")
        handler.wfile.flush()
        handler.close_connection = True
        return
    if stop == "gzip":
        body = gzip.compress(body, mtime=0)
    handler.send_response(200)
    handler.send_header("Content-Type", content_type)
    handler.send_header("Content-Disposition", disposition)
    if stop == "gzip":
        handler.send_header("Content-Encoding", "gzip")
    handler.send_header("Content-Length", str(len(body)))
    handler.send_header("Cache-Control", "no-store")
    handler.end_headers()
    if stop is None or stop == "gzip":
        handler.wfile.write(body)
        return
    if stop == "hold":
        # Half now, the rest once a test released it ("/__control?release=1").
        handler.wfile.write(body[:len(body) // 2])
        handler.wfile.flush()
        features.release.wait(30)
        handler.wfile.write(body[len(body) // 2:])
        return
    if stop == "reset":
        # Part of it, then the connection is reset: the transfer fails.
        handler.wfile.write(body[:len(body) // 4])
        handler.wfile.flush()
        time.sleep(0.3)
        handler.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                      struct.pack("ii", 1, 0))
        handler.close_connection = True
        handler.connection.close()
        return
    handler.wfile.write(body[:stop])
    handler.wfile.flush()
    time.sleep(0.3)
    handler.close_connection = True


def handle_event(handler, raw: bytes) -> None:
    try:
        event = json.loads(raw.decode("utf-8"))
        if not isinstance(event, dict):
            raise ValueError("not an object")
    except ValueError as error:
        handler.send(400, f"bad event: {error}".encode(), "text/plain")
        return
    event["received"] = time.time()
    event["port_role"] = handler.role
    features: Features = handler.service.features
    with features.lock:
        features.events.append(event)
        del features.events[:-2000]
    handler.send(204, b"", "text/plain")


def control(features: Features, params: dict[str, str]) -> None:
    if "start" in params:
        with features.lock:
            features.start = params["start"] or None
    if "release" in params:
        features.release.set()
    if "title" in params:
        with features.lock:
            features.title = params["title"]
