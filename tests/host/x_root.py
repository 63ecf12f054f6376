#!/usr/bin/python3
"""Paints the root window in one colour, as a desktop's wallpaper setter does.

usage: x_root.py RRGGBB
"""
import sys

from Xlib import display

d = display.Display()
screen = d.screen()
rgb = int(sys.argv[1], 16)
# alloc_color takes 16-bit channels.
colour = screen.default_colormap.alloc_color(((rgb >> 16) & 255) * 257, ((rgb >> 8) & 255) * 257, (rgb & 255) * 257)
screen.root.change_attributes(background_pixel=colour.pixel)
screen.root.clear_area(0, 0, 0, 0)
d.sync()
