#!/usr/bin/python3
"""Reads the X screen through GDK.

screenshot.py OUT.png [X Y W H]   saves the screen, or that rectangle of it, as PNG
screenshot.py --pixels X,Y ...    prints the colours at those points as JSON [[r,g,b], ...]
"""

import json
import sys

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


def grab(x, y, width, height):
    root = Gdk.get_default_root_window()
    pixbuf = Gdk.pixbuf_get_from_window(root, x, y, width, height)
    if pixbuf is None:
        raise SystemExit("could not read the screen")
    return pixbuf


def main(argv):
    root = Gdk.get_default_root_window()
    if root is None:
        raise SystemExit("no display")
    screen_w, screen_h = root.get_width(), root.get_height()
    if argv and argv[0] == "--pixels":
        out = []
        for item in argv[1:]:
            x, y = (int(v) for v in item.split(","))
            x = min(max(x, 0), screen_w - 1)
            y = min(max(y, 0), screen_h - 1)
            pixels = grab(x, y, 1, 1).get_pixels()
            out.append([pixels[0], pixels[1], pixels[2]])
        print(json.dumps(out))
        return 0
    path = argv[0]
    if len(argv) == 5:
        x, y, w, h = (int(v) for v in argv[1:])
        x, y = max(x, 0), max(y, 0)
        w, h = min(w, screen_w - x), min(h, screen_h - y)
    else:
        x, y, w, h = 0, 0, screen_w, screen_h
    grab(x, y, w, h).savev(path, "png", [], [])
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
