#!/usr/bin/env bash
# Builds the Debian packages (the package preset: the system's shared libraries, /usr with
# multiarch paths, debug symbols in -dbgsym packages, manual pages) and checks them with
# lintian, which must find no error and no warning. The packages are left in build/package.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh help2man lintian bash-completion
cmake --preset package
cmake --build --preset package -j "$(nproc)"
cd build/package
rm -f ./*.deb ./*.ddeb
cpack -G DEB
# CPack's debug-symbol packages list absolute build paths in their md5sums and have no
# documentation folder; Debian's point it at the package they belong to. Repacked so.
for ddeb in ./*.ddeb; do
  work=$(mktemp -d)
  dpkg-deb -R "$ddeb" "$work/root"
  pkg=$(dpkg-deb -f "$ddeb" Package)
  (cd "$work/root" && find usr -type f -print0 | sort -z | xargs -0 md5sum > DEBIAN/md5sums)
  mkdir -p "$work/root/usr/share/doc"
  ln -s "${pkg%-dbgsym}" "$work/root/usr/share/doc/$pkg"
  dpkg-deb --root-owner-group --build "$work/root" "$ddeb" > /dev/null
  rm -rf "$work"
done
lintian --fail-on error,warning --tag-display-limit 0 ./*.deb ./*.ddeb
echo "package: lintian found nothing to report in $(ls ./*.deb ./*.ddeb | wc -l) packages"
