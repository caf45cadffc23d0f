"""Tavrix: reads isolated Persian digits and letters from page images.

    import tavrix
    reader = tavrix.Reader()                       # loads the model sets once
    page = reader.read("samples/digits-page-1.png")  # a path, encoded bytes or a numpy array
    print(page.to_json())                          # the record of `tavrix digits --json`
    for page in reader.read_many(paths, jobs=8):   # every page of every file, in input order
        ...

One Reader serves many threads at once: reading releases the GIL.
"""

import os
from concurrent.futures import ThreadPoolExecutor

from . import _tavrix
from ._tavrix import Page, Region, features, load_samples

__version__ = _tavrix.__version__
__all__ = ["Reader", "Page", "Region", "ReadError", "features", "load_samples"]


class ReadError(Exception):
    """A page that could not be read: kind ("missing file", "unreadable image",
    "out of memory"), message and image."""

    def __init__(self, kind, message, image=""):
        super().__init__(f'{image}: {kind}: {message}' if image else f"{kind}: {message}")
        self.kind = kind
        self.message = message
        self.image = image


def _model_dirs():
    """Where the model sets are looked for: the current directory, this package's
    directory, the build tree's program directory, the installed data directory."""
    here = os.path.dirname(os.path.abspath(__file__))
    dirs = [".", here]
    try:
        from . import _paths

        dirs += list(_paths.MODEL_DIRS)
    except ImportError:
        pass
    # Installed as <prefix>/lib/python3*/(site|dist)-packages/tavrix.
    prefix = os.path.dirname(os.path.dirname(os.path.dirname(os.path.dirname(here))))
    dirs.append(os.path.join(prefix, "share", "tavrix"))
    return dirs


class Reader:
    """The two model sets, loaded once, and the reads on them.

    models: a directory holding DigitsFa.MCS and CharsFa.MCS; by default the current
    directory, then the module's own places, then the installed data.
    """

    def __init__(self, models=None):
        path = [os.fspath(models)] if models is not None else _model_dirs()
        self._reader = _tavrix.Reader(path)

    def read(self, image, kind="digits", page=1, name="", **options):
        """Reads one page: image is a path, the bytes of an encoded image file, or a
        numpy uint8 array (H x W grey, H x W x 3 RGB); page picks a page of a multi-page
        file or PDF (from 1). Raises ReadError when the page cannot be read. options are
        those of the command line: threshold=180|"otsu"|"sauvola", remove_lines=True, dpi=N,
        reject_below=C, top=K, order="reading", strings=True,
        digits="arabic"|"persian"|"ascii"; the records then carry what they add."""
        return self._reader.read(image, kind, page, name, options)

    def read_pages(self, image, kind="digits", **options):
        """Every page of a file (path or bytes): one Page each, a failure as a Page whose
        error is set (page.to_json() is then the command line's error record)."""
        return self._reader.read_pages(image, kind, options)

    def read_many(self, paths, kind="digits", jobs=None, **options):
        """Reads every page of every path with jobs threads (default: the machine's cores)
        and yields the Pages in input order, failures as Pages with error set."""
        jobs = jobs or os.cpu_count() or 1
        paths = list(paths)
        if jobs == 1:
            for p in paths:
                yield from self._reader.read_pages(p, kind, options)
            return
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for pages in pool.map(lambda p: self._reader.read_pages(p, kind, options), paths):
                yield from pages

    def model_title(self, kind="digits"):
        """The title stored in the model set kind reads with."""
        return self._reader.model_title(kind)
