#!/usr/bin/env python3
"""How much later a key's effect shows on another machine's screen than on the screen of the machine
it was typed on: sends KEYS keys in turn (a key then its opposite, so the screen goes back and forth)
to the window SPEAKER, watches both windows (DISPLAY from the environment; the two side by side, not
covering each other) until each has changed, and prints one line per key with the milliseconds each
took from the key, then the median and the worst of the difference.
Usage: key_latency.py SPEAKER_WINDOW LISTENER_WINDOW COUNT KEY OPPOSITE_KEY"""
import ctypes, statistics, subprocess, sys, time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XGetImage.restype = ctypes.c_void_p
x.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                        ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
x.XDestroyImage.argtypes = [ctypes.c_void_p]
ZPixmap = 2
AllPlanes = 0xFFFFFFFF


class XImage(ctypes.Structure):  # the leading fields of Xlib's XImage
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.c_void_p), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int),
                ("bitmap_pad", ctypes.c_int), ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int),
                ("bits_per_pixel", ctypes.c_int)]


def picture(display, window):
    image = x.XGetImage(display, window, 0, 0, 640, 480, AllPlanes, ZPixmap)
    if not image:
        return b""
    header = XImage.from_address(image)
    data = ctypes.string_at(header.data, header.bytes_per_line * header.height)
    x.XDestroyImage(image)
    return data


def main():
    speaker, listener, count, key, opposite = int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), \
        sys.argv[4], sys.argv[5]
    display = x.XOpenDisplay(None)
    if not display:
        sys.exit("key_latency.py: no display")
    differences = []
    for i in range(count):
        before = {w: picture(display, w) for w in (speaker, listener)}
        subprocess.run(["xdotool", "key", "--window", str(speaker), key if i % 2 == 0 else opposite],
                       check=True)
        sent = time.monotonic()
        seen = {}
        while len(seen) < 2 and time.monotonic() - sent < 2:
            for w in (speaker, listener):
                if w not in seen and picture(display, w) != before[w]:
                    seen[w] = time.monotonic()
        if len(seen) < 2:
            sys.exit(f"key_latency.py: key {i + 1} changed {len(seen)} of the two screens in 2 s")
        a, b = (seen[speaker] - sent) * 1000, (seen[listener] - sent) * 1000
        differences.append(b - a)
        print(f"key {i + 1}: its own screen {a:.1f} ms, the other's {b:.1f} ms, {b - a:+.1f} ms")
        time.sleep(0.3)  # the game is still again
    # How long one look at both windows takes: the measure's own resolution.
    start = time.monotonic()
    for _ in range(20):
        picture(display, speaker)
        picture(display, listener)
    look = (time.monotonic() - start) / 20 * 1000
    differences.sort()
    print(f"the other's screen later by: median {statistics.median(differences):.1f} ms, "
          f"worst {differences[-1]:.1f} ms ({count} keys; a look at both screens takes {look:.1f} ms)")


main()
