#!/usr/bin/env python3
"""Prints, as JSON, what a screen reader finds of one running program through AT-SPI.

    atspi_tree.py PID [NAME]
With a NAME, first does the first action (press, toggle) of the first object of that name, as a
screen reader user does. Each node: name, role, states, extents ([x, y, width, height] on the screen, as the program reports
them) and value ([current, minimum, maximum]) where it has one.
Prints null when no program with that process id is on the accessibility bus.

    atspi_tree.py --listen
Listens, as a screen reader does, for objects that gain the focus, in any program, until ended or
until its input closes: prints "listening" once it does, then one JSON line for each ({"pid",
"name", "role"}). A program started after that knows from its start that someone listens.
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


def listen():
    from gi.repository import GLib

    def heard(event):
        if event.detail1 != 1:
            return
        try:
            source = event.source
            line = {"pid": source.get_process_id(), "name": source.name, "role": source.getRoleName()}
        except Exception:  # the object went while it was asked about
            return
        print(json.dumps(line), flush=True)

    pyatspi.Registry.registerEventListener(heard, "object:state-changed:focused")
    GLib.idle_add(lambda: print("listening", flush=True))
    # Whoever started it is gone, however it went: so is the listener.
    GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_HUP | GLib.IO_IN | GLib.IO_ERR,
                      lambda *_: pyatspi.Registry.stop())
    pyatspi.Registry.start()


def main():
    if sys.argv[1] == "--listen":
        listen()
        return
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
