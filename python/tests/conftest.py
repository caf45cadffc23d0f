"""Shared fixtures: the command line to compare with, the sample pages, small pages drawn
here and written as PGM / PPM files by hand."""

import os
import subprocess
import tempfile
from pathlib import Path

import numpy as np
import pytest

# Dask's workers keep their scratch in a folder of the test run's own, never in /tmp itself
# (the processes the tests start inherit it).
_DASK_SCRATCH = tempfile.TemporaryDirectory(prefix="tavrix-dask-tests-")
os.environ["DASK_TEMPORARY_DIRECTORY"] = _DASK_SCRATCH.name

SOURCE = Path(os.environ.get("TAVRIX_SOURCE_DIR", Path(__file__).resolve().parents[2]))
SAMPLES = SOURCE / "samples"
DATA = SOURCE.parent / "shared" / "data"


def tavrix_exe():
    exe = os.environ.get("TAVRIX_EXE")
    if not exe:
        pytest.skip("TAVRIX_EXE is not set")
    return exe


def run_cli(*args, stdin=None):
    """The command line's standard output, exit code and standard error."""
    done = subprocess.run([tavrix_exe(), *map(str, args)], input=stdin, capture_output=True,
                          check=False)
    return done.stdout.decode("utf-8"), done.returncode, done.stderr.decode("utf-8")


def drawn_page():
    """A 60 x 90 white grey page with three ink blocks (one of them too small to read)."""
    page = np.full((60, 90), 255, dtype=np.uint8)
    page[10:40, 8:20] = 0
    page[15:45, 40:70] = 30
    page[50:51, 80:82] = 0
    return page


def pgm_bytes(grey):
    h, w = grey.shape
    return b"P5\n%d %d\n255\n" % (w, h) + grey.tobytes()


def ppm_bytes(rgb):
    h, w, _ = rgb.shape
    return b"P6\n%d %d\n255\n" % (w, h) + rgb.tobytes()


@pytest.fixture(scope="session")
def reader():
    import tavrix

    return tavrix.Reader()


def pdf_bytes(pages, dpi=150):
    """A PDF of grey pages (numpy uint8 arrays), each a scan: one Flate image filling its
    page of the size the image has at dpi, written by hand."""
    import zlib

    objects = [b"<< /Type /Catalog /Pages 2 0 R >>", None]
    kids = []
    for grey in pages:
        h, w = grey.shape
        pw, ph = w * 72.0 / dpi, h * 72.0 / dpi
        n = len(objects)
        page, content, image = n + 1, n + 2, n + 3
        kids.append(b"%d 0 R" % page)
        objects.append(b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 %.4f %.4f] /Contents %d 0 R"
                       b" /Resources << /XObject << /Im1 %d 0 R >> >> >>" % (pw, ph, content, image))
        draw = b"q %.4f 0 0 %.4f 0 0 cm /Im1 Do Q" % (pw, ph)
        objects.append(b"<< /Length %d >>\nstream\n%s\nendstream" % (len(draw), draw))
        data = zlib.compress(grey.tobytes())
        objects.append(b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace "
                       b"/DeviceGray /BitsPerComponent 8 /Filter /FlateDecode /Length %d >>\n"
                       b"stream\n%s\nendstream" % (w, h, len(data), data))
    objects[1] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), len(kids))
    out = bytearray(b"%PDF-1.4\n")
    offsets = []
    for k, body in enumerate(objects, start=1):
        offsets.append(len(out))
        out += b"%d 0 obj\n%s\nendobj\n" % (k, body)
    xref = len(out)
    out += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    out += b"".join(b"%010d 00000 n \n" % o for o in offsets)
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1,
                                                                            xref)
    return bytes(out)
