#!/usr/bin/env python3
"""Watches the X server for client windows as they map and first show colour.

usage: x_window.py watch

Prints one JSON line per event, with the wall-clock time in milliseconds:
  {"event": "ready", "t": ...}                        listening; start the process now
  {"event": "mapped", "id": ..., "pid": ..., "title": ..., "width": ..., "height": ..., "t": ...}
  {"event": "painted", "id": ..., "pid": ..., "title": ..., "t": ..., "fraction": ...}
"Painted" means that more than half of the window's pixels hold colour: a frameless, transparent
window that has not drawn yet is all zeroes. Runs until its standard input closes.
"""
import json
import select
import sys
import time

from Xlib import X, display, error

PAINTED_FRACTION = 0.5


def now_ms():
    return int(time.time() * 1000)


def say(**fields):
    print(json.dumps(fields), flush=True)


class Watcher:
    def __init__(self):
        self.d = display.Display()
        # Windows come and go between our requests: a window gone meanwhile is no news.
        self.d.set_error_handler(lambda err, request: None)
        self.root = self.d.screen().root
        self.net_wm_pid = self.d.intern_atom("_NET_WM_PID")
        self.net_wm_name = self.d.intern_atom("_NET_WM_NAME")
        self.utf8 = self.d.intern_atom("UTF8_STRING")
        self.pending = {}  # window id -> (window, fields): mapped, not painted yet
        self.root.change_attributes(event_mask=X.SubstructureNotifyMask)
        self.d.sync()
        # Windows made before this watcher started (a window manager's frame holds the client).
        for child in self.root.query_tree().children:
            self.follow(child)
            try:
                for grandchild in child.query_tree().children:
                    self.follow(grandchild)
            except error.XError:
                pass

    def owner(self, win):
        prop = win.get_full_property(self.net_wm_pid, X.AnyPropertyType)
        return prop.value[0] if prop and len(prop.value) else None

    def title(self, win):
        prop = win.get_full_property(self.net_wm_name, self.utf8)
        if prop and prop.value:
            v = prop.value
            return v.decode("utf-8", "replace") if isinstance(v, bytes) else str(v)
        name = win.get_wm_name()
        return name.decode("utf-8", "replace") if isinstance(name, bytes) else (name or "")

    def follow(self, win):
        try:
            win.change_attributes(event_mask=X.StructureNotifyMask)
            self.d.sync()
            if win.get_attributes().map_state == X.IsViewable:
                self.mapped(win)
        except error.XError:
            pass

    def mapped(self, win):
        if win.id in self.pending:
            return
        try:
            pid = self.owner(win)
            if pid is None:
                return
            g = win.get_geometry()
            fields = {"id": win.id, "pid": pid, "title": self.title(win)}
        except error.XError:
            return
        say(event="mapped", **fields, width=g.width, height=g.height, t=now_ms())
        self.pending[win.id] = (win, fields)

    def fraction(self, win):
        g = win.get_geometry()
        img = win.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xFFFFFFFF)
        data = img.data
        step = 4 * 7  # every 7th pixel is plenty
        total = coloured = 0
        for i in range(0, len(data) - 3, step):
            total += 1
            if data[i] or data[i + 1] or data[i + 2]:
                coloured += 1
        return coloured / total if total else 0.0

    def check_paint(self):
        for wid, (win, fields) in list(self.pending.items()):
            try:
                f = self.fraction(win)
            except error.XError:
                del self.pending[wid]
                continue
            if f > PAINTED_FRACTION:
                say(event="painted", **fields, t=now_ms(), fraction=round(f, 3))
                del self.pending[wid]

    def run(self):
        say(event="ready", t=now_ms())
        fd = self.d.fileno()
        while True:
            wait = 0.01 if self.pending else 0.5
            readable, _, _ = select.select([fd, sys.stdin], [], [], wait)
            if sys.stdin in readable and not sys.stdin.readline():
                return
            while self.d.pending_events():
                ev = self.d.next_event()
                if ev.type == X.CreateNotify:
                    self.follow(ev.window)
                elif ev.type == X.MapNotify:
                    self.mapped(ev.window)
            self.check_paint()


def main():
    if sys.argv[1:] != ["watch"]:
        print(__doc__, file=sys.stderr)
        sys.exit(2)
    try:
        Watcher().run()
    except error.ConnectionClosedError:
        pass  # the display went away


if __name__ == "__main__":
    main()
