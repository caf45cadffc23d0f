"""read_many's default thread count is the processors the process may use: under taskset it
follows the mask, not the machine's cores."""

import os
import shutil
import subprocess
import sys

import pytest

import tavrix


def test_available_processors_is_the_affinity_mask_at_most():
    n = tavrix.available_processors()
    assert 1 <= n <= len(os.sched_getaffinity(0))


@pytest.mark.skipif(shutil.which("taskset") is None, reason="taskset is not installed")
def test_taskset_narrows_the_default():
    cpus = sorted(os.sched_getaffinity(0))
    for take in [cpus[:1]] + ([cpus[:2]] if len(cpus) >= 2 else []):
        code = ("import tavrix, concurrent.futures as f\n"
                "seen = []\n"
                "class Pool(f.ThreadPoolExecutor):\n"
                "    def __init__(self, max_workers):\n"
                "        seen.append(max_workers)\n"
                "        super().__init__(max_workers)\n"
                "tavrix.ThreadPoolExecutor = Pool\n"
                "r = tavrix.Reader()\n"
                "list(r.read_many([]))\n"
                "print(tavrix.available_processors(), seen)\n")
        done = subprocess.run(["taskset", "-c", ",".join(map(str, take)), sys.executable,
                               "-c", code], capture_output=True, text=True, check=False,
                              env=os.environ)
        assert done.returncode == 0, done.stderr
        n = len(take)
        assert done.stdout.split()[0] == str(n)
        # one CPU: read_many reads on the calling thread; more: a pool of that many
        assert done.stdout.strip().endswith("[]" if n == 1 else f"[{n}]")
