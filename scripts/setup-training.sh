#!/usr/bin/env bash
# Installs what retraining the shipped model sets needs beyond scripts/setup.sh: the Persian
# and Arabic fonts the glyph renderer draws printed samples in, and libtorch for the network
# training module (reading never needs either). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
exec ./scripts/setup.sh \
  fonts-hosny-amiri fonts-freefarsi fonts-noto-core fonts-kacst-one fonts-sil-scheherazade \
  fonts-hosny-thabit fonts-lemonada fonts-sil-harmattan fonts-sil-lateef fonts-paktype \
  fonts-noto-extra \
  fonts-freefont-ttf fonts-unikurdweb \
  libtorch-dev libopenblas0-pthread
