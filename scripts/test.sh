#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, then builds and tests the release
# configuration and the same suite under AddressSanitizer and UndefinedBehaviorSanitizer,
# then the page reader's concurrency test alone under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
for preset in release asan; do
  echo "== $preset: configure, build, test"
  cmake --preset "$preset"
  cmake --build --preset "$preset" -j "$jobs"
  ctest --preset "$preset" -j "$jobs"
done
echo "== tsan: the reader's concurrency test"
cmake --preset tsan
cmake --build --preset tsan -j "$jobs"  # the preset builds only that test
ctest --preset tsan
echo "== all tests passed"
