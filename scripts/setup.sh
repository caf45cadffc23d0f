#!/usr/bin/env bash
# Installs the Debian packages Tavrix needs to build, test and run, and any packages given as
# arguments. Safe to run again:
# apt-get skips what is already there, and nothing is fetched when all packages are present.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  libleptonica-dev libcli11-dev nlohmann-json3-dev libfmt-dev
  # The static archives of Leptonica's image libraries, linked into tavrix (see
  # cmake/StaticImageLibs.cmake; libpng, libjpeg, zlib and liblzma come with the above).
  libtiff-dev libwebp-dev libgif-dev libopenjp2-7-dev libzstd-dev libjbig-dev libdeflate-dev
  liblerc-dev
  # PDF input: poppler renders the pages, qpdf reads what a page holds (core/pdf/).
  libpoppler-cpp-dev libqpdf-dev
  qt6-base-dev xvfb xauth
  fonts-farsiweb fonts-liberation fonts-crosextra-caladea fonts-dejavu-core
  python3-pybind11 pybind11-dev python3-numpy python3-pytest python3-distributed libxml2-utils
  bash-completion  # the completion test sources its functions
  python3-pil      # the Python tests read PIL images (the module does not need it)
  "$@"  # further packages a caller needs (scripts/setup-training.sh)
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "setup: missing packages: ${missing[*]}; run this script as root" >&2
    exit 1
  fi
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
else
  echo "setup: all packages present"
fi
