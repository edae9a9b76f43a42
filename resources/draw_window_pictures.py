#!/usr/bin/env python3
"""Draws the main window's pictures (Python standard library only).

Run by hand when a picture changes, never at build time:

    python3 resources/draw_window_pictures.py resources

The small pictures are written as PNG. The two large ones are written as PNG next to their
final names and must be turned into JPEG once, by hand (ImageMagick is not a build dependency):

    convert resources/header_banner.png -quality 90 resources/header_banner.jpg
    convert resources/tab_background.png -quality 90 resources/tab_background.jpg

and the PNGs removed. Shapes are signed distance functions, so every edge is anti-aliased.
"""

import math
import os
import struct
import sys
import zlib


def clamp(v, lo=0.0, hi=1.0):
    return lo if v < lo else hi if v > hi else v


def hex_rgb(text):
    text = text.lstrip("#")
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (0, 2, 4))


class Canvas:
    """Straight-alpha RGBA floats, composited with "source over"."""

    def __init__(self, width, height, background=None):
        self.width = width
        self.height = height
        r, g, b, a = (0.0, 0.0, 0.0, 0.0) if background is None else (*hex_rgb(background), 1.0)
        self.px = [[r, g, b, a] for _ in range(width * height)]

    def blend(self, x, y, rgb, alpha):
        if alpha <= 0.0:
            return
        p = self.px[y * self.width + x]
        out_a = alpha + p[3] * (1.0 - alpha)
        if out_a <= 0.0:
            return
        for i in range(3):
            p[i] = (rgb[i] * alpha + p[i] * p[3] * (1.0 - alpha)) / out_a
        p[3] = out_a

    def shade(self, box, fn):
        """fn(x, y) -> (rgb, alpha) or None, evaluated at pixel centres inside box."""
        x0, y0, x1, y1 = box
        for y in range(max(0, int(y0)), min(self.height, int(math.ceil(y1)))):
            for x in range(max(0, int(x0)), min(self.width, int(math.ceil(x1)))):
                hit = fn(x + 0.5, y + 0.5)
                if hit is not None:
                    self.blend(x, y, hit[0], hit[1])

    def fill(self, sdf, box, colour, opacity=1.0):
        """Fills the shape whose signed distance (negative inside) sdf gives."""
        rgb = hex_rgb(colour) if isinstance(colour, str) else None

        def fn(x, y):
            cover = clamp(0.5 - sdf(x, y))
            if cover <= 0.0:
                return None
            return (rgb if rgb is not None else colour(x, y)), cover * opacity

        self.shade(box, fn)

    def write_png(self, path, with_alpha):
        rows = []
        for y in range(self.height):
            row = bytearray([0])
            for x in range(self.width):
                p = self.px[y * self.width + x]
                row += bytes(int(round(clamp(c) * 255)) for c in (p[:4] if with_alpha else p[:3]))
            rows.append(bytes(row))
        raw = b"".join(rows)

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        colour_type = 6 if with_alpha else 2
        header = struct.pack(">IIBBBBB", self.width, self.height, 8, colour_type, 0, 0, 0)
        with open(path, "wb") as f:
            f.write(b"\x89PNG\r\n\x1a\n")
            f.write(chunk(b"IHDR", header))
            f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
            f.write(chunk(b"IEND", b""))


# ---- signed distances ----

def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ring(cx, cy, r, width):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - width / 2.0


def segment(ax, ay, bx, by, width):
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy or 1e-9

    def sdf(x, y):
        t = clamp(((x - ax) * dx + (y - ay) * dy) / length2)
        return math.hypot(x - (ax + t * dx), y - (ay + t * dy)) - width / 2.0

    return sdf


def rounded_box(cx, cy, half_w, half_h, radius, angle=0.0):
    c, s = math.cos(angle), math.sin(angle)

    def sdf(x, y):
        u = (x - cx) * c + (y - cy) * s
        v = -(x - cx) * s + (y - cy) * c
        qx = abs(u) - half_w + radius
        qy = abs(v) - half_h + radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - radius

    return sdf


def outline(sdf, width):
    return lambda x, y: abs(sdf(x, y)) - width / 2.0


def polygon(points):
    n = len(points)

    def sdf(x, y):
        best = float("inf")
        inside = False
        for i in range(n):
            ax, ay = points[i]
            bx, by = points[(i + 1) % n]
            dx, dy = bx - ax, by - ay
            t = clamp(((x - ax) * dx + (y - ay) * dy) / ((dx * dx + dy * dy) or 1e-9))
            best = min(best, math.hypot(x - (ax + t * dx), y - (ay + t * dy)))
            if (ay > y) != (by > y) and x < ax + (y - ay) * dx / (by - ay):
                inside = not inside
        return -best if inside else best

    return sdf


def union(*sdfs):
    return lambda x, y: min(f(x, y) for f in sdfs)


def subtract(a, b):
    return lambda x, y: max(a(x, y), -b(x, y))


def rotated(points, cx, cy, angle):
    c, s = math.cos(angle), math.sin(angle)
    return [(cx + u * c - v * s, cy + u * s + v * c) for u, v in points]


def vertical_gradient(top, bottom, y0, y1):
    a, b = hex_rgb(top), hex_rgb(bottom)

    def colour(_x, y):
        t = clamp((y - y0) / ((y1 - y0) or 1))
        return tuple(a[i] + (b[i] - a[i]) * t for i in range(3))

    return colour


# ---- the pictures ----

def header_banner():
    """1254 x 89: dark blue, lighter to the right, a light-blue stripe along the bottom."""
    w, h = 1254, 89
    canvas = Canvas(w, h, "#0b2553")
    left, right = hex_rgb("#0a2150"), hex_rgb("#15458a")
    canvas.shade((0, 0, w, h), lambda x, y: (tuple(left[i] + (right[i] - left[i]) * (x / w) ** 1.5
                                                    for i in range(3)), 1.0))
    # faint diagonal bands at the right, away from the two texts at the left
    for i, x0 in enumerate((760, 860, 980)):
        band = polygon([(x0, 0), (x0 + 150, 0), (x0 + 60, h), (x0 - 90, h)])
        canvas.fill(band, (x0 - 100, 0, x0 + 160, h), "#3d7fd0", 0.10 + 0.04 * i)
    canvas.fill(rounded_box(w / 2, 80.5, w, 3.0, 0), (0, 76, w, 85), "#5cc0f2")
    canvas.fill(rounded_box(w / 2, 86.5, w, 0.6, 0), (0, 85, w, 89), "#2e7fc4", 0.9)
    return canvas


def tab_background():
    """1261 x 541: nearly white, pale-blue line-art (syringe, shield, molecule) at the right."""
    w, h = 1261, 541
    canvas = Canvas(w, h, "#f8fbfe")
    line = "#cfe1f3"
    soft = "#e2edf8"
    stroke = 3.0

    # syringe, lying diagonally, needle to the lower left
    angle = math.radians(-35)
    cx, cy = 1045, 330
    c, s = math.cos(angle), math.sin(angle)

    def at(u, v):
        return cx + u * c - v * s, cy + u * s + v * c

    barrel = rounded_box(cx, cy, 120, 30, 8, angle)
    canvas.fill(outline(barrel, stroke), (880, 180, 1220, 480), line)
    for k in range(-90, 100, 30):
        ax, ay = at(k, -30)
        bx, by = at(k, -12 if k % 60 else -4)
        canvas.fill(segment(ax, ay, bx, by, 2.5), (min(ax, bx) - 4, min(ay, by) - 4,
                                                   max(ax, bx) + 4, max(ay, by) + 4), line)
    for (u0, v0, u1, v1, width) in ((120, 0, 200, 0, stroke), (200, -30, 200, 30, 5.0),
                                   (120, -40, 120, 40, 5.0), (-120, 0, -150, 0, 6.0),
                                   (-150, 0, -250, 0, 2.0)):
        ax, ay = at(u0, v0)
        bx, by = at(u1, v1)
        canvas.fill(segment(ax, ay, bx, by, width),
                    (min(ax, bx) - 6, min(ay, by) - 6, max(ax, bx) + 6, max(ay, by) + 6), line)
    liquid = rounded_box(*at(-40, 0), 75, 22, 5, angle)
    canvas.fill(liquid, (900, 240, 1140, 440), soft, 0.8)

    # shield with a cross, upper right
    sx, sy = 1150, 110
    shield = polygon([(sx - 55, sy - 60), (sx, sy - 78), (sx + 55, sy - 60), (sx + 52, sy + 5),
                      (sx + 30, sy + 45), (sx, sy + 68), (sx - 30, sy + 45), (sx - 52, sy + 5)])
    canvas.fill(outline(shield, stroke), (sx - 70, sy - 90, sx + 70, sy + 80), line)
    cross = union(rounded_box(sx, sy - 3, 9, 28, 2), rounded_box(sx, sy - 3, 28, 9, 2))
    canvas.fill(outline(cross, stroke), (sx - 40, sy - 40, sx + 40, sy + 35), line)

    # molecule, left of the shield
    atoms = [(930, 95, 16), (990, 60, 11), (1000, 140, 13), (880, 160, 10), (1060, 190, 9),
             (860, 60, 8)]
    bonds = [(0, 1), (0, 2), (0, 3), (2, 4), (0, 5)]
    for a, b in bonds:
        (ax, ay, ar), (bx, by, br) = atoms[a], atoms[b]
        d = math.hypot(bx - ax, by - ay)
        ux, uy = (bx - ax) / d, (by - ay) / d
        p0 = (ax + ux * ar, ay + uy * ar)
        p1 = (bx - ux * br, by - uy * br)
        canvas.fill(segment(*p0, *p1, 2.5), (min(p0[0], p1[0]) - 4, min(p0[1], p1[1]) - 4,
                                             max(p0[0], p1[0]) + 4, max(p0[1], p1[1]) + 4), line)
    for ax, ay, ar in atoms:
        canvas.fill(ring(ax, ay, ar, 2.5), (ax - ar - 4, ay - ar - 4, ax + ar + 4, ay + ar + 4), line)

    # a few dots drifting towards the centre
    for i, (dx, dy, r) in enumerate(((820, 300, 4), (790, 400, 3), (840, 470, 5), (900, 510, 3),
                                     (1200, 470, 4), (1230, 300, 3))):
        canvas.fill(circle(dx, dy, r), (dx - r - 2, dy - r - 2, dx + r + 2, dy + r + 2), line, 0.8)
    return canvas


def apply_button():
    """48 x 48: a green round button with a white arrow pointing right."""
    canvas = Canvas(48, 48)
    canvas.fill(circle(24, 25, 22), (0, 0, 48, 48), "#0f5e14", 0.35)  # shadow
    canvas.fill(circle(24, 24, 22), (0, 0, 48, 48), "#15701b")
    canvas.fill(circle(24, 24, 20.5), (0, 0, 48, 48), vertical_gradient("#6fd66a", "#1f9526", 4, 44))
    highlight = rounded_box(24, 13, 14, 7, 7)
    canvas.fill(highlight, (0, 0, 48, 24), "#ffffff", 0.28)
    arrow = polygon([(12, 20), (24, 20), (24, 12), (37, 24), (24, 36), (24, 28), (12, 28)])
    canvas.fill(arrow, (8, 8, 40, 40), "#0d5412", 0.35)
    arrow = polygon([(11, 19), (23, 19), (23, 11), (36, 23), (23, 35), (23, 27), (11, 27)])
    canvas.fill(arrow, (8, 8, 40, 40), "#ffffff")
    return canvas


def help_button():
    """48 x 48: an address book with two people in front of it."""
    canvas = Canvas(48, 48)
    cover = rounded_box(26, 22, 17, 20, 3)
    canvas.fill(cover, (0, 0, 48, 48), vertical_gradient("#4b7fc8", "#2c5a9e", 2, 42))
    canvas.fill(outline(cover, 1.2), (0, 0, 48, 48), "#1d3f73")
    canvas.fill(rounded_box(29, 22, 11, 16, 1.5), (0, 0, 48, 48), "#f4f7fb")
    for y in (8, 14, 20, 26, 32, 38):
        canvas.fill(rounded_box(9, y, 4, 1.4, 1.4), (0, y - 4, 16, y + 4), "#b9c3cf")
        canvas.fill(outline(rounded_box(9, y, 4, 1.4, 1.4), 0.8), (0, y - 4, 16, y + 4), "#5d6773")
    for y in (12, 16):
        canvas.fill(segment(22, y, 36, y, 1.2), (18, y - 2, 40, y + 2), "#a8b6c8")

    def person(cx, top, scale, colour, edge):
        head = circle(cx, top + 5 * scale, 4.6 * scale)
        body = subtract(rounded_box(cx, top + 17 * scale, 9 * scale, 8 * scale, 7 * scale),
                        rounded_box(cx, top + 27 * scale, 20, 3 * scale, 0))
        shape = union(head, body)
        box = (cx - 12 * scale, top - 2, cx + 12 * scale, top + 28 * scale)
        canvas.fill(outline(shape, 1.4), box, edge)
        canvas.fill(shape, box, colour)

    person(31, 14, 0.95, "#e39a3b", "#8a5412")
    person(21, 19, 1.0, "#3fa34d", "#1c5e25")
    return canvas


def certificate_icon():
    """16 x 16: a certificate with a red seal and ribbons."""
    canvas = Canvas(16, 16)
    paper = rounded_box(7, 6.5, 6.5, 5.5, 0.8)
    canvas.fill(paper, (0, 0, 16, 16), "#fffdf4")
    canvas.fill(outline(paper, 1.0), (0, 0, 16, 16), "#6f6a55")
    for y, x1 in ((3.5, 11), (5.5, 11), (7.5, 8)):
        canvas.fill(segment(3, y, x1, y, 0.9), (2, y - 1, 12, y + 1), "#7b8ba6")
    canvas.fill(polygon([(10, 12), (9, 16), (11, 15), (12, 16.5), (12.5, 12)]), (8, 11, 14, 16), "#b0262b")
    canvas.fill(polygon([(12.5, 12), (13, 16.5), (14, 15), (15.5, 16), (14, 12)]), (11, 11, 16, 16), "#8f1c21")
    canvas.fill(circle(12.2, 10.5, 3.1), (8, 6, 16, 15), "#d6343a")
    canvas.fill(ring(12.2, 10.5, 1.9, 0.7), (8, 6, 16, 15), "#f7c1b0")
    return canvas


def program_icon():
    """64 x 64: a white syringe on a blue rounded square."""
    canvas = Canvas(64, 64)
    back = rounded_box(32, 32, 30, 30, 10)
    canvas.fill(back, (0, 0, 64, 64), vertical_gradient("#2f7fd6", "#103f86", 2, 62))
    canvas.fill(outline(back, 1.2), (0, 0, 64, 64), "#0b2f66", 0.8)
    angle = math.radians(-45)
    cx, cy = 33, 31
    c, s = math.cos(angle), math.sin(angle)

    def at(u, v):
        return cx + u * c - v * s, cy + u * s + v * c

    canvas.fill(rounded_box(cx, cy, 13, 6, 1.5, angle), (0, 0, 64, 64), "#ffffff")
    canvas.fill(rounded_box(*at(-3, 0), 8, 3.6, 1, angle), (0, 0, 64, 64), "#7cc6f5")
    for u0, v0, u1, v1, width in ((13, 0, 21, 0, 2.6), (21, -6, 21, 6, 3.2), (13, -8, 13, 8, 2.6),
                                  (-13, 0, -16, 0, 3.0), (-16, 0, -25, 0, 1.3)):
        ax, ay = at(u0, v0)
        bx, by = at(u1, v1)
        canvas.fill(segment(ax, ay, bx, by, width), (0, 0, 64, 64), "#ffffff")
    return canvas


PICTURES = [
    ("header_banner.png", header_banner, False),
    ("tab_background.png", tab_background, False),
    ("apply_button.png", apply_button, True),
    ("help_button.png", help_button, True),
    ("certificate_icon.png", certificate_icon, True),
    ("program_icon.png", program_icon, True),
]


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    only = set(sys.argv[2:])
    for name, draw, alpha in PICTURES:
        if only and name not in only:
            continue
        draw().write_png(os.path.join(out, name), alpha)
        print("wrote", name)


if __name__ == "__main__":
    main()
