#!/usr/bin/env python3
"""Checks hOCR 1.2 documents as tavrix writes them and as hOCR readers expect them.

usage: check-hocr.py FILE.hocr... ("-" reads standard input)

Each file must be well-formed XHTML in the XHTML namespace, name its engine (ocr-system) and
every class it uses (ocr-capabilities), and hold ocr_page elements with an image and a bbox;
ocr_line, ocrx_word and ocrx_cinfo elements inside them with unique ids, properties of the
form "name value; name value", each bbox (x0 y0 x1 y1, x0 <= x1, y0 <= y1) inside its
parent's, x_wconf a whole number from 0 to 100, and x_bboxes and x_confs with one box and one
value for each character of the element's text. Prints each fault and exits 1 when there is
one.
"""
import re
import sys
import xml.etree.ElementTree as ET

XHTML = "{http://www.w3.org/1999/xhtml}"
CLASSES = ("ocr_page", "ocr_line", "ocrx_word", "ocrx_cinfo")
# Where each class may stand: the class of its nearest hOCR ancestor.
PARENTS = {"ocr_page": (None,), "ocr_line": ("ocr_page",), "ocrx_word": ("ocr_line",),
           "ocrx_cinfo": ("ocrx_word",)}


def properties(title):
    """The title's properties: name -> list of values."""
    props = {}
    for part in title.split(";"):
        part = part.strip()
        if not part:
            continue
        m = re.match(r'^([a-z_0-9]+)(?:\s+(.*))?$', part)
        if not m:
            raise ValueError(f"bad property {part!r}")
        name, value = m.group(1), (m.group(2) or "")
        if name == "image":
            props[name] = [value]
        else:
            props[name] = value.split()
    return props


def check(text, where):
    faults = []
    try:
        root = ET.fromstring(text)
    except ET.ParseError as e:
        return [f"{where}: not well-formed XML: {e}"]
    if root.tag != XHTML + "html":
        faults.append(f"{where}: the root is {root.tag}, not XHTML's html")
    metas = {m.get("name"): m.get("content", "") for m in root.iter(XHTML + "meta")}
    if not metas.get("ocr-system"):
        faults.append(f"{where}: no ocr-system meta")
    capabilities = metas.get("ocr-capabilities", "").split()
    ids = set()
    used = set()

    def walk(element, parent_class, parent_box):
        cls = element.get("class")
        box = parent_box
        if cls in CLASSES:
            used.add(cls)
            name = f"{where}: {cls} {element.get('id')!r}"
            if parent_class not in PARENTS[cls]:
                faults.append(f"{name}: inside {parent_class}")
            if not element.get("id"):
                faults.append(f"{name}: no id")
            elif element.get("id") in ids:
                faults.append(f"{name}: the id is used twice")
            ids.add(element.get("id"))
            try:
                props = properties(element.get("title", ""))
            except ValueError as e:
                faults.append(f"{name}: {e}")
                props = {}
            text = "".join(element.itertext())
            if cls == "ocrx_cinfo":
                boxes = props.get("x_bboxes", [])
                confs = props.get("x_confs", [])
                if len(boxes) != 4 * len(text) or len(confs) != len(text):
                    faults.append(f"{name}: {len(text)} characters, {len(boxes) // 4} boxes, "
                                  f"{len(confs)} confidences")
                for k in range(0, len(boxes) - 3, 4):
                    faults.extend(inside(name, [int(v) for v in boxes[k:k + 4]], parent_box))
            else:
                if "bbox" not in props or len(props["bbox"]) != 4:
                    faults.append(f"{name}: no bbox")
                else:
                    box = [int(v) for v in props["bbox"]]
                    if parent_box is not None:
                        faults.extend(inside(name, box, parent_box))
                    elif box[0] > box[2] or box[1] > box[3]:
                        faults.append(f"{name}: bbox {box} is upside down")
            if cls == "ocr_page" and not props.get("image", [""])[0]:
                faults.append(f"{name}: no image")
            if cls == "ocrx_word":
                wconf = props.get("x_wconf", [""])[0]
                if not wconf.isdigit() or not 0 <= int(wconf) <= 100:
                    faults.append(f"{name}: x_wconf {wconf!r} is not a whole number from 0 to 100")
                if not text:
                    faults.append(f"{name}: no text")
            parent_class = cls
        for child in element:
            walk(child, parent_class, box)

    def inside(name, box, outer):
        if outer is None:
            return []
        x0, y0, x1, y1 = box
        if x0 > x1 or y0 > y1 or x0 < outer[0] or y0 < outer[1] or x1 > outer[2] or y1 > outer[3]:
            return [f"{name}: box {box} not inside {outer}"]
        return []

    body = root.find(XHTML + "body")
    if body is None:
        faults.append(f"{where}: no body")
    else:
        walk(body, None, None)
    for cls in sorted(used - set(capabilities)):
        faults.append(f"{where}: {cls} used but not named in ocr-capabilities")
    if "ocr_page" not in used:
        faults.append(f"{where}: no ocr_page")
    return faults


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    faults = []
    for path in argv[1:]:
        text = sys.stdin.buffer.read() if path == "-" else open(path, "rb").read()
        faults += check(text, path)
    for f in faults:
        print(f)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
