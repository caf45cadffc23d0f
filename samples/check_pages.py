#!/usr/bin/env python3
"""Reads test pages with the tavrix command and scores them against their truth files.

Each page PAGE.png has PAGE.truth beside it, one line per place: "class left top right
bottom" of the cell holding one sample (written by tavrix-make-page). The region that
carries a place's answer is the largest region (most ink pixels) whose centre lies in the
cell; a place without such a region, or whose region is noise, counts as wrong.

usage: check_pages.py [--tavrix PATH] [--models DIR] [--option=OPT]... digits|letters PAGE.png...

--option passes OPT (e.g. --option=--join-strokes) to each read.
"""
import argparse
import json
import os
import subprocess
import sys


def score_regions(regions, truth_path):
    """Scores the regions of one JSON record against a truth file: (right, total, misses)."""
    right = total = 0
    wrong = []
    with open(truth_path) as f:
        for line in f:
            if not line.strip():
                continue
            cls, left, top, r, b = map(int, line.split())
            inside = [g for g in regions
                      if left <= g["x"] + g["width"] / 2 < r and top <= g["y"] + g["height"] / 2 < b]
            total += 1
            best = max(inside, key=lambda g: g["pixels"], default=None)
            if best is not None and not best["noise"] and best["class"] == cls:
                right += 1
            else:
                wrong.append((cls, None if best is None else best["class"]))
    return right, total, wrong


def score_page(tavrix, models, kind, page, options=()):
    cmd = [tavrix, kind, "--json", *options, page]
    if models:
        cmd[2:2] = ["--models", models]
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    regions = json.loads(out.splitlines()[0])["regions"]
    return score_regions(regions, os.path.splitext(page)[0] + ".truth")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--tavrix", default="tavrix")
    ap.add_argument("--models", default="")
    ap.add_argument("--option", action="append", default=[],
                    help="an option of the read, e.g. --option=--join-strokes")
    ap.add_argument("kind", choices=["digits", "letters"])
    ap.add_argument("pages", nargs="+")
    a = ap.parse_args()
    right = total = 0
    confusions = {}
    for page in a.pages:
        r, t, wrong = score_page(a.tavrix, a.models, a.kind, page, a.option)
        right += r
        total += t
        for w in wrong:
            confusions[w] = confusions.get(w, 0) + 1
        print(f"{page}: {r}/{t}")
    print(f"read right: {right}/{total} = {100.0 * right / max(total, 1):.2f}%")
    top = sorted(confusions.items(), key=lambda kv: -kv[1])[:10]
    print("most frequent misses (true, read): " +
          ", ".join(f"{k[0]}->{k[1]} x{v}" for k, v in top))
    return 0


if __name__ == "__main__":
    sys.exit(main())
