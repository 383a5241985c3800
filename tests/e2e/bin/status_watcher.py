#!/usr/bin/python3
"""Stands in for the desktop's status icon host on the private session bus.

Usage: status_watcher.py LOG [--no-host]

Owns org.kde.StatusNotifierWatcher and says a host is registered (unless --no-host). Appends one
JSON line per event to LOG:
  {"event": "registered", "service"}    an item registered itself
  {"event": "item", "service", "properties", "layout"}  what it read of the item after that
  {"event": "unregistered", "service"}  the item's name left the bus
  {"event": "tooltip", "tooltip"} and {"event": "status", "status"}  read back after the item's
                                        NewToolTip and NewStatus signals
  {"event": "launcher", "uri", "count", "visible"}  a com.canonical.Unity.LauncherEntry Update
  {"event": "marks", "items"}           the item's menu announced changed check marks
A test drives it through app.vellomar.test.Host on /StatusNotifierWatcher:
  SetHost(b)        a host appears or leaves (the watcher's signals, as a desktop's would)
  Menu() -> s       AboutToShow(0) and GetLayout(0) on the item's menu, as JSON
  Click(s) -> s     opens the menu as Menu() does, then sends the dbusmenu Event "clicked" to the
                    item with that label; answers the layout it clicked in
  Activate()        a click on the icon
Prints "ready" once the name is owned.
"""

import json
import sys
import time

from gi.repository import Gio, GLib

NAME = "org.kde.StatusNotifierWatcher"
PATH = "/StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"

INTROSPECTION = """
<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
    <signal name="StatusNotifierHostUnregistered"/>
  </interface>
  <interface name="app.vellomar.test.Host">
    <method name="SetHost"><arg type="b" direction="in"/></method>
    <method name="Menu"><arg type="s" direction="out"/></method>
    <method name="Click"><arg type="s" direction="in"/><arg type="s" direction="out"/></method>
    <method name="Activate"/>
  </interface>
</node>
"""


def plain(value):
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, (bytes, bytearray)):
        return len(value)
    if isinstance(value, (list, tuple)):
        return [plain(item) for item in value]
    if isinstance(value, dict):
        return {str(key): plain(item) for key, item in value.items()}
    return value


def layout_items(layout):
    """The root's children as [{"id", "label", "type", "toggle-type", "toggle-state"}, ...]."""
    _, _, children = layout
    items = []
    for child in children:
        ident, props, _ = child
        items.append(dict({"id": ident}, **plain(props)))
    return items


class Watcher:
    def __init__(self, log_path: str, host: bool) -> None:
        self.log_path = log_path
        self.host = host
        self.items: list[str] = []
        self.watches: dict[str, int] = {}
        self.bus = None

    def write(self, entry: dict) -> None:
        entry["time"] = time.time()
        with open(self.log_path, "a", encoding="utf-8") as out:
            out.write(json.dumps(entry) + "\n")

    def emit(self, name: str, args=None) -> None:
        self.bus.emit_signal(None, PATH, NAME, name, args)

    def item_call(self, service: str, path: str, interface: str, method: str, args, reply: str):
        return self.bus.call_sync(service, path, interface, method, args,
                                  GLib.VariantType(reply), Gio.DBusCallFlags.NO_AUTO_START,
                                  5000, None).unpack()

    def properties(self, service: str) -> dict:
        (props,) = self.item_call(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                  "GetAll", GLib.Variant("(s)", (ITEM,)), "(a{sv})")
        return props

    def menu(self, service: str) -> list:
        menu_path = self.properties(service)["Menu"]
        self.item_call(service, menu_path, MENU, "AboutToShow", GLib.Variant("(i)", (0,)), "(b)")
        _, layout = self.item_call(service, menu_path, MENU, "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), "(u(ia{sv}av))")
        return layout_items(layout)

    def read_item(self, service: str) -> bool:
        try:
            self.write({"event": "item", "service": service,
                        "properties": plain(self.properties(service)),
                        "layout": self.menu(service)})
        except GLib.Error as error:
            self.write({"event": "error", "service": service, "message": error.message})
        return False

    def item_signal(self, connection, sender, path, interface, signal, params) -> None:
        service = next((s for s in self.items if self.owner(s) == sender), None)
        if service is None:
            return
        try:
            props = self.properties(service)
        except GLib.Error as error:
            self.write({"event": "error", "service": service, "message": error.message})
            return
        if signal == "NewToolTip":
            self.write({"event": "tooltip", "tooltip": props["ToolTip"][2]})
        elif signal == "NewStatus":
            self.write({"event": "status", "status": props["Status"],
                        "signalled": params.unpack()[0]})

    def marks_signal(self, connection, sender, path, interface, signal, params) -> None:
        updated, _ = params.unpack()
        self.write({"event": "marks", "items": [{"id": i, **plain(p)} for i, p in updated]})

    def launcher_signal(self, connection, sender, path, interface, signal, params) -> None:
        uri, props = params.unpack()
        self.write({"event": "launcher", "uri": uri, "count": props.get("count"),
                    "visible": props.get("count-visible"), "path": path})

    def owner(self, name: str) -> str | None:
        try:
            (owner,) = self.bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus",
                                          "org.freedesktop.DBus", "GetNameOwner",
                                          GLib.Variant("(s)", (name,)), GLib.VariantType("(s)"),
                                          Gio.DBusCallFlags.NONE, 2000, None).unpack()
            return owner
        except GLib.Error:
            return None

    def item_vanished(self, connection, name) -> None:
        if name in self.items:
            self.items.remove(name)
            Gio.bus_unwatch_name(self.watches.pop(name))
            self.write({"event": "unregistered", "service": name})
            self.emit("StatusNotifierItemUnregistered", GLib.Variant("(s)", (name,)))

    def current(self) -> str:
        if not self.items:
            raise GLib.Error("no item is registered")
        return self.items[-1]

    def call(self, connection, sender, path, interface, method, params, invocation) -> None:
        try:
            if method == "RegisterStatusNotifierItem":
                (service,) = params.unpack()
                if service.startswith("/"):
                    service = sender
                invocation.return_value(None)
                if service not in self.items:
                    self.items.append(service)
                    self.watches[service] = Gio.bus_watch_name_on_connection(
                        self.bus, service, Gio.BusNameWatcherFlags.NONE, None, self.item_vanished)
                self.write({"event": "registered", "service": service})
                self.emit("StatusNotifierItemRegistered", GLib.Variant("(s)", (service,)))
                GLib.idle_add(self.read_item, service)
            elif method == "RegisterStatusNotifierHost":
                invocation.return_value(None)
            elif method == "SetHost":
                (self.host,) = params.unpack()
                invocation.return_value(None)
                self.emit("StatusNotifierHostRegistered" if self.host
                          else "StatusNotifierHostUnregistered")
            elif method == "Menu":
                invocation.return_value(GLib.Variant("(s)", (json.dumps(self.menu(self.current())),)))
            elif method == "Click":
                (label,) = params.unpack()
                service = self.current()
                items = self.menu(service)
                target = next(item for item in items if item.get("label") == label)
                menu_path = self.properties(service)["Menu"]
                invocation.return_value(GLib.Variant("(s)", (json.dumps(items),)))
                self.item_call(service, menu_path, MENU, "Event",
                               GLib.Variant("(isvu)", (target["id"], "clicked",
                                                       GLib.Variant("i", 0), 0)), "()")
            elif method == "Activate":
                invocation.return_value(None)
                self.item_call(self.current(), "/StatusNotifierItem", ITEM, "Activate",
                               GLib.Variant("(ii)", (0, 0)), "()")
        except (GLib.Error, StopIteration) as error:
            try:
                invocation.return_dbus_error("app.vellomar.test.Error", str(error))
            except Exception:  # already answered: the error is the log's
                self.write({"event": "error", "message": str(error)})

    def get_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", self.items)
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", self.host)
        if name == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def acquired(self, connection, name) -> None:
        print("ready", flush=True)

    def start(self, connection, name) -> None:
        self.bus = connection
        info = Gio.DBusNodeInfo.new_for_xml(INTROSPECTION)
        for interface in info.interfaces:
            connection.register_object(PATH, interface, self.call, self.get_property, None)
        for signal in ("NewToolTip", "NewStatus"):
            connection.signal_subscribe(None, ITEM, signal, None, None,
                                        Gio.DBusSignalFlags.NONE, self.item_signal)
        connection.signal_subscribe(None, MENU, "ItemsPropertiesUpdated", None, None,
                                    Gio.DBusSignalFlags.NONE, self.marks_signal)
        connection.signal_subscribe(None, "com.canonical.Unity.LauncherEntry", "Update", None,
                                    None, Gio.DBusSignalFlags.NONE, self.launcher_signal)


def main() -> int:
    watcher = Watcher(sys.argv[1], "--no-host" not in sys.argv[2:])
    Gio.bus_own_name(Gio.BusType.SESSION, NAME, Gio.BusNameOwnerFlags.NONE, watcher.start,
                     watcher.acquired, lambda *args: sys.exit(1))
    GLib.MainLoop().run()
    return 0


if __name__ == "__main__":
    sys.exit(main())
