#!/usr/bin/env bash
# Builds the Debian package into a temporary folder and checks it with lintian: no error,
# the programs in /usr/games, no copy of the font, gzipped man pages, a copyright file.
#
#   test_package.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: test_package.sh BUILD_DIR}
for tool in cpack lintian dpkg-deb; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing (packages cmake, lintian, dpkg)"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

(cd "$build" && cpack --config CPackConfig.cmake -B "$work") > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/tamble-reversi_*.deb 2>/dev/null | head -n1)
[ -n "$deb" ] || fail "no package made"
dpkg-deb -c "$deb" | awk '{ print $6 }' > "$work/contents"
for f in ./usr/games/tamble-reversi ./usr/games/halvern-server ./usr/share/doc/tamble-reversi/copyright \
         ./usr/share/doc/tamble-reversi/changelog.gz ./usr/share/man/man6/tamble-reversi.6.gz; do
  grep -qx "$f" "$work/contents" || fail "not in the package: $f"
done
grep -q '\.ttf$' "$work/contents" && fail "the package carries a font of its own: $(grep '\.ttf$' "$work/contents")"
dpkg-deb -f "$deb" Depends | grep -q 'fonts-ipafont-gothic' || fail "the package does not depend on the font"
lintian --fail-on error "$deb" > "$work/lintian.log" 2>&1
rc=$?
grep -v 'root privileges' "$work/lintian.log"
[ "$rc" = 0 ] || fail "lintian found errors"
echo "the package is lintian-clean: $(grep -c '^W:' "$work/lintian.log") warnings, $(du -k "$deb" | cut -f1) kB"
