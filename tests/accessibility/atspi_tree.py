#!/usr/bin/env python3
"""Prints, as JSON, what a screen reader finds of one running program through AT-SPI.

    atspi_tree.py PID [NAME]
With a NAME, first does the first action (press, toggle) of the first object of that name, as a
screen reader user does. Each node: name, role, states, extents ([x, y, width, height] on the screen, as the program reports
them) and value ([current, minimum, maximum]) where it has one.
Prints null when no program with that process id is on the accessibility bus.
"""
import json
import sys

import pyatspi


def node(accessible, depth=0):
    out = {
        "name": accessible.name,
        "role": accessible.getRoleName(),
        "states": sorted(pyatspi.stateToString(s) for s in accessible.getState().getStates()),
    }
    try:
        box = accessible.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        out["extents"] = [box.x, box.y, box.width, box.height]
    except NotImplementedError:
        pass
    try:
        value = accessible.queryValue()
        out["value"] = [value.currentValue, value.minimumValue, value.maximumValue]
    except NotImplementedError:
        pass
    out["children"] = [] if depth > 40 else [
        node(child, depth + 1) for child in (accessible.getChildAtIndex(i) for i in range(accessible.childCount))
        if child is not None
    ]
    return out


def find(accessible, name, depth=0):
    if accessible.name == name:
        return accessible
    for i in range(accessible.childCount if depth <= 40 else 0):
        child = accessible.getChildAtIndex(i)
        found = child is not None and find(child, name, depth + 1)
        if found:
            return found
    return None


def main():
    pid = int(sys.argv[1])
    for application in pyatspi.Registry.getDesktop(0):
        if application is not None and application.get_process_id() == pid:
            if len(sys.argv) > 2:
                target = find(application, sys.argv[2])
                if target is None:
                    sys.exit("nothing is named " + sys.argv[2])
                target.queryAction().doAction(0)
            print(json.dumps(node(application)))
            return
    print("null")


if __name__ == "__main__":
    main()
