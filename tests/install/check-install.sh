#!/usr/bin/env bash
# check-install.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary prefix; checks
# that every installed header compiles through the include prefix alone (<tavrix/...>, with
# nothing but pkg-config's flags); builds the README's C++ program against the installed
# CMake package and again with the installed pkg-config file; and checks that both read the
# sample page as the installed tavrix does, from an empty directory, and name a file they
# cannot read.
set -euo pipefail
build=$(realpath "$1")
src=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The compiler's and CMake's own temporary files go there too.
export TMPDIR=$work/tmp
mkdir "$TMPDIR"
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
for f in bin/tavrix share/tavrix/DigitsFa.MCS share/tavrix/CharsFa.MCS \
         lib/cmake/Tavrix/TavrixConfig.cmake include/tavrix/pipeline/PageReader.h; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done
pc=$(find "$prefix" -name tavrix.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "not installed: tavrix.pc"; exit 1; }
export PKG_CONFIG_PATH=$(dirname "$pc")

# No installed header includes one of ours without the prefix; all of them together compile
# with the include path pkg-config gives.
folders=$(cd "$prefix/include/tavrix" && ls -d -- */ | tr -d / | paste -sd '|')
if grep -rnE "#include \"($folders)/" "$prefix/include/tavrix"; then
  echo "installed headers include ours without the tavrix/ prefix"; exit 1
fi
(cd "$prefix/include" && find tavrix -name '*.h' | sort | sed 's|.*|#include <&>|') > "$work/all-headers.cpp"
c++ -std=c++20 -fsyntax-only "$work/all-headers.cpp" $(pkg-config --cflags tavrix) \
    > "$work/headers.log" 2>&1 || { cat "$work/headers.log"; exit 1; }

# The README's program and CMakeLists.txt: each the fenced block after its marker.
mkdir "$work/read-page"
extract() {
  awk -v name="$1" '
    $0 == "<!-- cxx-example " name " -->" { found = 1; next }
    found == 1 && /^```/ { found = 2; next }
    found == 2 && /^```/ { exit }
    found == 2 { print }' "$src/README.md" > "$work/read-page/$1"
  [ -s "$work/read-page/$1" ] || { echo "README.md has no C++ example $1"; exit 1; }
}
extract read-page.cpp
extract CMakeLists.txt

cmake -S "$work/read-page" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" -j 2 > "$work/build.log" || { cat "$work/build.log"; exit 1; }
# The same program built with pkg-config alone, as a Makefile would.
c++ -std=c++20 -O1 "$work/read-page/read-page.cpp" -o "$work/read-page-pc" \
    $(pkg-config --cflags --libs tavrix) > "$work/pc-build.log" 2>&1 ||
    { cat "$work/pc-build.log"; exit 1; }

mkdir "$work/empty"
cd "$work/empty"
page=$src/samples/digits-page-1.png
# What the installed tavrix read: each classified region's label and confidence.
"$prefix/bin/tavrix" digits --json "$page" | python3 -c '
import json, sys
for r in json.loads(sys.stdin.readline())["regions"]:
    if not r["noise"]:
        print("%s %.3f" % (r["label"] if r.get("label") is not None else "?", r["confidence"]))
' > "$work/installed.txt"
[ "$(wc -l < "$work/installed.txt")" -ge 100 ] || { echo "tavrix read too few regions"; exit 1; }
for program in "$work/consumer/read-page" "$work/read-page-pc"; do
  "$program" "$page" "$prefix/share/tavrix" > "$work/consumer.txt"
  diff "$work/installed.txt" "$work/consumer.txt"
  if "$program" absent.png "$prefix/share/tavrix" 2> "$work/error.txt"; then
    echo "$program read a file that is not there"; exit 1
  fi
  expected='read-page: cannot read image "absent.png": the file cannot be opened'
  [ "$(cat "$work/error.txt")" = "$expected" ] || { echo "$program said: $(cat "$work/error.txt")"; exit 1; }
done
echo "install test passed"
