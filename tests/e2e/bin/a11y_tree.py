#!/usr/bin/python3
"""Prints the accessibility tree of the running applications on the session's AT-SPI bus.

a11y_tree.py [--pid PID]   JSON: a list of applications, each a nested node
{"role", "name", "description", "text", "states", "keys", "extents", "described_by",
"children"}
(described_by: the names of the objects that describe it). Only that process's with --pid.
a11y_tree.py --pid PID --do ROLE NAME   runs the first action of the first object with that
role and name (a menu item, say) and prints "done", or exits 1 when there is none.
"""

import argparse
import json
import sys

import pyatspi

MAX_NODES = 4000


def node(acc, budget):
    budget[0] -= 1
    if budget[0] < 0:
        return None
    try:
        item = {"role": acc.getRoleName(), "name": acc.name or ""}
    except Exception:  # an object that went away while we walked the tree
        return None
    try:
        item["description"] = acc.description or ""
    except Exception:
        item["description"] = ""
    try:
        text = acc.queryText()
        item["text"] = text.getText(0, text.characterCount)
    except Exception:
        item["text"] = ""
    try:
        item["states"] = sorted(pyatspi.stateToString(s) for s in acc.getState().getStates())
    except Exception:
        item["states"] = []
    try:
        box = acc.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        item["extents"] = [box.x, box.y, box.width, box.height]
    except Exception:
        item["extents"] = None
    try:
        action = acc.queryAction()
        item["keys"] = [action.getKeyBinding(i) for i in range(action.nActions)]
    except Exception:
        item["keys"] = []
    try:
        item["described_by"] = [
            relation.getTarget(i).name
            for relation in acc.getRelationSet()
            if relation.getRelationType() == pyatspi.RELATION_DESCRIBED_BY
            for i in range(relation.getNTargets())]
    except Exception:
        item["described_by"] = []
    children = []
    try:
        count = acc.childCount
    except Exception:
        count = 0
    for index in range(min(count, 500)):
        try:
            child = node(acc.getChildAtIndex(index), budget)
        except Exception:
            child = None
        if child is not None:
            children.append(child)
    item["children"] = children
    return item


def find(acc, role, name, depth=0):
    if depth > 40:
        return None
    try:
        if acc.getRoleName() == role and acc.name == name:
            return acc
        count = acc.childCount
    except Exception:
        return None
    for index in range(min(count, 500)):
        try:
            found = find(acc.getChildAtIndex(index), role, name, depth + 1)
        except Exception:
            found = None
        if found is not None:
            return found
    return None


def act(pid, role, name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is None or (pid is not None and app.get_process_id() != pid):
                continue
        except Exception:
            continue
        target = find(app, role, name)
        if target is not None:
            target.queryAction().doAction(0)
            print("done")
            return 0
    return 1


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--pid", type=int)
    parser.add_argument("--do", nargs=2, metavar=("ROLE", "NAME"))
    args = parser.parse_args()
    if args.do:
        return act(args.pid, *args.do)
    desktop = pyatspi.Registry.getDesktop(0)
    apps = []
    budget = [MAX_NODES]
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is None:
                continue
            if args.pid is not None and app.get_process_id() != args.pid:
                continue
        except Exception:
            continue
        tree = node(app, budget)
        if tree is not None:
            apps.append(tree)
    json.dump(apps, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
