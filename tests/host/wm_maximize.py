#!/usr/bin/python3
# Asks the window manager to maximise a window, as a pager or a maximise key does: an EWMH
# _NET_WM_STATE client message (add both maximised states) to the root window.
import sys

from wm_message import send

# _NET_WM_STATE_ADD, both maximised states, from a pager.
send(int(sys.argv[1], 0), b"_NET_WM_STATE", [1, b"_NET_WM_STATE_MAXIMIZED_VERT", b"_NET_WM_STATE_MAXIMIZED_HORZ", 2])
