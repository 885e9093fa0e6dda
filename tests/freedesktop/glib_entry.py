#!/usr/bin/python3
"""Reads a desktop entry with GLib's reader and starts each of its actions the way a GLib
desktop does, printing what it found, one line each:

    name<TAB>NAME
    app<TAB>ARGV, its words joined by TAB
    action<TAB>ID<TAB>NAME<TAB>ARGV

    glib_entry.py ENTRY RECORD_FOLDER

The application and each action must start a program that writes its argv, one word a line, to $VEXAL_RECORD.
Exits 2 when GLib refuses the entry, 3 when one did not start within 10 s, and 77 when
GLib's Python binding is missing.
"""
import os
import sys
import time

try:
    import gi
    gi.require_version("Gio", "2.0")
    from gi.repository import Gio
except (ImportError, ValueError) as error:
    print(f"glib_entry: GLib's Python binding is missing (python3-gi): {error}", file=sys.stderr)
    sys.exit(77)


def main():
    entry, records = sys.argv[1], sys.argv[2]
    # Launching needs no bus; without one GLib does not try to start one either.
    for name in ("DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY"):
        os.environ.pop(name, None)
    try:
        info = Gio.DesktopAppInfo.new_from_filename(entry)
    except TypeError:
        info = None
    if info is None:
        print(f"glib_entry: GLib refused {entry}", file=sys.stderr)
        return 2
    print("name\t" + info.get_name())
    launches = [("app", [], lambda: info.launch([], None))]
    for action in info.list_actions():
        launches.append(("action", [action, info.get_action_name(action)],
                         lambda action=action: info.launch_action(action, None)))
    for number, (kind, fields, launch) in enumerate(launches):
        record = os.path.join(records, f"start-{number}")
        os.environ["VEXAL_RECORD"] = record
        launch()
        deadline = time.monotonic() + 10
        while not os.path.exists(record + ".done"):
            if time.monotonic() > deadline:
                print(f"glib_entry: {kind} {' '.join(fields)} did not start", file=sys.stderr)
                return 3
            time.sleep(0.02)
        with open(record, encoding="utf-8") as words:
            argv = words.read().split("\n")[:-1]
        print("\t".join([kind] + fields + argv))
    return 0


if __name__ == "__main__":
    sys.exit(main())
