"""The two system services the program listens to, on a private bus that plays the system bus:
the network manager's connectivity (read by GIO's "networkmanager" network monitor) and
logind's sleep signal.

    system_services.py BUS_ADDRESS

Prints "ready" once both names are owned, then reads commands from standard input, one a line,
and answers each with "ok":
    connectivity N   sets the network manager's Connectivity (1 none ... 4 full) and says so
    sleep / resume   emits logind's PrepareForSleep(true) / PrepareForSleep(false)
"""

from __future__ import annotations

import sys
import threading

from gi.repository import Gio, GLib

NM_NAME = "org.freedesktop.NetworkManager"
NM_PATH = "/org/freedesktop/NetworkManager"
LOGIN_NAME = "org.freedesktop.login1"
LOGIN_PATH = "/org/freedesktop/login1"

INTROSPECTION = f"""
<node>
  <interface name="{NM_NAME}">
    <property name="State" type="u" access="read"/>
    <property name="Connectivity" type="u" access="read"/>
    <signal name="PropertiesChanged"><arg type="a{{sv}}"/></signal>
  </interface>
  <interface name="org.freedesktop.login1.Manager">
    <signal name="PrepareForSleep"><arg type="b"/></signal>
  </interface>
</node>
"""

# NetworkManager's "connected, global" state; connectivity starts at "none".
properties = {"State": 70, "Connectivity": 1}


def main() -> int:
    address = sys.argv[1]
    bus = Gio.DBusConnection.new_for_address_sync(
        address,
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
        | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION,
        None, None)
    info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
    nm_interface = info.lookup_interface(NM_NAME)

    def get_property(connection, sender, path, interface, name):
        return GLib.Variant("u", properties[name])

    def method_call(connection, sender, path, interface, method, parameters, invocation):
        invocation.return_dbus_error("org.freedesktop.DBus.Error.UnknownMethod", method)

    bus.register_object(NM_PATH, nm_interface, method_call, get_property, None)
    for name in (NM_NAME, LOGIN_NAME):
        reply = bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                              "org.freedesktop.DBus", "RequestName",
                              GLib.Variant("(su)", (name, 4)), None,
                              Gio.DBusCallFlags.NONE, -1, None)
        if reply.unpack()[0] != 1:
            print(f"could not own {name}", file=sys.stderr, flush=True)
            return 1

    loop = GLib.MainLoop()

    def run(command: str) -> bool:
        words = command.split()
        if words[:1] == ["connectivity"] and len(words) == 2:
            properties["Connectivity"] = int(words[1])
            changed = {"Connectivity": GLib.Variant("u", properties["Connectivity"])}
            bus.emit_signal(None, NM_PATH, "org.freedesktop.DBus.Properties",
                            "PropertiesChanged",
                            GLib.Variant("(sa{sv}as)", (NM_NAME, changed, [])))
            bus.emit_signal(None, NM_PATH, NM_NAME, "PropertiesChanged",
                            GLib.Variant("(a{sv})", (changed,)))
        elif words in (["sleep"], ["resume"]):
            bus.emit_signal(None, LOGIN_PATH, "org.freedesktop.login1.Manager",
                            "PrepareForSleep", GLib.Variant("(b)", (words[0] == "sleep",)))
        else:
            print(f"unknown command: {command!r}", flush=True)
            return False
        bus.flush_sync(None)
        print("ok", flush=True)
        return False

    def read_commands():
        for line in sys.stdin:
            if line.strip():
                GLib.idle_add(run, line.strip())
        GLib.idle_add(loop.quit)

    threading.Thread(target=read_commands, daemon=True).start()
    print("ready", flush=True)
    loop.run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
