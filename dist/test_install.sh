#!/usr/bin/env bash
# Installs the build into a temporary prefix (and once more through DESTDIR), validates
# the desktop entry and the AppStream metainfo, checks the icons and man pages, then plays
# the installed game headless from another folder with no flags but the script: no
# service address, no asset folder. The built-in service must answer and a whole game,
# played by keys alone, must end in a stored result.
#
#   test_install.sh BUILD_DIR
set -uo pipefail
build=${1:?usage: test_install.sh BUILD_DIR}
app_id=com.halvern.tamblereversi

for tool in desktop-file-validate appstreamcli file; do
  command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is missing (packages desktop-file-utils, appstream, file)"; exit 77; }
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; [ -f "$work/game.log" ] && tail -n 20 "$work/game.log" >&2; exit 1; }

prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" > "$work/install.log" 2>&1 || { cat "$work/install.log"; fail "cmake --install"; }
DESTDIR=$work/dest cmake --install "$build" --prefix /usr > "$work/destdir.log" 2>&1 || fail "cmake --install with DESTDIR"
[ -x "$work/dest/usr/games/tamble-reversi" ] || fail "DESTDIR: no usr/games/tamble-reversi under it"

for f in games/tamble-reversi games/halvern-server share/tamble-reversi/config/app.json \
         share/tamble-reversi/assets/scenes/Boot.json share/tamble-reversi/assets/app/icon.png \
         share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
         share/icons/hicolor/scalable/apps/$app_id.svg \
         share/man/man6/tamble-reversi.6.gz share/man/man1/halvern-server.1.gz \
         share/doc/tamble-reversi/copyright share/doc/tamble-reversi/changelog.gz; do
  [ -e "$prefix/$f" ] || fail "not installed: $f"
done
# The font comes from fonts-ipafont-gothic through fontconfig, not from a copy.
[ -e "$prefix/share/tamble-reversi/assets/fonts" ] && fail "a copy of the font was installed"
gzip -t "$prefix/share/man/man6/tamble-reversi.6.gz" || fail "the man page is no gzip file"
for size in 16 22 24 32 48 64 128 256 512; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/$app_id.png
  file "$icon" | grep -q "PNG image data, $size x $size" || fail "icon $size: $(file "$icon")"
done

desktop-file-validate "$prefix/share/applications/$app_id.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$prefix/share/metainfo/$app_id.metainfo.xml" > "$work/as.log" 2>&1 ||
  { cat "$work/as.log"; fail "metainfo"; }
grep -q '^Categories=Game;BoardGame;$' "$prefix/share/applications/$app_id.desktop" || fail "categories"
grep -q '^StartupWMClass=tamble-reversi$' "$prefix/share/applications/$app_id.desktop" || fail "window class"

# --- the installed game, from an unrelated folder, with a home of its own ------------
home=$work/home
data=$home/.local/share/tamble-reversi
mkdir -p "$data" "$work/elsewhere"
# Every finished game stores its squares, so the result shows in the records.
printf '{"format": 1, "int": {"setSaveMode": 0}, "float": {}, "string": {}}\n' > "$data/prefs.json"
{
  printf 'wait 3\nkey return\nkey return\nwait 3\nkey down\nkey return\nwait 1.5\n'
  printf 'key up\nkey up\nkey up\nkey left\nkey return\nwait 2\n'
  for _ in $(seq 40); do
    for c in a b c d e f g h; do for r in 1 2 3 4 5 6 7 8; do printf 'key %s\nkey %s\n' $c $r; done; done
    printf 'wait 2.1\n'
  done
  printf 'wait 4\n'
} > "$work/game.script"
(cd "$work/elsewhere" && env -u XDG_DATA_HOME -u XDG_CACHE_HOME HOME="$home" \
  "$prefix/games/tamble-reversi" --headless --script "$work/game.script" > "$work/game.log" 2>&1) ||
  fail "the installed game exited with $?"
grep -q '^built-in service at http://127.0.0.1:[0-9]*$' "$work/game.log" || fail "the built-in service did not start"
[ -s "$data/halvern-server.db" ] || fail "no service database in the data folder"
grep -q 'Failed' "$work/game.log" && fail "a start-up check failed"
opened=$(grep -o '"recOpenCnt0": *[0-9]*' "$data/prefs.json" | grep -o '[0-9]*$')
[ "${opened:-0}" -gt 0 ] || fail "no stored result for stage 1 ($(cat "$data/prefs.json"))"
echo "installed game played a whole game by keys: $opened squares of stage 1 opened"
