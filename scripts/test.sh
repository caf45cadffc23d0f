#!/usr/bin/env bash
# Runs the whole test suite: installs what is missing, then builds and tests the release
# configuration, the whole suite under AddressSanitizer and UndefinedBehaviorSanitizer with
# assertions and the standard library's checks on, and the fuzz targets (clang's libFuzzer
# under both sanitizers: every seed corpus replayed, then a short fuzzing run of each
# target). Last, the page reader's concurrency test alone under ThreadSanitizer. Each stage
# reports its wall-clock and CPU time. (The debug preset, every test program but the
# window's at -Og with assertions, is for working on the code; the sanitizer stage checks
# the same and more.)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
stage() {
  local preset=$1
  echo "== $preset: configure, build, test"
  /usr/bin/time -f "== $preset: %e s wall, %U s user + %S s system CPU" bash -c "
    set -euo pipefail
    cmake --preset '$preset'
    cmake --build --preset '$preset' -j '$jobs'
    ctest --preset '$preset' -j '$jobs'"
}
# The tsan preset builds and runs only the reader's concurrency test.
for preset in release asan fuzz tsan; do
  stage "$preset"
done
echo "== all tests passed"
