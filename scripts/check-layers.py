#!/usr/bin/env python3
"""Checks the build's target links against the layer picture of CONTRIBUTING.md.

usage: check-layers.py TARGET-LINKS.txt CONTRIBUTING.md

TARGET-LINKS.txt is what the build writes (cmake/TargetLinks.cmake): one line per target,
"name<TAB>source folder<TAB>link items separated by ;". The picture is the text block after
the line "<!-- layers -->" in CONTRIBUTING.md: lines "N  what  target target ...", layer N;
a target marked * is built only with an option, so a build may lack it.
Fails (exit 1, one line per fault) when
  - a target of the picture links a target of its own layer or of one above it,
  - a target of the product's folders is missing from the picture,
  - the picture names a target (not marked *) that the build does not have,
  - a product target links a target of tests/, bench/ or fuzz/.
"""
import sys

PRODUCT = ("core", "diagnostics", "features", "classifiers", "pipeline", "training", "formats",
           "shell", "cli", "python")
TEST_ONLY = ("tests", "bench", "fuzz")


def top(folder):
    return folder.split("/", 1)[0]


def read_picture(path):
    layers, optional = {}, set()
    lines = open(path, encoding="utf-8").read().splitlines()
    try:
        start = lines.index("<!-- layers -->")
    except ValueError:
        sys.exit(f"{path}: no line \"<!-- layers -->\" before the layer picture")
    inside = False
    for line in lines[start + 1:]:
        if line.startswith("```"):
            if inside:
                break
            inside = True
            continue
        if not inside or not line.strip():
            continue
        words = line.split()
        if not words[0].isdigit() or len(words) < 3:
            sys.exit(f"{path}: picture line not of the form \"N  what  targets\": {line!r}")
        for target in words[2:]:
            layers[target.rstrip("*")] = int(words[0])
            if target.endswith("*"):
                optional.add(target.rstrip("*"))
    if not layers:
        sys.exit(f"{path}: the layer picture is empty")
    return layers, optional


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    layers, optional = read_picture(sys.argv[2])
    targets = {}
    for line in open(sys.argv[1], encoding="utf-8"):
        if line.strip():
            name, folder, links = (line.rstrip("\n").split("\t") + ["", ""])[:3]
            targets[name] = (folder, [l for l in links.split(";") if l])
    faults = []
    for name, (folder, links) in sorted(targets.items()):
        product = top(folder) in PRODUCT
        if product and name not in layers:
            faults.append(f"{name} ({folder}) is not in the layer picture")
        for link in links:
            if link not in targets:
                continue  # a library from outside the project
            if product and top(targets[link][0]) in TEST_ONLY:
                faults.append(f"{name} ({folder}) links {link}, which is test support")
            if name in layers and link in layers and layers[link] >= layers[name]:
                faults.append(f"{name} (layer {layers[name]}) links {link} (layer {layers[link]}),"
                              f" a layer {'above it' if layers[link] > layers[name] else 'of its own'}")
    for name in sorted(layers):
        if name not in targets and name not in optional:
            faults.append(f"the picture names {name}, which the build does not have")
    for f in faults:
        print(f)
    if faults:
        sys.exit(1)
    print(f"{len(targets)} targets, {len(layers)} in the picture: every link goes down")


if __name__ == "__main__":
    main()
