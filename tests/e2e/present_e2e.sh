#!/usr/bin/env bash
# The window shows exactly the frame the game drew, also when only the rectangles that
# changed are sent to the X server: after a fade (whole frames) and after a move and the
# computer's answer (flipping stones, partial frames), the window's pixels are compared
# with the game's own screenshot of its frame.
#   present_e2e.sh GAME
set -uo pipefail
game=$1
source "$(dirname "$0")/xvfb.sh"
e2e_require Xvfb xdotool import convert compare
# One to one: the first window on a 1080x1200 desktop (80 % of its height) shows the
# 540x960 screen unscaled.
e2e_start_xvfb 1080x1200x24

cat > "$work/script.txt" <<SCRIPT
wait 2
tap StartButton
wait 4
shot $work/menu.png
wait 3
tap StartBtn
wait 1.5
tap Stage0
wait 2
tap Box20
wait 5
shot $work/moved.png
wait 6
tap Box29
wait 5
shot $work/moved2.png
wait 6
quit
SCRIPT
"$game" --renderer software --language ja --data-dir "$work/data" --cache-dir "$work/cache" \
  --script "$work/script.txt" --log "$work/game.log" > "$work/stderr.log" 2>&1 &
game_pid=$!
e2e_track "$game_pid"
wid=$(timeout 15 xdotool search --sync --onlyvisible --name "Tamble Reversi" 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "no window appeared"

# Each shot is taken at rest: nothing moves until the script's next tap, 3 s or more later.
check() {
  local name=$1
  for _ in $(seq 150); do [ -s "$work/$name.png" ] && break; sleep 0.1; done
  [ -s "$work/$name.png" ] || fail "the game saved no $name.png"
  sleep 1
  import -window "$wid" "$work/$name-window.png" 2>/dev/null || fail "cannot take a screenshot of the window"
  local diff
  # The window has no alpha; the frame keeps what blending left there (254 at some edges).
  convert "$work/$name.png" -alpha off "$work/$name-frame.png"
  diff=$(compare -metric AE "$work/$name-frame.png" "$work/$name-window.png" null: 2>&1 | sed 's/ .*//')
  [ "$diff" = 0 ] || fail "$name: the window differs from the drawn frame in $diff pixels"
  echo "$name: the window shows the drawn frame exactly"
}
check menu
check moved
check moved2
wait "$game_pid"
echo "PASS"
