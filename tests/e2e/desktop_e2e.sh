#!/usr/bin/env bash
# The window as a desktop with a window manager (openbox on Xvfb) treats it:
# - a first window of about 80 % of the screen's height;
# - a size the window manager sets is drawn at the new pixels, centred, as large as fits;
# - the size, the position and full screen come back at the next start, and a place off
#   the screen gives way to the first size;
# - an Escape held down as the game starts (and released) does not quit it.
#
#   desktop_e2e.sh GAME
# Exits 77 (skipped) when Xvfb, openbox, xdotool or ImageMagick is missing.
set -uo pipefail

game=${1:?usage: desktop_e2e.sh GAME}
source "$(dirname "$0")/xvfb.sh"
e2e_require Xvfb openbox xdotool import convert
screen_w=1400 screen_h=1500
e2e_start_xvfb ${screen_w}x${screen_h}x24
openbox --sm-disable > "$work/openbox.log" 2>&1 &
e2e_track $!
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break; sleep 0.1; done

data=$work/data
game_pid=""
start() {
  "$game" --data-dir "$data" --cache-dir "$work/cache" --log "$work/window.log" "$@" >> "$work/game.out" 2>&1 &
  game_pid=$!
  e2e_track "$game_pid"
  wid=$(timeout 15 xdotool search --sync --onlyvisible --name "Tamble Reversi" 2>/dev/null | head -n1)
  [ -n "$wid" ] || fail "no window appeared"
  for _ in $(seq 100); do grep -q 'first frame shown' "$work/window.log" && break; sleep 0.1; done
  sleep 0.5
}
# The program must end by itself, cleanly.
keys() { xdotool windowactivate --sync "$wid" 2>/dev/null; xdotool key "$@"; }
stop() {
  keys Escape
  for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$game_pid" 2>/dev/null && fail "Escape did not quit the program"
  wait "$game_pid"
  local rc=$?
  [ "$rc" = 0 ] || fail "the program ended with status $rc"
  : > "$work/window.log"
}
size() { eval "$(xdotool getwindowgeometry --shell "$wid")"; echo "${WIDTH}x${HEIGHT}"; }
place() { eval "$(xdotool getwindowgeometry --shell "$wid")"; echo "${X},${Y}"; }
# Where the picture sits in the window: its size and offset past the black bars.
picture() {
  import -window "$wid" "$work/$1.png" 2>/dev/null || fail "cannot take a screenshot of the window"
  convert "$work/$1.png" -bordercolor black -border 1 -fuzz 4% -trim -format '%w %h %X %Y' info: |
    awk '{ printf "%dx%d+%d+%d", $1, $2, $3 - 1, $4 - 1 }'
}
near() {  # near WxH+X+Y WxH+X+Y: within 2 pixels each
  awk -v a="$1" -v b="$2" 'BEGIN { n = split(a, p, /[x+]/); split(b, q, /[x+]/)
    for (i = 1; i <= n; i++) if (p[i] - q[i] > 2 || q[i] - p[i] > 2) exit 1 }'
}

# --- a first window, then sizes the window manager sets -------------------------------
start
[ "$(size)" = "675x1200" ] || fail "the first window is $(size), not 80 % of the screen's $screen_h px height (675x1200)"
echo "first window: $(size)"
for want in "900x700 394x700+253+0" "500x1000 500x889+0+55" "760x1000 563x1000+98+0"; do
  set -- $want
  xdotool windowsize --sync "$wid" "${1%x*}" "${1#*x}"
  sleep 1
  [ "$(size)" = "$1" ] || fail "the window manager made the window $(size), not $1"
  got=$(picture "resized_$1")
  near "$got" "$2" || fail "in a $1 window the picture is $got, not $2 (centred, as large as fits)"
  echo "resized to $1: the picture is $got"
done
xdotool windowmove --sync "$wid" 200 100
sleep 0.5
before_size=$(size) before_place=$(place)
stop
[ -s "$data/window.json" ] || fail "no window place kept in the data folder"
grep -q 'window' "$data/prefs.json" 2>/dev/null && fail "the window's place went into prefs.json"

# --- the same place at the next start, twice (no creeping by the title bar) -----------
for round in 1 2; do
  start
  [ "$(size)" = "$before_size" ] || fail "restart $round: the window is $(size), was $before_size"
  [ "$(place)" = "$before_place" ] || fail "restart $round: the window is at $(place), was at $before_place"
  got=$(picture "restored_$round")
  near "$got" "563x1000+98+0" || fail "restart $round: the picture is $got"
  [ "$round" = 2 ] || stop
done
echo "restarted twice: $before_size at $before_place, drawn to fit"

# --- full screen is kept too -----------------------------------------------------------
keys F11
sleep 1
[ "$(size)" = "${screen_w}x${screen_h}" ] || fail "F11: the window is $(size)"
stop
start
[ "$(size)" = "${screen_w}x${screen_h}" ] || fail "full screen was not kept: the window is $(size)"
got=$(picture fullscreen)
near "$got" "844x1500+278+0" || fail "full screen: the picture is $got"
keys F11
sleep 1
[ "$(size)" = "$before_size" ] || fail "out of full screen the window is $(size), was $before_size"
echo "full screen kept across a restart, and left for $(size)"
stop

# --- a place off the screen gives way to the first size ---------------------------------
sed -i 's/"x": *-\{0,1\}[0-9]*/"x": 9000/' "$data/window.json"
grep -q '"x": 9000' "$data/window.json" || fail "could not move the kept place off the screen"
start
[ "$(size)" = "675x1200" ] || fail "a place off the screen: the window is $(size), not the first size"
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "$X" -ge 0 ] && [ $((X + WIDTH)) -le $screen_w ] || fail "a place off the screen: the window is at $X"
grep -q 'off the screens' "$work/window.log" || fail "a place off the screen was not logged"
echo "a kept place off the screen: the first size, on the screen"
stop

# --- an Escape held as the game starts is not a press ------------------------------------
xdotool keydown Escape
start
sleep 1.5
kill -0 "$game_pid" 2>/dev/null || { xdotool keyup Escape; fail "an Escape held at start quit the game"; }
xdotool keyup Escape
sleep 0.5
kill -0 "$game_pid" 2>/dev/null || fail "releasing an Escape held at start quit the game"
echo "an Escape held at start and released: still running"
stop
echo "PASS"
