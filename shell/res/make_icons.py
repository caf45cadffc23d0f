#!/usr/bin/env python3
# Draws the icons of the desktop program (toolbar buttons, application icon, output-pane icon)
# into PNG files beside this script. Shapes are rasterised with 4 x 4 subsamples per pixel for
# smooth edges; only the standard library is needed. Run it again after changing a shape.
import math
import os
import struct
import zlib

SUB = 4  # subsamples per pixel side


def hex_rgba(c, a=255):
    c = c.lstrip("#")
    return (int(c[0:2], 16), int(c[2:4], 16), int(c[4:6], 16), a)


class Canvas:
    def __init__(self, size):
        self.w = self.h = size
        self.px = [[(0, 0, 0, 0) for _ in range(size)] for _ in range(size)]

    def paint(self, inside, colour):
        """Blends colour over every pixel by the share of its subsamples for which inside(x, y)."""
        r, g, b, a = colour
        for y in range(self.h):
            for x in range(self.w):
                hits = 0
                for sy in range(SUB):
                    for sx in range(SUB):
                        if inside(x + (sx + 0.5) / SUB, y + (sy + 0.5) / SUB):
                            hits += 1
                if not hits:
                    continue
                alpha = a / 255.0 * hits / (SUB * SUB)
                dr, dg, db, da = self.px[y][x]
                da_f = da / 255.0
                out_a = alpha + da_f * (1 - alpha)
                if out_a <= 0:
                    continue

                def mix(s, d):
                    return round((s * alpha + d * da_f * (1 - alpha)) / out_a)

                self.px[y][x] = (mix(r, dr), mix(g, dg), mix(b, db), round(out_a * 255))

    def polygon(self, pts, colour):
        self.paint(lambda x, y: inside_polygon(pts, x, y), colour)

    def polyline(self, pts, width, colour):
        half = width / 2.0
        segs = list(zip(pts, pts[1:]))
        self.paint(lambda x, y: any(seg_dist(a, b, x, y) <= half for a, b in segs), colour)

    def outline(self, pts, width, colour):
        self.polyline(pts + [pts[0]], width, colour)

    def disc(self, cx, cy, r, colour):
        self.paint(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, colour)

    def ring(self, cx, cy, r, width, colour):
        self.paint(lambda x, y: abs(math.hypot(x - cx, y - cy) - r) <= width / 2.0, colour)

    def rounded_rect(self, x0, y0, x1, y1, rad, colour_top, colour_bottom=None):
        colour_bottom = colour_bottom or colour_top
        for row in range(self.h):
            # a vertical gradient: one band of rows per colour step
            t = min(max((row + 0.5 - y0) / max(y1 - y0, 1), 0.0), 1.0)
            col = tuple(round(colour_top[i] + (colour_bottom[i] - colour_top[i]) * t) for i in range(4))

            def inside(x, y, row=row):
                if not (row <= y < row + 1):
                    return False
                if not (x0 <= x <= x1 and y0 <= y <= y1):
                    return False
                cx = min(max(x, x0 + rad), x1 - rad)
                cy = min(max(y, y0 + rad), y1 - rad)
                return (x - cx) ** 2 + (y - cy) ** 2 <= rad * rad

            self.paint(inside, col)

    def save(self, path):
        raw = b"".join(b"\x00" + b"".join(struct.pack("4B", *p) for p in row) for row in self.px)

        def chunk(tag, data):
            return (struct.pack(">I", len(data)) + tag + data +
                    struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF))

        png = (b"\x89PNG\r\n\x1a\n" +
               chunk(b"IHDR", struct.pack(">IIBBBBB", self.w, self.h, 8, 6, 0, 0, 0)) +
               chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))
        with open(path, "wb") as f:
            f.write(png)


def inside_polygon(pts, x, y):
    inside = False
    n = len(pts)
    for i in range(n):
        (x1, y1), (x2, y2) = pts[i], pts[(i + 1) % n]
        if (y1 > y) != (y2 > y) and x < (x2 - x1) * (y - y1) / (y2 - y1) + x1:
            inside = not inside
    return inside


def seg_dist(a, b, x, y):
    (ax, ay), (bx, by) = a, b
    dx, dy = bx - ax, by - ay
    length2 = dx * dx + dy * dy
    t = 0.0 if length2 == 0 else max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / length2))
    return math.hypot(x - (ax + t * dx), y - (ay + t * dy))


INK = hex_rgba("#1F4E9C")
EDGE = hex_rgba("#5A6B7D")


def page(c):
    body = [(4, 2), (15, 2), (19.5, 6.5), (19.5, 22), (4, 22)]
    c.polygon(body, hex_rgba("#FFFFFF"))
    c.outline(body, 1.0, EDGE)
    c.polygon([(15, 2), (15, 6.5), (19.5, 6.5)], hex_rgba("#D5DDE6"))
    c.outline([(15, 2), (15, 6.5), (19.5, 6.5)], 0.8, EDGE)


def magnifier(c, cx, cy):
    c.disc(cx, cy, 3.4, hex_rgba("#BFE3FF", 200))
    c.ring(cx, cy, 3.4, 1.5, hex_rgba("#2F3A45"))
    c.polyline([(cx + 2.6, cy + 2.6), (cx + 6.2, cy + 6.2)], 2.4, hex_rgba("#8A5A22"))


def icon_open():
    c = Canvas(24)
    back = [(1.5, 5), (8.5, 5), (10.5, 7.5), (20.5, 7.5), (20.5, 20), (1.5, 20)]
    c.polygon(back, hex_rgba("#E2AE3C"))
    c.outline(back, 1.0, hex_rgba("#8C5E10"))
    c.polygon([(4, 9.5), (19, 9.5), (19, 11), (4, 11)], hex_rgba("#FFFFFF"))  # a sheet inside
    front = [(5, 11), (23, 11), (19.5, 20), (1.5, 20)]
    c.polygon(front, hex_rgba("#F8D77A"))
    c.outline(front, 1.0, hex_rgba("#8C5E10"))
    return c


def icon_read_digits():
    c = Canvas(24)
    page(c)
    # Persian one, two and three written as strokes
    c.polyline([(7.2, 5.2), (7.8, 12.5)], 1.6, INK)
    c.polyline([(10.2, 5.6), (10.8, 7.4), (12.8, 6.0)], 1.4, INK)
    c.polyline([(10.8, 7.4), (11.4, 12.5)], 1.5, INK)
    c.polyline([(14.0, 5.8), (14.4, 7.4), (15.3, 6.1), (16.2, 7.4), (17.2, 5.8)], 1.2, INK)
    c.polyline([(14.4, 7.4), (15.0, 12.5)], 1.5, INK)
    magnifier(c, 13.5, 16.5)
    return c


def icon_read_chars():
    c = Canvas(24)
    page(c)
    # the letter beh: a shallow bowl with its dot below
    c.polyline([(6.5, 5.5), (6.8, 8.5), (8.8, 10.4), (14.2, 10.4), (16.6, 8.8), (17.0, 6.0)], 1.7, INK)
    c.disc(8.7, 13.6, 1.2, INK)
    magnifier(c, 13.5, 16.5)
    return c


def icon_app(size):
    c = Canvas(size)
    s = size / 32.0
    c.rounded_rect(1.5 * s, 1.5 * s, 30.5 * s, 30.5 * s, 6 * s, hex_rgba("#3D82CF"), hex_rgba("#17457E"))
    white = hex_rgba("#FFFFFF")
    # the letter teh: a flat stroke rising to a taller right end, two dots over it
    c.polyline([(p[0] * s, p[1] * s) for p in [(5.5, 14.5), (6.3, 19.2), (9.5, 21.8), (21, 21.8),
                                               (24.6, 19.6), (25.8, 14.5), (25.2, 10.5)]],
               2.8 * s, white)
    c.disc(12.6 * s, 14.8 * s, 1.8 * s, white)
    c.disc(17.6 * s, 14.8 * s, 1.8 * s, white)
    # the recognised label in red under the letter
    c.polyline([(8 * s, 26.3 * s), (21 * s, 26.3 * s)], 1.6 * s, hex_rgba("#FF5A4E"))
    return c


def icon_pane(high_colour):
    c = Canvas(16)
    frame = [(1, 2), (15, 2), (15, 14), (1, 14)]
    title = hex_rgba("#3C78C8") if high_colour else hex_rgba("#000080")
    c.polygon(frame, hex_rgba("#FFFFFF"))
    c.polygon([(1, 2), (15, 2), (15, 5), (1, 5)], title)
    lines = hex_rgba("#7A8896") if high_colour else hex_rgba("#808080")
    for y in (7.5, 9.5, 11.5):
        c.polyline([(3.5, y), (12.5 if y != 11.5 else 9.5, y)], 1.0, lines)
    c.outline(frame, 1.0, hex_rgba("#4A5A6A") if high_colour else hex_rgba("#000000"))
    return c


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    icons = {
        "file_open.png": icon_open(),
        "read_digits.png": icon_read_digits(),
        "read_characters.png": icon_read_chars(),
        "tavrix_32.png": icon_app(32),
        "tavrix_48.png": icon_app(48),
        "output_pane.png": icon_pane(False),
        "output_pane_hc.png": icon_pane(True),
    }
    for name, canvas in icons.items():
        canvas.save(os.path.join(here, name))


if __name__ == "__main__":
    main()
