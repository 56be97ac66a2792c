#!/usr/bin/env python3
"""Reads the control window's accessible tree as a screen reader does, over the
desktop's accessibility bus (AT-SPI), and prints one line per object:
role, name, "enabled" or "disabled", and the names its labels give it.

Usage: accessible_tree.py APPLICATION-NAME [SECONDS]
Waits up to SECONDS (default 20) for the application and its window to be on the bus.
"""
import sys
import time

import pyatspi


def find_application(name):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        app = desktop.getChildAtIndex(index)
        if app is not None and app.name == name and app.childCount > 0:
            return app
    return None


def lines_of(node, depth, out):
    if node is None or depth > 12:
        return
    states = node.getState()
    enabled = "enabled" if states.contains(pyatspi.STATE_SENSITIVE) else "disabled"
    labels = []
    for relation in node.getRelationSet():
        if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY:
            for target in range(relation.getNTargets()):
                labels.append(relation.getTarget(target).name)
    shown = "shown" if states.contains(pyatspi.STATE_SHOWING) else "hidden"
    out.append("%s|%s|%s|%s|labelled-by:%s" % (node.getRoleName(), node.name, enabled, shown, ",".join(labels)))
    for index in range(node.childCount):
        lines_of(node.getChildAtIndex(index), depth + 1, out)


def main():
    name = sys.argv[1]
    limit = float(sys.argv[2]) if len(sys.argv) > 2 else 20.0
    deadline = time.monotonic() + limit
    while True:
        try:
            app = find_application(name)
            if app is not None:
                out = []
                lines_of(app, 0, out)
                # The window is there once its controls are.
                if any(line.startswith("push button|") for line in out):
                    print("\n".join(out))
                    return 0
        except Exception as error:  # the bus answers while the program is still starting
            if time.monotonic() >= deadline:
                print("no accessible tree: %s" % error, file=sys.stderr)
                return 1
        if time.monotonic() >= deadline:
            print("the application %s is not on the accessibility bus" % name, file=sys.stderr)
            return 1
        time.sleep(0.2)


if __name__ == "__main__":
    sys.exit(main())
