#!/usr/bin/env python3
"""A stand-in StatusNotifierWatcher on the session bus, for the tray tests.

It owns org.kde.StatusNotifierWatcher (so Qt exports its tray icon as a StatusNotifierItem)
and plays the tray host: it answers one JSON command per line on standard input with one JSON
line on standard output.

  {"cmd": "items"}                  -> {"items": [{"service", "path"}]}
  {"cmd": "props"}                  -> {"tooltip", "menu", "status", "id"} of the first item
  {"cmd": "menu"}                   -> {"items": [{"id", "label", "enabled", "visible", "type"}]}
  {"cmd": "click", "label": "Quit"} -> {"ok": true}  (the menu item's "clicked" event)
  {"cmd": "activate"}               -> {"ok": true}  (a left click on the icon)
  {"cmd": "context"}                -> {"ok": true}  (a right click on the icon)
Errors answer {"error": text}. It prints {"ready": true} once it owns the name.
"""
import json
import sys
import time

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

WATCHER = "org.kde.StatusNotifierWatcher"
ITEM = "org.kde.StatusNotifierItem"
MENU = "com.canonical.dbusmenu"
PROPS = "org.freedesktop.DBus.Properties"


class Watcher(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.bus = bus
        self.items = []

    @dbus.service.method(WATCHER, in_signature="s", out_signature="", sender_keyword="sender")
    def RegisterStatusNotifierItem(self, service, sender=None):
        # Qt passes its well-known name; other hosts may pass an object path.
        if service.startswith("/"):
            entry = {"service": sender, "path": service}
        else:
            entry = {"service": service, "path": "/StatusNotifierItem"}
        if entry not in self.items:
            self.items.append(entry)
        self.StatusNotifierItemRegistered(entry["service"])

    @dbus.service.method(WATCHER, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="s")
    def StatusNotifierItemRegistered(self, service):
        pass

    @dbus.service.signal(WATCHER, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def _props(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array([i["service"] for i in self.items], signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, interface, name):
        return self._props()[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interface):
        return self._props()

    # Qt reads the properties through an introspected proxy, so they must be declared.
    @dbus.service.method(dbus.INTROSPECTABLE_IFACE, in_signature="", out_signature="s",
                         path_keyword="object_path", connection_keyword="connection")
    def Introspect(self, object_path, connection):
        xml = super().Introspect(object_path, connection)
        declared = (
            '<property name="RegisteredStatusNotifierItems" type="as" access="read"/>'
            '<property name="IsStatusNotifierHostRegistered" type="b" access="read"/>'
            '<property name="ProtocolVersion" type="i" access="read"/>'
        )
        marker = '<interface name="%s">' % WATCHER
        return xml.replace(marker, marker + declared, 1)


def plain(value):
    if isinstance(value, (dbus.String, dbus.ObjectPath)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    if isinstance(value, (dbus.Int32, dbus.UInt32, dbus.Int64, dbus.Byte)):
        return int(value)
    if isinstance(value, (dbus.Array, list, dbus.Struct, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.Dictionary, dict)):
        return {str(k): plain(v) for k, v in value.items()}
    return value


class Host:
    def __init__(self, bus, watcher):
        self.bus = bus
        self.watcher = watcher

    def item(self):
        if not self.watcher.items:
            raise RuntimeError("no item registered")
        entry = self.watcher.items[-1]
        return self.bus.get_object(entry["service"], entry["path"]), entry["service"]

    def prop(self, name):
        obj, _ = self.item()
        return obj.Get(ITEM, name, dbus_interface=PROPS)

    def menu_object(self):
        _, service = self.item()
        return self.bus.get_object(service, str(self.prop("Menu")))

    def layout(self):
        menu = self.menu_object()
        _revision, root = menu.GetLayout(0, -1, dbus.Array([], signature="s"), dbus_interface=MENU)
        out = []
        for child in root[2]:
            cid, props = int(child[0]), child[1]
            out.append({
                "id": cid,
                "label": str(props.get("label", "")),
                "enabled": bool(props.get("enabled", True)),
                "visible": bool(props.get("visible", True)),
                "type": str(props.get("type", "standard")),
                "icon": bool(props.get("icon-name", "") or props.get("icon-data", b"")),
                "toggle": str(props.get("toggle-type", "")),
                "shortcut": plain(props.get("shortcut", [])),
            })
        return out

    def run(self, msg):
        cmd = msg.get("cmd")
        if cmd == "items":
            return {"items": self.watcher.items}
        if cmd == "props":
            tip = plain(self.prop("ToolTip"))
            return {
                "tooltip": tip[2] if len(tip) > 2 else "",
                "menu": str(self.prop("Menu")),
                "status": str(self.prop("Status")),
                "id": str(self.prop("Id")),
                "iconSizes": [[p[0], p[1]] for p in plain(self.prop("IconPixmap"))],
            }
        if cmd == "menu":
            return {"items": self.layout()}
        if cmd == "click":
            menu = self.menu_object()
            # A tray host asks before it shows the menu, then sends the click.
            menu.AboutToShow(0, dbus_interface=MENU)
            for entry in self.layout():
                if entry["label"] == msg["label"]:
                    menu.Event(entry["id"], "clicked", dbus.Int32(0, variant_level=1),
                               dbus.UInt32(int(time.time()) & 0xFFFFFFFF), dbus_interface=MENU)
                    return {"ok": True}
            raise RuntimeError("no menu item " + msg["label"])
        if cmd in ("activate", "context"):
            obj, _ = self.item()
            method = "Activate" if cmd == "activate" else "ContextMenu"
            getattr(obj, method)(dbus.Int32(10), dbus.Int32(10), dbus_interface=ITEM)
            return {"ok": True}
        raise RuntimeError("unknown command " + str(cmd))


def main():
    DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    watcher = Watcher(bus)
    name = dbus.service.BusName(WATCHER, bus, do_not_queue=True)
    host = Host(bus, watcher)

    def on_line(source, _condition):
        line = source.readline()
        if not line:
            loop.quit()
            return False
        try:
            answer = host.run(json.loads(line))
        except Exception as err:  # every failure goes back to the test as text
            answer = {"error": str(err)}
        print(json.dumps(answer), flush=True)
        return True

    loop = GLib.MainLoop()
    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, on_line)
    print(json.dumps({"ready": True, "name": str(name.get_name())}), flush=True)
    loop.run()


if __name__ == "__main__":
    main()
