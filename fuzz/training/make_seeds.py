#!/usr/bin/env python3
"""Writes the seed corpora of the two sample-layout fuzz targets: a few small valid files
of each layout (fixed and per-record sizes, several labels, long runs split by zero runs)."""
import os
import struct
import sys


def runs(image):
    out = []
    for row in image:
        ink, c = False, 0
        while c < len(row):
            n = 0
            while c < len(row) and bool(row[c]) == ink:
                n, c = n + 1, c + 1
            while n > 255:
                out += [255, 0]
                n -= 255
            out.append(n)
            ink = not ink
    return bytes(out)


def digits(samples, fixed=None):
    head = bytearray(1024)
    if fixed:
        head[4], head[5] = fixed[1], fixed[0]
    struct.pack_into("<I", head, 6, len(samples))
    for label, _ in samples:
        struct.pack_into("<I", head, 10 + 4 * label,
                         struct.unpack_from("<I", head, 10 + 4 * label)[0] + 1)
    body = bytearray()
    for label, image in samples:
        r = runs(image)
        body += bytes([0xFF, label])
        if not fixed:
            body += bytes([len(image[0]), len(image)])
        body += struct.pack("<H", len(r)) + r
    return bytes(head + body)


def letters(samples, slots=36):
    head = bytearray(1024 + 4 * slots)
    head[0:7] = b"CDB 5.0"
    struct.pack_into("<IH", head, 15, len(samples), slots)
    for label, _ in samples:
        at = 21 + 4 * label
        struct.pack_into("<I", head, at, struct.unpack_from("<I", head, at)[0] + 1)
    body = bytearray()
    for label, image in samples:
        r = runs(image)
        body += struct.pack("<6H", 0xFFFF, label, 0, len(image[0]), len(image), len(r) - 2) + r
    return bytes(head + body)


def box(w, h):
    return [[1 if 0 < x < w - 1 and 0 < y < h - 1 else 0 for x in range(w)] for y in range(h)]


def cross(w, h):
    return [[1 if x == w // 2 or y == h // 2 else 0 for x in range(w)] for y in range(h)]


wide = [[1] * 300, [0] * 300]
narrow = [[1] * 255, [0] * 200 + [1] * 55]
out = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
files = {
    "digits/one.cdb": digits([(3, box(5, 4))]),
    "digits/several.cdb": digits([(0, box(3, 3)), (9, cross(7, 5)), (9, [[1]]), (127, box(2, 6))]),
    "digits/fixed-size.cdb": digits([(1, cross(4, 4)), (2, box(4, 4))], fixed=(4, 4)),
    "digits/long-runs.cdb": digits([(5, narrow)]),
    "digits/empty.cdb": digits([]),
    "letters/one.cdb": letters([(0, box(6, 5))]),
    "letters/several.cdb": letters([(35, cross(9, 9)), (33, box(3, 8)), (1, [[1, 0, 1]])]),
    "letters/long-runs.cdb": letters([(7, wide)], slots=8),
    "letters/one-slot.cdb": letters([(0, [[0, 1]])], slots=1),
}
for name, data in files.items():
    path = os.path.join(out, "seeds", name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)
