#!/usr/bin/env bash
# A whole game by keys alone in a real window under Xvfb: real key events from xdotool,
# the built-in service (no service address given), the stored result at the end.
#
#   keys_e2e.sh GAME
#
# Then a second copy on the same folder hands focus to this one and exits.
# Exits 77 (skipped) when Xvfb or xdotool is missing or no display starts.
set -uo pipefail

game=${1:?usage: keys_e2e.sh GAME}
source "$(dirname "$0")/xvfb.sh"
e2e_require Xvfb xdotool
e2e_start_xvfb

data=$work/data
mkdir -p "$data"
# Every finished game stores its squares, so the result shows in the records.
printf '{"format": 1, "int": {"setSaveMode": 0}, "float": {}, "string": {}}\n' > "$data/prefs.json"
"$game" --language ja --data-dir "$data" --cache-dir "$work/cache" --log "$work/window.log" > "$work/game.out" 2>&1 &
game_pid=$!
e2e_track "$game_pid"
wid=$(timeout 15 xdotool search --sync --onlyvisible --name "Tamble Reversi" 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "no window appeared"
xdotool windowfocus --sync "$wid" 2>/dev/null || true
keys() { xdotool key --delay 20 "$@"; }

sleep 3
keys Return Return            # the ring on the title's start, then start
sleep 3.5
keys Down Return              # the start menu's start
sleep 1.5
keys Up Up Up Left Return     # the top left tile
sleep 2.5
grep -q '^built-in service at' "$work/window.log" || fail "the built-in service did not start"
every_cell=()
for c in a b c d e f g h; do for r in 1 2 3 4 5 6 7 8; do every_cell+=("$c" "$r"); done; done
for turn in $(seq 40); do
  xdotool key --delay 2 "${every_cell[@]}"
  sleep 2
  grep -q '"recOpenCnt0": *[1-9]' "$data/prefs.json" 2>/dev/null && break
done
sleep 1
opened=$(grep -o '"recOpenCnt0": *[0-9]*' "$data/prefs.json" | grep -o '[0-9]*$')
[ "${opened:-0}" -gt 0 ] || fail "no stored result after the keyboard game ($(cat "$data/prefs.json"))"
echo "a whole game by real keys: $opened squares of stage 1 opened after $turn turns"

# A second copy on the same folder asks this one's window forward, says so and exits 1
# (a script spares it the message box, which would wait for a player).
echo "wait 1" > "$work/second.txt"
"$game" --data-dir "$data" --cache-dir "$work/cache2" --script "$work/second.txt" > "$work/second.log" 2>&1
rc=$?
[ "$rc" = 1 ] || fail "a second copy on the folder exited with $rc"
grep -q 'already running' "$work/second.log" || fail "the second copy did not say why it stopped"
grep -q 'brought to the front' "$work/second.log" || fail "the second copy did not hand focus to the first"
for _ in $(seq 20); do grep -q 'this window came forward' "$work/window.log" && break; sleep 0.1; done
grep -q 'this window came forward' "$work/window.log" || fail "the first copy was not asked forward"
echo "a second copy handed focus to the first and exited"

keys ctrl+q
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
kill -0 "$game_pid" 2>/dev/null && fail "Ctrl+Q did not quit"
wait "$game_pid" || fail "the game exited with $?"
