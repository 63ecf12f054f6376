#!/usr/bin/python3
# Asks the window manager to close a window, as its title bar's close button does: an EWMH
# _NET_CLOSE_WINDOW client message to the root window.
import sys

from wm_message import send

# The current time, from a pager.
send(int(sys.argv[1], 0), b"_NET_CLOSE_WINDOW", [0, 2])
