#!/usr/bin/python3
"""What the X server says about the pointer and the keyboard map, as one JSON line.

usage: x_input.py pointer   {"x": ..., "y": ..., "buttons": [1, 3]}   (the buttons held down)
       x_input.py keymap    {"min": ..., "map": [[keysym, ...], ...]}  (every keycode's keysyms)
"""
import json
import sys

from Xlib import X, display

d = display.Display()
if sys.argv[1] == 'pointer':
    p = d.screen().root.query_pointer()
    masks = [(1, X.Button1Mask), (2, X.Button2Mask), (3, X.Button3Mask), (4, X.Button4Mask), (5, X.Button5Mask)]
    print(json.dumps({'x': p.root_x, 'y': p.root_y, 'buttons': [n for n, m in masks if p.mask & m]}))
elif sys.argv[1] == 'keymap':
    first, last = d.display.info.min_keycode, d.display.info.max_keycode
    print(json.dumps({'min': first, 'map': [list(k) for k in d.get_keyboard_mapping(first, last - first + 1)]}))
else:
    sys.exit(f'unknown command {sys.argv[1]}')
