#!/usr/bin/env bash
# Installs what retraining the shipped model sets needs beyond scripts/setup.sh: the Persian
# and Arabic fonts the glyph renderer draws printed samples in, and libtorch for the network
# training module (reading never needs either). Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh

packages=(
  fonts-hosny-amiri fonts-freefarsi fonts-noto-core fonts-kacst-one fonts-sil-scheherazade
  fonts-hosny-thabit
  libtorch-dev libopenblas0-pthread
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup-training: missing packages: ${missing[*]}; run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "setup-training: all packages present"
fi
