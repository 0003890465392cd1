#!/usr/bin/env python3
"""How long a program takes from its start to a painted window: starts PROGRAM [ARGUMENTS...] and
watches the top of the X screen (DISPLAY from the environment, nothing else on it) until a pixel is no
longer black; prints the milliseconds and leaves the program running, its process id on the second
line. Usage: first_paint.py PROGRAM [ARGUMENTS...]"""
import ctypes, subprocess, sys, time

x = ctypes.cdll.LoadLibrary("libX11.so.6")
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XDefaultRootWindow.restype = ctypes.c_ulong
x.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
x.XDisplayWidth.argtypes = [ctypes.c_void_p, ctypes.c_int]
x.XDisplayHeight.argtypes = [ctypes.c_void_p, ctypes.c_int]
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


def painted(display, root, width, rows):
    image = x.XGetImage(display, root, 0, 0, width, rows, AllPlanes, ZPixmap)
    if not image:
        return False
    header = XImage.from_address(image)
    data = ctypes.string_at(header.data, header.bytes_per_line * header.height)
    x.XDestroyImage(image)
    return data.count(0) != len(data)


display = x.XOpenDisplay(None)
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
