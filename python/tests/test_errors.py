"""Every kind of failure as its Python exception type: the type, its tavrix base and the
built-in exception it also is; the real failures behind the kinds; the kinds the error
records of read_pages name."""

import os

import numpy as np
import pytest

import tavrix
from conftest import SAMPLES

# record kind, type, its tavrix base (None: tavrix.Error itself), the built-in it also is
KINDS = [
    ("failure", "Error", None, Exception),
    ("usage", "UsageError", "Error", ValueError),
    ("unreadable image", "ImageError", "Error", OSError),
    ("missing file", "MissingFileError", "ImageError", FileNotFoundError),
    ("model set", "ModelSetError", "Error", ValueError),
    ("dataset", "DatasetError", "Error", ValueError),
    ("output", "OutputError", "Error", OSError),
    ("out of memory", "OutOfMemoryError", "Error", MemoryError),
]


def need_test_hooks():
    if not hasattr(tavrix._tavrix, "_throw_error_of_kind"):
        pytest.skip("a build without the test hooks")


def throw(kind, text):
    need_test_hooks()
    tavrix._tavrix._throw_error_of_kind(kind, text)


@pytest.mark.parametrize("kind,name,base,builtin", KINDS)
def test_each_kind_raises_its_own_type(kind, name, base, builtin):
    error_type = getattr(tavrix, name)
    with pytest.raises(error_type) as err:
        throw(kind, "the text of " + kind)
    assert type(err.value) is error_type
    assert str(err.value) == "the text of " + kind
    assert error_type.__module__ == "tavrix"
    assert issubclass(error_type, tavrix.Error) and issubclass(error_type, builtin)
    if base:
        assert issubclass(error_type, getattr(tavrix, base)) and error_type is not tavrix.Error
    # No kind is a kind it is not: a usage error is no OSError, an image error no ValueError.
    for other, other_name, _, _ in KINDS:
        if other != kind and other_name != "Error" and other_name != base:
            assert not issubclass(error_type, getattr(tavrix, other_name)), other


def test_an_allocation_failure_is_out_of_memory():
    with pytest.raises(tavrix.OutOfMemoryError) as err:
        throw("bad_alloc", "")
    assert isinstance(err.value, MemoryError) and str(err.value) == "out of memory"


def test_real_failures_raise_the_type_of_their_kind(reader, tmp_path):
    region = np.zeros((20, 12), dtype=np.uint8)
    cases = [
        (lambda: tavrix.Reader(models=str(tmp_path)), tavrix.ModelSetError,
         'ERROR >> File "DigitsFa.MCS" could not be loaded.'),
        (lambda: reader.read(str(SAMPLES / "digits-page-1.png"), kind="words"), tavrix.UsageError,
         'kind must be "digits" or "letters", not "words"'),
        (lambda: reader.read(np.full((5, 5), 2.0, dtype=np.float32)), tavrix.UsageError,
         "a float image array must hold values from 0 to 1"),
        (lambda: tavrix.features(region, types=[22]), tavrix.UsageError,
         "feature type 22 is no type (0 .. 21)"),
        # The block scale as the command line checks it: NaN, infinite, 0 and negative refused.
        (lambda: tavrix.features(region, scale=float("nan")), tavrix.UsageError, "scale must be"),
        (lambda: tavrix.features(region, scale=float("inf")), tavrix.UsageError, "scale must be"),
        (lambda: tavrix.features(region, scale=0), tavrix.UsageError, "scale must be"),
        (lambda: tavrix.features(region, scale=-1), tavrix.UsageError, "scale must be"),
        (lambda: tavrix.load_samples(str(tmp_path / "none.cdb")), tavrix.DatasetError, "none.cdb"),
    ]
    for call, error_type, text in cases:
        with pytest.raises(error_type) as err:
            call()
        assert text in str(err.value)
    # A page that cannot be read is a ReadError carrying its record's kind.
    with pytest.raises(tavrix.ReadError) as err:
        reader.read(b"not a picture")
    assert isinstance(err.value, tavrix.Error) and err.value.kind == "unreadable image"


@pytest.mark.parametrize("kind", [k[0] for k in KINDS])
def test_a_failed_page_records_its_kind(reader, kind, monkeypatch):
    need_test_hooks()
    monkeypatch.setenv("TAVRIX_TEST_FAULT", "read:" + kind)
    [page] = reader.read_pages(str(SAMPLES / "digits-page-1.png"))
    assert page.error == {"kind": kind, "message": "test fault: " + kind}
