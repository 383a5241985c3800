#!/usr/bin/python3
"""Stands in for the desktop's notification service on the private session bus.

Usage: notifications.py LOG

Owns org.freedesktop.Notifications (Desktop Notifications Specification 1.2) and appends one
JSON line per call to LOG: {"event": "notify", "id", "app_name", "app_icon", "summary", "body",
"actions", "hints", "expire_timeout"} and {"event": "close", "id"}. A test clicks a notification
with the extra method app.vellomar.test.Recorder.Click(u id), which emits ActionInvoked(id,
"default") and NotificationClosed(id, 2) as a server does when the user clicks the bubble, and
presses one of its buttons with Press(u id, s action) (ActionInvoked with that action's key).
Prints "ready" once the name is owned.
"""

import json
import sys
import time

from gi.repository import Gio, GLib

BUS_NAME = "org.freedesktop.Notifications"
PATH = "/org/freedesktop/Notifications"

INTROSPECTION = """
<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/>
      <arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>
  <interface name="app.vellomar.test.Recorder">
    <method name="Click"><arg type="u" direction="in"/></method>
    <method name="Press"><arg type="u" direction="in"/><arg type="s" direction="in"/></method>
  </interface>
</node>
"""


def plain(value):
    """A hint's value as JSON can hold it (image data as its size only)."""
    if isinstance(value, (bytes, bytearray)):
        return {"bytes": len(value)}
    if isinstance(value, (list, tuple)):
        if len(value) == 7 and isinstance(value[6], (bytes, bytearray, list)):
            return {"image": [value[0], value[1]], "bytes": len(value[6])}
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    return value


class Recorder:
    def __init__(self, log_path: str) -> None:
        self.log_path = log_path
        self.next_id = 1
        self.open: set[int] = set()
        self.connection = None

    def write(self, entry: dict) -> None:
        entry["time"] = time.time()
        with open(self.log_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    def emit(self, name: str, args: GLib.Variant) -> None:
        self.connection.emit_signal(None, PATH, BUS_NAME, name, args)

    def call(self, connection, sender, path, interface, method, params, invocation) -> None:
        if method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["actions", "body", "icon-static"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("recorder", "vellomar-tests", "1",
                                                            "1.2")))
        elif method == "Notify":
            app_name, replaces, icon, summary, body, actions, hints, timeout = params.unpack()
            nid = replaces if replaces in self.open else self.next_id
            if nid == self.next_id:
                self.next_id += 1
            self.open.add(nid)
            self.write({"event": "notify", "id": nid, "app_name": app_name, "app_icon": icon,
                        "summary": summary, "body": body, "actions": actions,
                        "hints": plain(hints), "expire_timeout": timeout, "sender": sender})
            invocation.return_value(GLib.Variant("(u)", (nid,)))
        elif method == "CloseNotification":
            (nid,) = params.unpack()
            self.write({"event": "close", "id": nid, "sender": sender})
            if nid in self.open:
                self.open.discard(nid)
                self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, 3)))
            invocation.return_value(None)
        elif method in ("Click", "Press"):
            nid, action = params.unpack() if method == "Press" else (params.unpack()[0], "default")
            self.write({"event": "click", "id": nid, "action": action})
            self.emit("ActionInvoked", GLib.Variant("(us)", (nid, action)))
            self.open.discard(nid)
            self.emit("NotificationClosed", GLib.Variant("(uu)", (nid, 2)))
            invocation.return_value(None)


def main() -> int:
    if len(sys.argv) != 2:
        sys.stderr.write("usage: notifications.py LOG\n")
        return 2
    recorder = Recorder(sys.argv[1])
    node = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    loop = GLib.MainLoop()

    def on_bus(connection, _name):
        recorder.connection = connection
        for interface in node.interfaces:
            connection.register_object(PATH, interface, recorder.call, None, None)

    def on_name(_connection, _name):
        print("ready", flush=True)

    def on_lost(_connection, _name):
        sys.stderr.write("notifications.py: could not own " + BUS_NAME + "\n")
        loop.quit()

    Gio.bus_own_name(Gio.BusType.SESSION, BUS_NAME, Gio.BusNameOwnerFlags.DO_NOT_QUEUE,
                     on_bus, on_name, on_lost)
    loop.run()
    return 1


if __name__ == "__main__":
    sys.exit(main())
