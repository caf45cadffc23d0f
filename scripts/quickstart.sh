#!/usr/bin/env bash
# Installs what is missing, builds Tavrix (release) and reads the sample page of digits.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
cmake --preset release
cmake --build --preset release -j "$(nproc)"
echo "== tavrix digits samples/digits-page-1.png"
build/release/bin/tavrix digits samples/digits-page-1.png
