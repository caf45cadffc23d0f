# Type information for the tavrix package.
import os
from typing import Any, BinaryIO, Iterable, Iterator, Optional, Union

import numpy.typing as npt

from ._tavrix import (DatasetError, Error, ImageError, MissingFileError, ModelSetError,
                      OutOfMemoryError, OutputError, Page, Region, UsageError, features,
                      load_samples)

__version__: str

# What a read takes: a path, the bytes of an encoded file (or a binary file object), a PIL
# image or an image array.
Image = Union[str, os.PathLike, bytes, bytearray, memoryview, BinaryIO, npt.ArrayLike, Any]

class ReadError(Error):
    kind: str
    message: str
    image: str
    def __init__(self, kind: str, message: str, image: str = "") -> None: ...

class Reader:
    def __init__(self, models: Optional[Union[str, os.PathLike]] = None) -> None: ...
    def read(self, image: Image, kind: str = "digits", page: int = 1, name: str = "",
             **options: Any) -> Page: ...
    def read_pages(self, image: Image, kind: str = "digits", **options: Any) -> list[Page]: ...
    def read_many(self, paths: Iterable[Image], kind: str = "digits",
                  jobs: Optional[int] = None, **options: Any) -> Iterator[Page]: ...
    def model_title(self, kind: str = "digits") -> str: ...
