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
