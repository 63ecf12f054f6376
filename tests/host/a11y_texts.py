#!/usr/bin/env python3
"""Prints, as JSON, the texts a screen reader finds in the windows of process PID whose name
is NAME: {"windows": [{"name", "texts": [...], "buttons": [...]}]}."""
import json
import sys

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi  # noqa: E402


def walk(node, texts, buttons, depth=0):
    if node is None or depth > 30:
        return
    role = node.get_role_name()
    name = node.get_name() or ""
    if role in ("push button", "button"):
        buttons.append(name)
    elif role in ("label", "text", "static"):
        text = name
        try:
            text = Atspi.Text.get_text(node, 0, Atspi.Text.get_character_count(node)) or name
        except Exception:  # no text interface: the name is what is read
            pass
        if text:
            texts.append(text)
    for i in range(node.get_child_count()):
        walk(node.get_child_at_index(i), texts, buttons, depth + 1)


def main():
    pid, title = int(sys.argv[1]), sys.argv[2]
    desktop = Atspi.get_desktop(0)
    out = []
    for i in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(i)
        if app is None or app.get_process_id() != pid:
            continue
        for j in range(app.get_child_count()):
            win = app.get_child_at_index(j)
            if win is not None and win.get_name() == title:
                texts, buttons = [], []
                walk(win, texts, buttons)
                out.append({"name": win.get_name(), "texts": texts, "buttons": buttons})
    print(json.dumps({"windows": out}))


if __name__ == "__main__":
    main()
