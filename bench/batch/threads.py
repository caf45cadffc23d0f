"""threads.py N LIST: reads the pages of LIST with N Python threads on one tavrix.Reader
and prints the seconds the reading took (the module import and model loading excluded)."""
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import tavrix

jobs, listing = int(sys.argv[1]), sys.argv[2]
paths = [p for p in open(listing, encoding="utf-8").read().splitlines() if p]
reader = tavrix.Reader()
start = time.perf_counter()
with ThreadPoolExecutor(max_workers=jobs) as pool:
    pages = list(pool.map(reader.read, paths))
elapsed = time.perf_counter() - start
assert len(pages) == len(paths)
print(elapsed)
