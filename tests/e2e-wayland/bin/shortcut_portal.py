"""A GlobalShortcuts portal backend for the tests (org.freedesktop.impl.portal.GlobalShortcuts).

The real xdg-desktop-portal frontend finds it through the suite's portal file and forwards the
program's calls to it. It records every call as one JSON line, remembers what it bound per
application for as long as it runs (as a desktop would), and takes orders on a control
interface: emit Activated or Deactivated for a shortcut. Started as

    shortcut_portal.py BUS_NAME RECORD_FILE [--refuse] [--trigger TEXT]

--refuse answers every BindShortcuts as the user declining the dialog; --trigger binds that
trigger instead of the one asked for. Prints "ready" once it owns its bus name.
"""

from __future__ import annotations

import argparse
import json
import sys
import time

from gi.repository import Gio, GLib

IMPL = "org.freedesktop.impl.portal.GlobalShortcuts"
PATH = "/org/freedesktop/portal/desktop"
CONTROL = "app.vellomar.test.ShortcutPortal"
CONTROL_PATH = "/app/vellomar/test"

XML = f"""
<node>
  <interface name="{IMPL}">
    <method name="CreateSession">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="s" name="app_id" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="BindShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="a(sa{{sv}})" name="shortcuts" direction="in"/>
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="a{{sv}}" name="options" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <method name="ListShortcuts">
      <arg type="o" name="handle" direction="in"/>
      <arg type="o" name="session_handle" direction="in"/>
      <arg type="u" name="response" direction="out"/>
      <arg type="a{{sv}}" name="results" direction="out"/>
    </method>
    <signal name="Activated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <signal name="Deactivated">
      <arg type="o" name="session_handle"/>
      <arg type="s" name="shortcut_id"/>
      <arg type="t" name="timestamp"/>
      <arg type="a{{sv}}" name="options"/>
    </signal>
    <property name="version" type="u" access="read"/>
  </interface>
  <interface name="{CONTROL}">
    <method name="Emit">
      <arg type="s" name="signal" direction="in"/>
      <arg type="s" name="shortcut_id" direction="in"/>
      <arg type="u" name="sessions" direction="out"/>
    </method>
  </interface>
</node>
"""

SESSION_XML = """
<node>
  <interface name="org.freedesktop.impl.portal.Session">
    <method name="Close"/>
    <signal name="Closed"/>
    <property name="version" type="u" access="read"/>
  </interface>
</node>
"""


class Backend:
    def __init__(self, connection: Gio.DBusConnection, record: str, refuse: bool,
                 trigger: str | None) -> None:
        self.connection = connection
        self.record_path = record
        self.refuse = refuse
        self.trigger = trigger
        self.sessions: dict[str, tuple[str, int]] = {}  # handle -> (app id, object id)
        self.bound: dict[str, list[tuple[str, str, str]]] = {}  # app -> (id, description, trigger)
        node = Gio.DBusNodeInfo.new_for_xml(XML)
        for interface in node.interfaces:
            connection.register_object(PATH if interface.name == IMPL else CONTROL_PATH,
                                       interface, self.call, self.get_property, None)
        self.session_interface = Gio.DBusNodeInfo.new_for_xml(SESSION_XML).interfaces[0]

    def record(self, **entry) -> None:
        entry["time"] = time.time()
        with open(self.record_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    def get_property(self, connection, sender, path, interface, name):
        return GLib.Variant("u", 1)

    def listing(self, app_id: str) -> GLib.Variant:
        return GLib.Variant("a(sa{sv})", [
            (shortcut_id, {"description": GLib.Variant("s", description),
                           "trigger_description": GLib.Variant("s", trigger)})
            for shortcut_id, description, trigger in self.bound.get(app_id, [])])

    def call(self, connection, sender, path, interface, method, parameters, invocation):
        args = parameters.unpack()
        if interface == CONTROL:
            signal, shortcut_id = args
            for handle in self.sessions:
                connection.emit_signal(None, PATH, IMPL, signal, GLib.Variant(
                    "(osta{sv})", (handle, shortcut_id, int(time.time() * 1e6), {})))
            self.record(method="Emit", signal=signal, id=shortcut_id,
                        sessions=len(self.sessions))
            invocation.return_value(GLib.Variant("(u)", (len(self.sessions),)))
            return
        if method == "CreateSession":
            handle, session, app_id, options = args
            object_id = connection.register_object(session, self.session_interface,
                                                   self.session_call, self.get_property, None)
            self.sessions[session] = (app_id, object_id)
            self.record(method=method, session=session, app_id=app_id)
            invocation.return_value(GLib.Variant("(ua{sv})", (0, {
                "session_id": GLib.Variant("s", session)})))
        elif method == "ListShortcuts":
            handle, session = args
            app_id = self.sessions.get(session, ("", 0))[0]
            self.record(method=method, session=session, app_id=app_id,
                        listed=[item[0] for item in self.bound.get(app_id, [])])
            invocation.return_value(GLib.Variant("(ua{sv})", (
                0, {"shortcuts": self.listing(app_id)})))
        elif method == "BindShortcuts":
            handle, session, shortcuts, parent, options = args
            app_id = self.sessions.get(session, ("", 0))[0]
            asked = [{"id": shortcut_id, "description": props.get("description"),
                      "preferred_trigger": props.get("preferred_trigger")}
                     for shortcut_id, props in shortcuts]
            self.record(method=method, session=session, app_id=app_id, shortcuts=asked,
                        parent_window=parent, refused=self.refuse)
            if self.refuse:
                invocation.return_value(GLib.Variant("(ua{sv})", (1, {})))
                return
            bound = self.bound.setdefault(app_id, [])
            for item in asked:
                trigger = self.trigger or readable(item["preferred_trigger"] or "")
                bound[:] = [b for b in bound if b[0] != item["id"]]
                bound.append((item["id"], item["description"] or "", trigger))
            invocation.return_value(GLib.Variant("(ua{sv})", (
                0, {"shortcuts": self.listing(app_id)})))
        else:
            invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    def session_call(self, connection, sender, path, interface, method, parameters, invocation):
        entry = self.sessions.pop(path, None)
        if entry is not None:
            connection.unregister_object(entry[1])
        self.record(method="Session.Close", session=path)
        invocation.return_value(None)


def readable(trigger: str) -> str:
    """ "CTRL+ALT+p" as a desktop shows it: "Ctrl+Alt+P"."""
    names = {"CTRL": "Ctrl", "ALT": "Alt", "SHIFT": "Shift", "LOGO": "Super"}
    parts = trigger.split("+")
    return "+".join([names.get(p, p) for p in parts[:-1]] + [parts[-1].upper()])


def main() -> int:
    parser = argparse.ArgumentParser()
    parser.add_argument("name")
    parser.add_argument("record")
    parser.add_argument("--refuse", action="store_true")
    parser.add_argument("--trigger")
    options = parser.parse_args()
    address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
    connection = Gio.DBusConnection.new_for_address_sync(
        address, Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT |
        Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    backend = Backend(connection, options.record, options.refuse, options.trigger)
    reply = connection.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                 "org.freedesktop.DBus", "RequestName",
                                 GLib.Variant("(su)", (options.name, 4)), None,
                                 Gio.DBusCallFlags.NONE, -1, None)
    if reply.unpack()[0] != 1:
        print("could not own " + options.name, file=sys.stderr)
        return 1
    print("ready", flush=True)
    loop = GLib.MainLoop()
    connection.connect("closed", lambda *args: loop.quit())
    backend.record(method="start")
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
