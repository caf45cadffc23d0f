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

try:
    from . import _tavrix
except ImportError as failure:
    import importlib.util
    import sys

    if importlib.util.find_spec("numpy") is None:
        from ._built import PYTHON as _BUILT_FOR

        raise ImportError(
            f"tavrix needs numpy, which this Python ({sys.executable}, "
            f"{sys.version.split()[0]}) cannot import; the module was built for {_BUILT_FOR} "
            "with Debian's python3-numpy") from failure
    raise
from ._tavrix import (DatasetError, Error, ImageError, MissingFileError, ModelSetError,
                      OutOfMemoryError, OutputError, Page, Region, UsageError,
                      available_processors, features, load_samples)

__version__ = _tavrix.__version__
__all__ = ["Reader", "Page", "Region", "ReadError", "features", "load_samples", "Error",
           "UsageError", "ImageError", "MissingFileError", "ModelSetError", "DatasetError",
           "OutputError", "OutOfMemoryError"]

# The errors: one type per kind of failure, all below Error, each also the built-in
# exception Python code expects (UsageError a ValueError, ImageError an OSError,
# MissingFileError a FileNotFoundError, ModelSetError and DatasetError ValueErrors,
# OutputError an OSError, OutOfMemoryError a MemoryError).


class ReadError(Error):
    """A page that could not be read: kind (the record's: "missing file", "unreadable
    image", "out of memory", ...), message and image."""

    def __init__(self, kind, message, image=""):
        super().__init__(f'{image}: {kind}: {message}' if image else f"{kind}: {message}")
        self.kind = kind
        self.message = message
        self.image = image


def _is_file(image):
    """True for what names or holds a whole file: a path, or the bytes of an encoded file."""
    return isinstance(image, (str, bytes)) or hasattr(image, "__fspath__")


def _image_input(image):
    """image as the reader takes it: a path (str or os.PathLike), the bytes of an encoded
    file, or a C-ordered uint8 array of H x W grey or H x W x 3 RGB.

    Also taken: bytearray and memoryview (encoded bytes), a binary file object (read to its
    end), a PIL image, and arrays of bool (True is white, as numpy gives a 1-bit PIL page),
    uint8, uint16 (the high byte, as a 16-bit file is read) and float in [0, 1], shaped
    H x W, H x W x 1, H x W x 3 or H x W x 4 (the alpha composited on white)."""
    if _is_file(image):
        return image
    if isinstance(image, (bytearray, memoryview)):
        return bytes(image)
    if hasattr(image, "read") and not hasattr(image, "__array_interface__"):
        data = image.read()
        if not isinstance(data, (bytes, bytearray, memoryview)):
            raise TypeError("a file object must be opened in binary mode")
        return bytes(data)
    if hasattr(image, "mode") and hasattr(image, "convert") and hasattr(image, "size"):
        image = _pil_array(image)
    import numpy as np

    array = np.asarray(image)
    if array.ndim == 3 and array.shape[2] == 1:
        array = array[:, :, 0]
    if array.ndim not in (2, 3) or (array.ndim == 3 and array.shape[2] not in (3, 4)):
        raise UsageError(f"an image array must be H x W, H x W x 1, x 3 or x 4, not "
                         f"{' x '.join(map(str, array.shape))}")
    if array.dtype == np.bool_:
        array = array.astype(np.uint8) * 255
    elif array.dtype == np.uint16:
        array = (array >> 8).astype(np.uint8)
    elif array.dtype.kind == "f":
        if array.size and not (np.isfinite(array).all() and array.min() >= 0 and array.max() <= 1):
            raise UsageError("a float image array must hold values from 0 to 1")
        array = np.rint(array * 255).astype(np.uint8)
    elif array.dtype != np.uint8:
        raise UsageError(f"an image array must be of bool, uint8, uint16 or float, not {array.dtype}")
    if array.ndim == 3 and array.shape[2] == 4:
        rgb = array[:, :, :3].astype(np.uint32)
        alpha = array[:, :, 3:].astype(np.uint32)
        array = ((rgb * alpha + 255 * (255 - alpha) + 127) // 255).astype(np.uint8)
    return np.ascontiguousarray(array)


def _pil_array(image):
    """A PIL image as an array of one of the kinds _image_input takes."""
    import numpy as np

    mode = image.mode
    if mode == "P":
        image = image.convert("RGBA" if "transparency" in image.info else "RGB")
    elif mode == "LA":
        image = image.convert("RGBA")
    elif mode in ("I;16", "I;16B", "I;16L"):
        return np.asarray(image).astype(np.uint16)
    elif mode in ("I", "F"):
        image = image.convert("L")
    elif mode not in ("1", "L", "RGB", "RGBA"):
        image = image.convert("RGB")
    return np.asarray(image)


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
        self._models = models

    def __repr__(self):
        where = "" if self._models is None else f" models={os.fspath(self._models)!r}"
        return (f"<tavrix.Reader{where} digits={self.model_title('digits')!r} "
                f"letters={self.model_title('letters')!r}>")

    def read(self, image, kind="digits", page=1, name="", **options):
        """Reads one page: image is a path (str or os.PathLike), the bytes of an encoded image
        file (bytes, bytearray, memoryview, or a binary file object to read), a PIL image,
        or a numpy array: bool (True is white), uint8, uint16 or float in [0, 1], H x W grey,
        H x W x 1, H x W x 3 RGB or H x W x 4 RGBA (composited on white); page picks a page
        of a multi-page file or PDF (from 1). Raises ReadError when the page cannot be read.
        options are those of the command line: threshold="auto" (the default; page.threshold
        says what it chose)|180|"normalised"|"otsu"|"sauvola", remove_lines=True (False: keep
        them; None, the default: erase the form lines of a page that has them), dpi=N,
        reject_below=C, top=K, order="reading", strings=True,
        digits="arabic"|"persian"|"ascii", join_strokes=True|False|"auto" (digits: the
        strokes of one digit joined); the records then carry what they add."""
        return self._reader.read(_image_input(image), kind, page, name, options)

    def read_pages(self, image, kind="digits", **options):
        """Every page of a file (anything read takes): one Page each, a failure as a Page whose
        error is set (page.to_json() is then the command line's error record)."""
        image = _image_input(image)
        if not _is_file(image):
            return [self._reader.read(image, kind, 1, "", options)]
        return self._reader.read_pages(image, kind, options)

    def read_many(self, paths, kind="digits", jobs=None, **options):
        """Reads every page of every path with jobs threads (default: available_processors())
        and yields the Pages in input order, failures as Pages with error set."""
        jobs = jobs or available_processors()
        paths = list(paths)
        if jobs == 1:
            for p in paths:
                yield from self.read_pages(p, kind, **options)
            return
        with ThreadPoolExecutor(max_workers=jobs) as pool:
            for pages in pool.map(lambda p: self.read_pages(p, kind, **options), paths):
                yield from pages

    def model_title(self, kind="digits"):
        """The title stored in the model set kind reads with."""
        return self._reader.model_title(kind)
