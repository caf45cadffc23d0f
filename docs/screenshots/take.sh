#!/usr/bin/env bash
# Takes the README screenshots of tavrix-gui on the offscreen platform with the shipped model
# sets and sample pages: the start state, Read Digits with the third line selected and Read
# Characters with the third line selected. Usage: docs/screenshots/take.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
gui="$build/bin/tavrix-gui"
settings=$(mktemp -d)
trap 'rm -rf "$settings"' EXIT
export QT_QPA_PLATFORM=offscreen XDG_CONFIG_HOME="$settings"
unset QT_FONT_DPI
"$gui" --models models --screenshot docs/screenshots/start.png
"$gui" --models models --read digits --select 3 --screenshot docs/screenshots/read-digits.png \
  samples/digits-page-1.png
"$gui" --models models --read letters --select 3 --screenshot docs/screenshots/read-characters.png \
  samples/letters-page-1.png
