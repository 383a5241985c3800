"""A portal frontend as newer xdg-desktop-portal releases are, for the tests: it owns
org.freedesktop.portal.Desktop and offers the host-application registry
(org.freedesktop.host.portal.Registry) beside org.freedesktop.portal.GlobalShortcuts, which
Debian 12's frontend lacks. It records every call with its sender as one JSON line, answers
each request through its Request object even before it replies to the call (Debian's frontend
replies first; nothing in the protocol says so), and binds what it is asked for. Started as

    host_portal.py RECORD_FILE

Prints "ready" once it owns the name.
"""

from __future__ import annotations

import json
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.freedesktop.portal.Desktop"
PATH = "/org/freedesktop/portal/desktop"
SHORTCUTS = "org.freedesktop.portal.GlobalShortcuts"
REGISTRY = "org.freedesktop.host.portal.Registry"

XML = f"""
<node>
  <interface name="{REGISTRY}">
    <method name="Register">
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="{SHORTCUTS}">
    <method name="CreateSession">
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


class Frontend:
    def __init__(self, connection: Gio.DBusConnection, record: str) -> None:
        self.connection = connection
        self.record_path = record
        self.registered: dict[str, str] = {}  # sender -> app id
        self.bound: dict[str, list] = {}  # app id -> [(id, properties)]
        for interface in Gio.DBusNodeInfo.new_for_xml(XML).interfaces:
            connection.register_object(PATH, interface, self.call, self.get_property, None)

    def record(self, **entry) -> None:
        entry["time"] = time.time()
        with open(self.record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    def get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def answer(self, sender: str, options: dict, invocation, results: dict) -> None:
        """Sends the Response of the Request object, then the reply naming it."""
        token = options.get("handle_token", "t")
        handle = f"{PATH}/request/{sender[1:].replace('.', '_')}/{token}"
        self.connection.emit_signal(sender, handle, "org.freedesktop.portal.Request", "Response",
                                    GLib.Variant("(ua{sv})", (0, results)))
        invocation.return_value(GLib.Variant("(o)", (handle,)))

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        app_id = self.registered.get(sender, "")
        if method == "Register":
            self.registered[sender] = args[0]
            self.record(method=method, sender=sender, app_id=args[0])
            invocation.return_value(None)
            return
        self.record(method=method, sender=sender, app_id=app_id)
        if method == "CreateSession":
            options = args[0]
            session = f"{PATH}/session/{sender[1:].replace('.', '_')}/" + \
                options.get("session_handle_token", "s")
            self.answer(sender, options, invocation,
                        {"session_handle": GLib.Variant("s", session)})
        elif method == "ListShortcuts":
            self.answer(sender, args[1], invocation, {"shortcuts": self.listing(app_id)})
        elif method == "BindShortcuts":
            session, shortcuts, parent, options = args
            self.bound[app_id] = [(shortcut_id, props.get("preferred_trigger", ""))
                                  for shortcut_id, props in shortcuts]
            self.answer(sender, options, invocation, {"shortcuts": self.listing(app_id)})
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def listing(self, app_id: str) -> GLib.Variant:
        return GLib.Variant("a(sa{sv})", [
            (shortcut_id, {"trigger_description": GLib.Variant("s", trigger)})
            for shortcut_id, trigger in self.bound.get(app_id, [])])


def main() -> int:
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    Frontend(connection, sys.argv[1])
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (NAME, 4)), None,
                                 Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        print("could not own " + NAME, file=sys.stderr)
        return 1
    print("ready", flush=True)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *args: loop.quit())
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
