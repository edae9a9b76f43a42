#!/usr/bin/env python3
"""Draws the bitmaps of the library's edit controls (Python standard library only).

Run by hand when a picture changes, never at build time:

    python3 resources/draw_control_bitmaps.py resources

Each picture is written pixel for pixel as an 8-bit RGB PNG. Like the speed buttons that show
them, the controls take the colour of a picture's bottom-left pixel as transparent: magenta for
the date edit's button, white for the calendar's navigation triangles.
"""

import os
import struct
import sys
import zlib

# The calendar's navigation glyphs, 8 x 6, X black and . white.
NAVIGATION = {
    "PREVYEAR": ["..X...X.",
                 ".XX..XX.",
                 "XXX.XXX.",
                 "XXX.XXX.",
                 ".XX..XX.",
                 "..X...X."],
    "PREVMONTH": ["....X...",
                  "...XX...",
                  "..XXX...",
                  "..XXX...",
                  "...XX...",
                  "....X..."],
    "NEXTMONTH": ["...X....",
                  "...XX...",
                  "...XXX..",
                  "...XXX..",
                  "...XX...",
                  "...X...."],
    "NEXTYEAR": [".X...X..",
                 ".XX..XX.",
                 ".XXX.XXX",
                 ".XXX.XXX",
                 ".XX..XX.",
                 ".X...X.."],
}
NAVIGATION_COLOURS = {"X": (0, 0, 0), ".": (255, 255, 255)}

# The date edit's button: a calendar sheet with a red header and the day 12, 14 x 12, on magenta.
# K outline, R header, W sheet, D digits, . background.
CALENDAR = ["..............",
            ".KKKKKKKKKKKK.",
            ".KRRRRRRRRRRK.",
            ".KRRRRRRRRRRK.",
            ".KKKKKKKKKKKK.",
            ".KWWDWWWDDWWK.",
            ".KWDDWWWWWDWK.",
            ".KWWDWWWWDWWK.",
            ".KWWDWWWDWWWK.",
            ".KWDDDWWDDDWK.",
            ".KWWWWWWWWWWK.",
            ".KKKKKKKKKKKK."]
NORMAL = {".": (255, 0, 255), "K": (0, 0, 0), "R": (192, 0, 0), "W": (255, 255, 255), "D": (0, 0, 128)}
# The disabled form: the sheet in greys, as a disabled button draws its picture.
DISABLED = {".": (255, 0, 255), "K": (128, 128, 128), "R": (160, 160, 160), "W": (224, 224, 224),
            "D": (128, 128, 128)}


def png(width, height, rows):
    """rows: a list of `height` lists of `width` (r, g, b) tuples."""

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    raw = b"".join(b"\x00" + bytes(c for pixel in row for c in pixel) for row in rows)
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9))
            + chunk(b"IEND", b""))


def paint(pattern, colours):
    return [[colours[c] for c in line] for line in pattern]


def main(folder):
    for name, pattern in NAVIGATION.items():
        rows = paint(pattern, NAVIGATION_COLOURS)
        with open(os.path.join(folder, name + ".png"), "wb") as f:
            f.write(png(8, 6, rows))

    # Two glyphs side by side: the normal picture, then the disabled one.
    normal = paint(CALENDAR, NORMAL)
    disabled = paint(CALENDAR, DISABLED)
    rows = [normal[y] + disabled[y] for y in range(12)]
    with open(os.path.join(folder, "DEDITBMP.png"), "wb") as f:
        f.write(png(28, 12, rows))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__)))
