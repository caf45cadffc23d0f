#!/usr/bin/env bash
# check-install.sh BUILD_DIR SOURCE_DIR: installs the build into a temporary prefix, builds the
# consumer program in tests/install against the installed CMake package, and checks that it
# reads the sample page exactly as the installed tavrix does, from an empty directory; then
# the same program built with the installed pkg-config file.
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
         lib/cmake/Tavrix/TavrixConfig.cmake include/tavrix/pipeline/ReadCommands.h; do
  [ -e "$prefix/$f" ] || { echo "not installed: $f"; exit 1; }
done

cmake -S "$src/tests/install" -B "$work/consumer" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_PREFIX_PATH="$prefix" > "$work/configure.log" || { cat "$work/configure.log"; exit 1; }
cmake --build "$work/consumer" -j 2 > "$work/build.log" || { cat "$work/build.log"; exit 1; }

# The same program built with pkg-config alone, as a Makefile would.
pc=$(find "$prefix" -name tavrix.pc -path '*/pkgconfig/*' | head -n 1)
[ -n "$pc" ] || { echo "not installed: tavrix.pc"; exit 1; }
c++ -std=c++20 -O1 "$src/tests/install/ReadDigits.cpp" -o "$work/read-digits-pc" \
    $(PKG_CONFIG_PATH=$(dirname "$pc") pkg-config --cflags --libs tavrix) \
    > "$work/pc-build.log" 2>&1 || { cat "$work/pc-build.log"; exit 1; }

mkdir "$work/empty"
cd "$work/empty"
"$work/consumer/read-digits" "$prefix/share/tavrix" "$src/samples/digits-page-1.png" > "$work/consumer.txt"
"$prefix/bin/tavrix" digits "$src/samples/digits-page-1.png" > "$work/installed.txt"
[ "$(wc -l < "$work/consumer.txt")" -ge 100 ] || { echo "consumer read too few regions"; exit 1; }
diff "$work/installed.txt" "$work/consumer.txt"
"$work/read-digits-pc" "$prefix/share/tavrix" "$src/samples/digits-page-1.png" > "$work/consumer-pc.txt"
diff "$work/installed.txt" "$work/consumer-pc.txt"
echo "install test passed"
