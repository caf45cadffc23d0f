#!/usr/bin/env python3
"""Writes the seeds of fuzz_form_lines into the folder given (fuzz/core/form-line-seeds):
pages in the input format of fuzz_labelling (first byte: width - 1; then the pixels row by
row, eight to a byte, low bit first) of blocks of writing with a grid of boxes, boxes apart,
underlines that blocks touch and cross, a rough rule and a skewed one."""
import os
import random
import sys


def page(width, height):
    return [[0] * width for _ in range(height)]


def fill(p, x0, y0, w, h):
    for y in range(max(0, y0), min(len(p), y0 + h)):
        for x in range(max(0, x0), min(len(p[0]), x0 + w)):
            p[y][x] = 1


def blocks(p, rng, n, w=4, h=6):
    for _ in range(n):
        fill(p, rng.randrange(len(p[0])), rng.randrange(len(p)), w, h)


def encode(p):
    width = len(p[0])
    bits = [v for row in p for v in row]
    data = bytearray([width - 1])
    for k in range(0, len(bits), 8):
        data.append(sum(b << i for i, b in enumerate(bits[k:k + 8])))
    return bytes(data)


def main(folder):
    rng = random.Random(1)
    pages = {}
    grid = page(64, 64)
    for k in range(0, 64, 12):
        fill(grid, 2, k + 2, 61, 1)
        fill(grid, k + 2, 2, 1, 61)
    blocks(grid, rng, 14)
    pages["grid"] = grid
    boxes = page(64, 80)
    for bx in range(2, 60, 20):
        for by in range(2, 76, 20):
            fill(boxes, bx, by, 14, 2)
            fill(boxes, bx, by + 12, 14, 2)
            fill(boxes, bx, by, 2, 14)
            fill(boxes, bx + 12, by, 2, 14)
            fill(boxes, bx + 3, by + 3, 4, 6)
    pages["boxes"] = boxes
    under = page(64, 48)
    for y in (14, 34):
        fill(under, 1, y, 62, 2)
        for x in range(4, 60, 8):
            fill(under, x, y - 7 + rng.randrange(4), 3, 7 + rng.randrange(6))
    pages["underlines"] = under
    rough = page(64, 32)
    fill(rough, 0, 15, 64, 2)
    for x in range(0, 64, 3):
        rough[14 if x % 2 else 17][x] = 1
    blocks(rough, rng, 8)
    pages["rough-rule"] = rough
    skew = page(64, 40)
    for x in range(64):
        fill(skew, x, 10 + x // 16, 1, 2)
        fill(skew, x, 30 - x // 20, 1, 2)
    blocks(skew, rng, 8)
    pages["skewed-rules"] = skew
    os.makedirs(folder, exist_ok=True)
    for name, p in pages.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(encode(p))


if __name__ == "__main__":
    main(sys.argv[1])
