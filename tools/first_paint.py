#!/usr/bin/env python3
"""How long a program takes from its start to a painted window: starts PROGRAM [ARGUMENTS...] and
watches the top of the X screen (DISPLAY from the environment, nothing else on it) until a pixel is no
longer black; prints the milliseconds and leaves the program running, its process id on the second
line. Usage: first_paint.py PROGRAM [ARGUMENTS...]"""
import subprocess, sys, time

from x_picture import open_display, picture, x


def painted(display, root, width, rows):
    data = picture(display, root, width, rows)
    return bool(data) and data.count(0) != len(data)


display = open_display()
if not display:
    sys.exit("first_paint: cannot open the display")
root = x.XDefaultRootWindow(display)
width, rows = x.XDisplayWidth(display, 0), x.XDisplayHeight(display, 0) // 8
if painted(display, root, width, rows):
    sys.exit("first_paint: the screen is not black before the program starts")
start = time.monotonic()
program = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
while not painted(display, root, width, rows):
    if program.poll() is not None or time.monotonic() - start > 10:
        sys.exit("first_paint: no window was painted")
    time.sleep(0.001)
print(round((time.monotonic() - start) * 1000))
print(program.pid)
