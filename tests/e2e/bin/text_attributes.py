#!/usr/bin/python3
"""The text attributes of accessible objects: for each object of one role in one process, its
name and the default attributes of its text (the engine gives "direction" and "language"
among them), as JSON.

text_attributes.py --pid PID ROLE
[{"name", "attributes": {"direction": "rtl", "language": "ar", ...}}, ...]
"""

import argparse
import json

import pyatspi


def walk(acc, depth=0):
    if depth > 60:
        return
    yield acc
    for i in range(acc.childCount):
        child = acc.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int, required=True)
    parser.add_argument("role")
    args = parser.parse_args()
    found = []
    for app in pyatspi.Registry.getDesktop(0):
        if app is None or app.get_process_id() != args.pid:
            continue
        for acc in walk(app):
            try:
                if acc.getRoleName() != args.role:
                    continue
                text = acc.queryText()
                pairs = [item.split(":", 1) for item in text.getDefaultAttributes().split(";")]
                found.append({"name": acc.name or text.getText(0, 40),
                              "attributes": {pair[0]: pair[1] for pair in pairs
                                             if len(pair) == 2}})
            except Exception:  # an object that went away while we walked the tree
                continue
    print(json.dumps(found))


if __name__ == "__main__":
    main()
