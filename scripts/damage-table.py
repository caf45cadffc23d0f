#!/usr/bin/env python3
"""Share read right on damaged pages of held-out samples, as a markdown table.

Lays held-out digits and letters out on pages of 40 (tavrix-make-page), damages every page
in each way tavrix-damage-page knows (faint ink, uneven lighting, form boxes, speckle, a
phone picture, scaled, turned, JPEG), reads each row's pages with one `tavrix digits|letters
--json` call (the default options unless --option is given) and scores every place with
samples/check_pages.py's rule. The held-out files come from tavrix-split-samples as
models/README.md shows; every page is written under --work, which must not be in the
repository.

usage: damage-table.py --bin build/release/bin --digits digits-heldout.cdb \\
           --letters letters-heldout.cdb --work /tmp/damage [--pages 30] [--option=--threshold=180]
"""
import argparse
import json
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "samples"))
from check_pages import score_regions  # noqa: E402

# (damage, row title) in table order.
ROWS = [
    ("clean", "clean"),
    ("faint", "faint ink (grey 190–200)"),
    ("lighting", "lighting falling to half across the page"),
    ("boxes", "every sample in a printed 2-px box, a third touching it"),
    ("speckle", "speckle (grey noise σ 25, 0.5 % salt and pepper)"),
    ("phone", "a phone picture (tinted paper, blue ink, 2°, noise, JPEG 30)"),
    ("scale-45", "scaled to 45 %"),
    ("scale-60", "scaled to 60 %"),
    ("rotate-2", "turned by 2°"),
    ("rotate-5", "turned by 5°"),
    ("jpeg-30", "JPEG of quality 30"),
]

# The held-out files are in class order: every page takes every stride-th sample from one of
# `runs` starting points, so each page mixes the classes.
KINDS = {"digits": 41, "letters": 6}
PER_PAGE = 40


def make_pages(bin_dir, kind, data, work, pages):
    stride = KINDS[kind]
    runs = stride
    made = []
    for first in range(runs):
        if len(made) >= pages:
            break
        name = os.path.join(work, f"{kind}-{first}-{{}}.png")
        subprocess.run([os.path.join(bin_dir, "tavrix-make-page"), "--data", data, "-o", name,
                        "--count", str(PER_PAGE), "--first", str(first), "--stride", str(stride),
                        "--pages", str(pages - len(made))],
                       check=True, capture_output=True)
        n = 1
        while len(made) < pages and os.path.exists(name.format(n)):
            # Only full pages, so that every page holds 40 places.
            with open(os.path.splitext(name.format(n))[0] + ".truth") as f:
                if sum(1 for line in f if line.strip()) == PER_PAGE:
                    made.append(name.format(n))
            n += 1
    return made


def damaged(bin_dir, page, damage, seed):
    ext = ".jpg" if damage in ("phone", "jpeg-30") else ".png"
    out = os.path.splitext(page)[0] + "-" + damage + ext
    subprocess.run([os.path.join(bin_dir, "tavrix-damage-page"), "--damage", damage,
                    "--seed", str(seed), page, out], check=True, capture_output=True)
    return out


def score_row(bin_dir, kind, pages, options):
    cmd = [os.path.join(bin_dir, "tavrix"), kind, "--json", *options, *pages]
    out = subprocess.run(cmd, capture_output=True, text=True)
    if out.returncode not in (0,):
        sys.exit(f"{' '.join(cmd[:4])} ... failed ({out.returncode}): {out.stderr.strip()}")
    right = total = 0
    for page, line in zip(pages, out.stdout.splitlines()):
        record = json.loads(line)
        r, t, _ = score_regions(record.get("regions", []), os.path.splitext(page)[0] + ".truth")
        right += r
        total += t
    return right, total


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", required=True, help="directory of tavrix and its tools")
    ap.add_argument("--digits", required=True, help="held-out digits (digits-heldout.cdb)")
    ap.add_argument("--letters", required=True, help="held-out letters (letters-heldout.cdb)")
    ap.add_argument("--work", required=True, help="directory for the pages (made if missing)")
    ap.add_argument("--pages", type=int, default=30, help="pages of 40 per kind (default 30)")
    ap.add_argument("--option", action="append", default=[],
                    help="an option for the read commands (repeat); default: none")
    ap.add_argument("--rows", default="", help="comma-separated damages to measure (default all)")
    a = ap.parse_args()
    os.makedirs(a.work, exist_ok=True)
    wanted = [r for r in ROWS if not a.rows or r[0] in a.rows.split(",")]
    clean = {"digits": make_pages(a.bin, "digits", a.digits, a.work, a.pages),
             "letters": make_pages(a.bin, "letters", a.letters, a.work, a.pages)}
    print("| page | digits | letters |")
    print("|---|---|---|")
    for damage, title in wanted:
        cells = []
        for kind in ("digits", "letters"):
            pages = [damaged(a.bin, p, damage, seed) for seed, p in enumerate(clean[kind], 1)]
            right, total = score_row(a.bin, kind, pages, a.option)
            cells.append(f"{100.0 * right / max(total, 1):.1f} % ({right}/{total})")
        print(f"| {title} | {cells[0]} | {cells[1]} |", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
