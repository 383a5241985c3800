#!/usr/bin/python3
"""A small X client for the tests: a window that can take the focus, and that can hold a key.

client.py --title TITLE [--grab ACCEL]
With --grab it grabs the key combination system-wide (as another application holding the
Quick Compose combination would) and prints "grabbed" or "not grabbed"; it prints "ready"
once its window is shown, and every key press it receives as "key NAME".
"""

import argparse
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
gi.require_version("Keybinder", "3.0")
from gi.repository import Gdk, Gtk, Keybinder  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--title", default="Other client")
    parser.add_argument("--grab")
    args = parser.parse_args()
    Gtk.init([])
    if args.grab:
        Keybinder.init()
        Keybinder.set_use_cooked_accelerators(False)
        ok = Keybinder.bind(args.grab, lambda keystring: print("hotkey", keystring, flush=True))
        print("grabbed" if ok else "not grabbed", flush=True)
    window = Gtk.Window(title=args.title)
    window.set_default_size(300, 200)
    window.move(40, 40)
    entry = Gtk.Entry()
    window.add(entry)
    window.connect("destroy", Gtk.main_quit)

    def on_key(_widget, event):
        print("key", Gdk.keyval_name(event.keyval), flush=True)
        return False

    window.connect("key-press-event", on_key)
    window.show_all()
    print("ready", flush=True)
    Gtk.main()


if __name__ == "__main__":
    sys.exit(main())
