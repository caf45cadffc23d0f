"""Feature vectors and dataset files through numpy."""

import math

import numpy as np
import pytest

import tavrix
from conftest import DATA


def test_size_feature_of_a_block_is_worked_out_by_hand():
    # Type 9 writes width, height, 500; one block, scale s: s * v / sqrt(1 + sum v^2).
    region = np.zeros((3, 5), dtype=np.uint8)
    region[:, :] = 1
    got = tavrix.features(region, types=[9], scale=2.0)
    norm = math.sqrt(1 + 5 * 5 + 3 * 3 + 500 * 500)
    assert got == pytest.approx([2 * 5 / norm, 2 * 3 / norm, 2 * 500 / norm], rel=1e-12)
    # By name, and for several regions at once: one row each.
    many = tavrix.features([region, region[:2]], types="Size", scale=2.0)
    assert many.shape == (2, 3)
    assert many[0] == pytest.approx(got)
    assert many[1][1] == pytest.approx(2 * 2 / math.sqrt(1 + 25 + 4 + 250000))


def test_shipped_feature_vector_has_337_values_and_bad_types_are_refused():
    region = np.zeros((20, 12), dtype=np.uint8)
    region[2:18, 5:8] = 1
    assert tavrix.features(region).shape == (337,)
    with pytest.raises(ValueError):
        tavrix.features(region, types="NoSuchType")
    with pytest.raises(ValueError):
        tavrix.features(region, types=[22])


def test_load_samples_of_the_digit_dataset():
    path = DATA / "hoda" / "RemainingSamples.cdb"
    if not path.exists():
        pytest.skip("dataset not present")
    images, labels = tavrix.load_samples(str(path))
    # The dataset's published per-digit counts.
    assert np.bincount(labels).tolist() == [2070, 2330, 1923, 2334, 2333, 2110, 2254, 2363,
                                            2264, 2371]
    assert len(images) == len(labels)
    assert all(im.dtype == np.uint8 and set(np.unique(im)) <= {0, 1} for im in images[:200])
    with pytest.raises(ValueError):
        tavrix.load_samples(str(path) + ".missing")
