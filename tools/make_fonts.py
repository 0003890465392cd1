#!/usr/bin/env python3
"""Build src/platform/font_data.cpp: the code page 437 glyphs of the graphics font (8 x 8) and of the
text screen (8 x 16), one byte per row, the high bit the leftmost pixel.

The glyphs come from the console fonts of Debian's console-setup-linux package (public domain):
    /usr/share/consolefonts/Uni2-VGA8.psf.gz and /usr/share/consolefonts/Uni2-VGA16.psf.gz
Each code page 437 character is looked up by its Unicode value in the font's Unicode table. The few
characters the 8 x 8 font lacks are drawn by hand below (HAND_DRAWN); those the 8 x 16 font lacks are
the 8 x 8 glyphs with every row doubled. The fonts show the double-line box characters (U+2550 to
U+256C) with their single-line glyphs, so those are drawn here for both sizes (box_glyph). The generated
file lists all of them.

Usage: tools/make_fonts.py [font directory] > src/platform/font_data.cpp
"""

import gzip
import os
import struct
import sys
import textwrap

FONT_DIR = "/usr/share/consolefonts"
SOURCES = {8: "Uni2-VGA8.psf.gz", 16: "Uni2-VGA16.psf.gz"}

# Code page 437's graphic characters for the control codes 1..31 and for 127.
CONTROL_GLYPHS = "\u263a\u263b\u2665\u2666\u2663\u2660\u2022\u25d8\u25cb\u25d9\u2642\u2640\u266a\u266b\u263c" \
                 "\u25ba\u25c4\u2195\u203c\u00b6\u00a7\u25ac\u21a8\u2191\u2193\u2192\u2190\u221f\u2194\u25b2\u25bc"


def cp437_unicode(code):
    if code == 0:
        return None  # drawn blank
    if code < 32:
        return ord(CONTROL_GLYPHS[code - 1])
    if code == 127:
        return 0x2302
    return ord(bytes([code]).decode("cp437"))


# 8 x 8 glyphs drawn by hand, as rows of '#' and '.', for the characters the 8 x 8 font lacks.
HAND_DRAWN = {
    0x25BA: ["#.......",
             "###.....",
             "#####...",
             "#######.",
             "#####...",
             "###.....",
             "#.......",
             "........"],
    0x25C4: ["......#.",
             "....###.",
             "..#####.",
             "#######.",
             "..#####.",
             "....###.",
             "......#.",
             "........"],
    0x20A7: ["###.....",
             "#..#....",
             "#..#.#..",
             "###.###.",
             "#....#..",
             "#....#.#",
             "#.....#.",
             "........"],
    0x2310: ["........",
             "........",
             "........",
             "#######.",
             "##......",
             "##......",
             "........",
             "........"],
    0x221E: ["........",
             "........",
             ".###.##.",
             "##.##.##",
             "##.##.##",
             ".##.###.",
             "........",
             "........"],
    0x2229: ["........",
             ".#####..",
             "##...##.",
             "##...##.",
             "##...##.",
             "##...##.",
             "##...##.",
             "........"],
    0x2261: ["........",
             "#######.",
             "........",
             "#######.",
             "........",
             "#######.",
             "........",
             "........"],
}


def check_height(path, height, expected):
    if height != expected:
        sys.exit(f"{path}: glyphs are {height} high, {expected} expected")
    return height


def read_psf(path, expected_height):
    """Return (height, glyphs, unicode -> glyph index)."""
    data = gzip.open(path).read()
    if data[:2] == b"\x36\x04":
        mode, height = data[2], data[3]
        count = 512 if mode & 1 else 256
        offset = 4
        glyphs = [data[offset + i * height: offset + (i + 1) * height] for i in range(count)]
        table = {}
        if mode & 2:
            pos = offset + count * height
            for index in range(count):
                in_sequence = False
                while True:
                    (u,) = struct.unpack_from("<H", data, pos)
                    pos += 2
                    if u == 0xFFFF:
                        break
                    if u == 0xFFFE:
                        in_sequence = True
                    elif not in_sequence:
                        table.setdefault(u, index)
        return check_height(path, height, expected_height), glyphs, table
    if data[:4] == b"\x72\xb5\x4a\x86":
        _, header, flags, count, size, height, width = struct.unpack_from("<7I", data, 4)
        if width != 8:
            sys.exit(f"{path}: glyphs are {width} wide, 8 expected")
        glyphs = [data[header + i * size: header + (i + 1) * size] for i in range(count)]
        table = {}
        if flags & 1:
            pos = header + count * size
            for index in range(count):
                in_sequence = False
                while True:
                    b = data[pos]
                    if b == 0xFF:
                        pos += 1
                        break
                    if b == 0xFE:
                        in_sequence = True
                        pos += 1
                        continue
                    length = 1 if b < 0x80 else 2 if b < 0xE0 else 3 if b < 0xF0 else 4
                    u = ord(data[pos:pos + length].decode("utf-8"))
                    pos += length
                    if not in_sequence:
                        table.setdefault(u, index)
        return check_height(path, height, expected_height), glyphs, table
    sys.exit(f"{path}: not a PSF font")


# The double-line box characters: the weight of each arm (up, down, left, right), 1 single, 2 double.
BOX_ARMS = {
    0x2550: (0, 0, 2, 2), 0x2551: (2, 2, 0, 0), 0x2552: (0, 1, 0, 2), 0x2553: (0, 2, 0, 1),
    0x2554: (0, 2, 0, 2), 0x2555: (0, 1, 2, 0), 0x2556: (0, 2, 1, 0), 0x2557: (0, 2, 2, 0),
    0x2558: (1, 0, 0, 2), 0x2559: (2, 0, 0, 1), 0x255A: (2, 0, 0, 2), 0x255B: (1, 0, 2, 0),
    0x255C: (2, 0, 1, 0), 0x255D: (2, 0, 2, 0), 0x255E: (1, 1, 0, 2), 0x255F: (2, 2, 0, 1),
    0x2560: (2, 2, 0, 2), 0x2561: (1, 1, 2, 0), 0x2562: (2, 2, 1, 0), 0x2563: (2, 2, 2, 0),
    0x2564: (0, 1, 2, 2), 0x2565: (0, 2, 1, 1), 0x2566: (0, 2, 2, 2), 0x2567: (1, 0, 2, 2),
    0x2568: (2, 0, 1, 1), 0x2569: (2, 0, 2, 2), 0x256A: (1, 1, 2, 2), 0x256B: (2, 2, 1, 1),
    0x256C: (2, 2, 2, 2),
}


def box_glyph(u, height):
    """A box character in the fonts' own geometry: single lines are the 2-pixel column 3..4 and the row
    at mid height (4 or 7); double lines are the columns 2 and 5 and the rows either side of mid height.
    Where two double arms meet, the outer lines join at the outer corner and the inner ones at the
    inner corner."""
    up, down, left, right = BOX_ARMS[u]
    mid = 4 if height == 8 else 7
    top, bottom = mid - 1, mid + 1  # the rows of a double horizontal line
    vl, vr = 2, 5                   # the columns of a double vertical line
    horizontal_double = 2 in (left, right)
    vertical_double = 2 in (up, down)
    lit = set()

    def hline(row, x0, x1):
        lit.update((x, row) for x in range(x0, x1 + 1))

    def vline(col, y0, y1):
        lit.update((col, y) for y in range(y0, y1 + 1))

    if left == 1:
        hline(mid, 0, vl if vertical_double else 4)
    if right == 1:
        hline(mid, vr if vertical_double else 3, 7)
    if up == 1:
        vline(3, 0, top if horizontal_double else mid)
        vline(4, 0, top if horizontal_double else mid)
    if down == 1:
        vline(3, bottom if horizontal_double else mid, height - 1)
        vline(4, bottom if horizontal_double else mid, height - 1)
    if left == 2:
        hline(top, 0, vl if up == 2 else vr if down == 2 else 4)
        hline(bottom, 0, vl if down == 2 else vr if up == 2 else 4)
    if right == 2:
        hline(top, vr if up == 2 else vl if down == 2 else 3, 7)
        hline(bottom, vr if down == 2 else vl if up == 2 else 3, 7)
    if up == 2:
        vline(vl, 0, top if left == 2 else bottom if right == 2 else mid)
        vline(vr, 0, top if right == 2 else bottom if left == 2 else mid)
    if down == 2:
        vline(vl, bottom if left == 2 else top if right == 2 else mid, height - 1)
        vline(vr, bottom if right == 2 else top if left == 2 else mid, height - 1)
    return bytes(sum(0x80 >> x for x in range(8) if (x, y) in lit) for y in range(height))


def hand_drawn(u):
    return bytes(int(r.replace("#", "1").replace(".", "0"), 2) for r in HAND_DRAWN[u])


def build_small(directory):
    """The 8 x 8 glyphs and the codes drawn by hand."""
    path = os.path.join(directory, SOURCES[8])
    _, glyphs, table = read_psf(path, 8)
    result, drawn = [], []
    for code in range(256):
        u = cp437_unicode(code)
        if u is None:
            result.append(bytes(8))
        elif u in BOX_ARMS:
            result.append(box_glyph(u, 8))
            drawn.append(code)
        elif u in table:
            result.append(bytes(glyphs[table[u]]))
        elif u in HAND_DRAWN:
            result.append(hand_drawn(u))
            drawn.append(code)
        else:
            sys.exit(f"{path}: no glyph for U+{u:04X} (code {code}) and none drawn by hand")
    return result, drawn


def build_large(directory, small):
    """The 8 x 16 glyphs; those the 8 x 16 font lacks are the 8 x 8 ones with every row doubled."""
    _, glyphs, table = read_psf(os.path.join(directory, SOURCES[16]), 16)
    result, doubled = [], []
    for code in range(256):
        u = cp437_unicode(code)
        if u is None:
            result.append(bytes(16))
        elif u in BOX_ARMS:
            result.append(box_glyph(u, 16))
        elif u in table:
            result.append(bytes(glyphs[table[u]]))
        else:
            result.append(bytes(b for b in small[code] for _ in range(2)))
            doubled.append(code)
    return result, doubled


def table_text(name, height, glyphs):
    lines = [f"const std::array<std::array<std::uint8_t, {height}>, 256> {name} = {{{{"]
    for code, glyph in enumerate(glyphs):
        row_text = ", ".join(f"0x{b:02x}" for b in glyph)
        lines.append(f"    {{{{{row_text}}}}}, // {code}")
    lines.append("}};")
    return "\n".join(lines)


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else FONT_DIR
    small, drawn = build_small(directory)
    large, doubled = build_large(directory, small)

    def described(codes):
        return ", ".join(f"{c} (U+{cp437_unicode(c):04X})" for c in codes) or "none"

    print("// Generated by tools/make_fonts.py; do not edit.")
    print(f"// Glyphs from {SOURCES[8]} and {SOURCES[16]} of /usr/share/consolefonts (Debian")
    print("// console-setup-linux, public domain), chosen by the Unicode value of each code page 437 character.")
    for text in (f"8 x 8 glyphs drawn by hand: {described(drawn)}.",
                 f"8 x 16 glyphs made from the 8 x 8 ones, rows doubled: {described(doubled)}.",
                 "The double-line box characters are drawn here at both sizes."):
        for line in textwrap.wrap(text, 100):
            print("// " + line)
    print('#include "platform/font.h"')
    print()
    print("namespace kovrel {")
    print()
    print(table_text("Font8x8", 8, small))
    print()
    print(table_text("Font8x16", 16, large))
    print()
    print("} // namespace kovrel")


if __name__ == "__main__":
    main()
