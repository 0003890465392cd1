#!/usr/bin/env python3
"""When a key typed into a window shows on it, on the clock of the wall (so that another program of
this machine, a browser, can set its own times beside these): for each line KEY read, types KEY into
the window WINDOW (DISPLAY from the environment) with xdotool, watches it until its picture changes
(2 s at most), and prints one line "BEFORE TYPED SEEN": the milliseconds since the epoch before
xdotool started, once it had typed the key, and when the window showed its effect (-1: it never did).
Usage: key_seen.py WINDOW   (keys on its input, one a line)"""
import subprocess, sys, time

from x_picture import open_display, picture


def main():
    window = int(sys.argv[1])
    display = open_display()
    if not display:
        sys.exit("key_seen.py: no display")
    for line in sys.stdin:
        before = picture(display, window)
        start = time.time()
        subprocess.run(["xdotool", "key", "--window", str(window), line.strip()], check=True)
        typed = time.time()
        seen = -1.0
        while time.time() - start < 2:
            if picture(display, window) != before:
                seen = time.time()
                break
        print(f"{start * 1000:.2f} {typed * 1000:.2f} {seen * 1000 if seen > 0 else -1:.2f}", flush=True)


main()
