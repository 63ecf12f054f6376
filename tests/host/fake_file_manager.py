#!/usr/bin/env python3
"""A stand-in file manager on the session bus: it owns org.freedesktop.FileManager1 and prints
one JSON line per ShowItems call ({"show": [uri, ...], "startup": id}) on standard output, after
{"ready": true} once it owns the name."""
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.FileManager1"


class FileManager(dbus.service.Object):
    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItems(self, uris, startup):
        print(json.dumps({"show": [str(u) for u in uris], "startup": str(startup)}), flush=True)

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowFolders(self, uris, startup):
        pass

    @dbus.service.method(NAME, in_signature="ass", out_signature="")
    def ShowItemProperties(self, uris, startup):
        pass


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    name = dbus.service.BusName(NAME, bus, do_not_queue=True)
    FileManager(bus, "/org/freedesktop/FileManager1")
    print(json.dumps({"ready": True}), flush=True)
    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_HUP, lambda *a: loop.quit() or False)
    loop.run()
    del name


if __name__ == "__main__":
    main()
