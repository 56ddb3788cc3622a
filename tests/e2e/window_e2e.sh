#!/usr/bin/env bash
# The real program in a real window under Xvfb, clicked with xdotool:
# title -> start menu -> stage select -> a game -> one move, then the back key quits.
#
#   window_e2e.sh GAME [SERVER]
#
# Where each control sits is asked of the program itself: a headless run of the same
# clicks at the same screen size logs "tap NAME at X Y" for every tap it makes. The
# device screen (1080 x 1920) is larger than the display, so the window scales it and the
# clicks go through the window-to-device mapping.
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing or no display starts.
set -uo pipefail

game=${1:?usage: window_e2e.sh GAME [SERVER]}
server_bin=${2:-}
screen_w=${E2E_SCREEN_W:-1080}
screen_h=${E2E_SCREEN_H:-1920}

source "$(dirname "$0")/xvfb.sh"
e2e_require Xvfb xdotool import convert compare
e2e_start_xvfb

# --- the service server, so the start-up checks pass ------------------------------
url="http://127.0.0.1:9"
have_server=0
if [ -n "$server_bin" ] && [ -x "$server_bin" ]; then
  "$server_bin" serve --host 127.0.0.1 --port 0 --db "$work/server.db" --log "$work/server-req.log" \
    > "$work/server.log" 2>&1 &
  e2e_track $!
  for _ in $(seq 100); do grep -q '^listening on' "$work/server.log" 2>/dev/null && break; sleep 0.1; done
  port=$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$work/server.log" | head -n1)
  if [ -n "$port" ]; then url="http://127.0.0.1:$port"; have_server=1; fi
fi
common=(--screen "${screen_w}x${screen_h}" --language ja --platform android --service-url "$url" --site-url "$url")

# --- where the controls are: a headless run of the same path ----------------------
steps=(StartButton StartBtn Stage0 Box20)
cat > "$work/positions.txt" <<SCRIPT
wait 3
tap StartButton
wait 3
tap StartBtn
wait 1
tap Stage0
wait 2
tap Box20
wait 2
SCRIPT
"$game" --headless --script "$work/positions.txt" --data-dir "$work/hdata" --cache-dir "$work/hcache" \
  --log "$work/positions.log" "${common[@]}" > "$work/headless.log" 2>&1 || fail "headless position run failed"
declare -A px py
while read -r _ name _ x y; do px[$name]=$x; py[$name]=$y; done < <(grep '^tap [^ ]* at [0-9-]* [0-9-]*$' "$work/positions.log")

# --- the window ----------------------------------------------------------------------
"$game" "${common[@]}" --data-dir "$work/data" --cache-dir "$work/cache" --log "$work/window.log" > "$work/game.log" 2>&1 &
game_pid=$!
e2e_track "$game_pid"
wid=$(timeout 15 xdotool search --sync --onlyvisible --name "Tamble Reversi" 2>/dev/null | head -n1)
[ -n "$wid" ] || fail "no window appeared"
eval "$(xdotool getwindowgeometry --shell "$wid")"   # WIDTH, HEIGHT
# The window shows the device screen scaled to fit, centred.
scale=$(awk -v w="$WIDTH" -v h="$HEIGHT" -v sw=$screen_w -v sh=$screen_h 'BEGIN { s = w / sw; if (h / sh < s) s = h / sh; print s }')
offx=$(awk -v w="$WIDTH" -v sw=$screen_w -v s="$scale" 'BEGIN { print (w - sw * s) / 2 }')
offy=$(awk -v h="$HEIGHT" -v sh=$screen_h -v s="$scale" 'BEGIN { print (h - sh * s) / 2 }')

shot() { import -window root "$work/$1.png" 2>/dev/null || fail "cannot take a screenshot"; }
spread() { convert "$work/$1.png" -format '%[fx:standard_deviation]' info:; }
changed() { compare -metric AE "$work/$1.png" "$work/$2.png" null: 2>&1 | sed 's/ .*//'; }

sleep 3
shot title
sd=$(spread title)
awk -v s="$sd" 'BEGIN { exit !(s > 0.05) }' || fail "the window shows a blank frame (deviation $sd)"
echo "window $WIDTH x $HEIGHT shows a frame (deviation $sd)"

if [ "$have_server" = 1 ]; then
  prev=title
  for name in "${steps[@]}"; do
    [ -n "${px[$name]:-}" ] || fail "the headless run found no $name to tap"
    x=$(awk -v v="${px[$name]}" -v s="$scale" -v o="$offx" 'BEGIN { printf "%d", v * s + o }')
    y=$(awk -v v="${py[$name]}" -v s="$scale" -v o="$offy" 'BEGIN { printf "%d", v * s + o }')
    xdotool mousemove --window "$wid" "$x" "$y" click 1
    case $name in StartButton) sleep 3.5 ;; Box20) sleep 2.5 ;; *) sleep 1.5 ;; esac
    shot "$name"
    diff=$(changed "$prev" "$name")
    [ "${diff:-0}" -gt 2000 ] 2>/dev/null || fail "clicking $name at $x,$y changed nothing on screen ($diff pixels)"
    echo "clicked $name at $x,$y: $diff pixels changed"
    prev=$name
  done
else
  echo "no service server given: only the first frame is checked"
fi

# Full screen and back (F11 twice): the window gets its size back and shows the whole game
# again, as before (with no window manager the full-screen frame used to stay, cut off).
winshot() { import -window "$wid" "$work/$1.png" 2>/dev/null || fail "cannot take a screenshot of the window"; }
xdotool windowfocus --sync "$wid" 2>/dev/null || true
winshot windowed
before="${WIDTH}x${HEIGHT}"
xdotool key F11
sleep 1
xdotool key F11
sleep 1.5
eval "$(xdotool getwindowgeometry --shell "$wid")"
[ "${WIDTH}x${HEIGHT}" = "$before" ] || fail "after F11 twice the window is ${WIDTH}x${HEIGHT}, was $before"
winshot windowed_again
diff=$(compare -metric AE -fuzz 5% "$work/windowed.png" "$work/windowed_again.png" null: 2>&1 | sed 's/ .*//')
area=$((WIDTH * HEIGHT))
[ "${diff:-$area}" -lt $((area / 50)) ] 2>/dev/null ||
  fail "after F11 twice the window does not show the whole game as before ($diff of $area pixels differ)"
echo "F11 twice: the window is $before again and shows the same frame ($diff pixels differ)"

# The back key quits on Android; the program must end by itself, cleanly.
xdotool key --window "$wid" Escape
for _ in $(seq 50); do kill -0 "$game_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$game_pid" 2>/dev/null; then fail "the back key did not quit the program"; fi
wait "$game_pid"
rc=$?
[ "$rc" = 0 ] || fail "the program ended with status $rc"
echo "PASS"
