#!/usr/bin/env bash
# The messages a player must read before the game stops, on a bare X server (no window
# manager, no fonts beyond Xvfb's own): a second copy on a data folder in use, and a
# start-up error. Each shows in a window the game draws with its own font, wrapped to a
# readable width, with no process of its own; SIGTERM closes it and ends the program, and
# SIGKILL leaves nothing behind. A window started from a terminal keeps the terminal quiet:
# its diagnostic log goes to the log file in the data folder (and to the terminal as well
# with --verbose).
#
#   message_e2e.sh GAME
# Exits 77 (skipped) when Xvfb, xdotool or ImageMagick is missing.
set -uo pipefail

game=${1:?usage: message_e2e.sh GAME}
source "$(dirname "$0")/xvfb.sh"
e2e_require Xvfb xdotool import convert script
e2e_start_xvfb 1200x1000x24

# The message window: the game's window title, and smaller than any game window.
message_window() {
  local w
  for _ in $(seq 100); do
    for w in $(xdotool search --onlyvisible --name "^Tamble Reversi$" 2>/dev/null); do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "$HEIGHT" -lt 400 ] && { echo "$w"; return 0; }
    done
    sleep 0.1
  done
  return 1
}
# Lines of text in a picture: bands of rows with dark pixels in them.
text_lines() {
  convert "$1" -crop "+0+0" -colorspace gray -threshold 50% -negate -scale "1x!" -negate -threshold 99% txt:- |
    awk 'NR > 1 { dark = ($0 ~ /#000000|black/) ; if (dark && !in_band) bands++; in_band = dark } END { print bands + 0 }'
}
children() { ps -o pid= --ppid "$1" | tr -d ' '; }
ends_within() {  # ends_within PID SECONDS
  for _ in $(seq $(($2 * 10))); do kill -0 "$1" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

# --- a second copy on a folder in use ---------------------------------------------------
"$game" --data-dir "$work/data" --cache-dir "$work/cache" --log "$work/first.log" > "$work/first.out" 2>&1 &
first=$!
e2e_track "$first"
timeout 15 xdotool search --sync --onlyvisible --name "Tamble Reversi" > /dev/null 2>&1 || fail "the first copy showed no window"
"$game" --data-dir "$work/data" --cache-dir "$work/cache2" > "$work/second.log" 2>&1 &
second=$!
e2e_track "$second"
mw=$(message_window) || fail "the second copy showed no message window"
sleep 0.5
eval "$(xdotool getwindowgeometry --shell "$mw")"
[ "$WIDTH" -le 560 ] || fail "the message is ${WIDTH} px wide: not wrapped to a readable width"
import -window "$mw" "$work/second_copy.png" 2>/dev/null || fail "cannot take a screenshot of the message"
lines=$(text_lines "$work/second_copy.png")
# Two English sentences wrapped, and two Japanese ones.
[ "$lines" -ge 5 ] || fail "the message shows $lines lines of text, not the wrapped English and Japanese"
[ -z "$(children "$second")" ] || fail "the message runs in a process of its own: $(children "$second")"
kill -TERM "$second"
ends_within "$second" 3 || fail "SIGTERM did not close the message and end the second copy"
wait "$second"
rc=$?
[ "$rc" = 1 ] || fail "the second copy ended with status $rc"
grep -q 'already running' "$work/second.log" || fail "the second copy did not say why on stderr"
echo "second copy: a ${WIDTH}x${HEIGHT} message of $lines lines; SIGTERM ended it with status 1"
[ -n "${E2E_KEEP_SHOT:-}" ] && cp "$work/second_copy.png" "$E2E_KEEP_SHOT"
kill "$first"; wait "$first" 2>/dev/null

# --- a start-up error; a SIGKILL leaves nothing behind ----------------------------------
"$game" --data-dir "$work/data3" --cache-dir "$work/cache3" --log /nonexistent/x.log > "$work/error.log" 2>&1 &
bad=$!
e2e_track "$bad"
mw=$(message_window) || fail "a start-up error showed no message window"
[ -z "$(children "$bad")" ] || fail "the error message runs in a process of its own: $(children "$bad")"
kill -KILL "$bad"
wait "$bad" 2>/dev/null
sleep 0.5
xdotool search --onlyvisible --name "^Tamble Reversi$" > /dev/null 2>&1 && fail "a window outlived the killed game"
grep -q 'cannot write the log' "$work/error.log" || fail "the start-up error was not on stderr"
echo "a start-up error: a message window, gone with the killed game"

# --- a terminal ---------------------------------------------------------------------------
# `script` gives the game a terminal of its own; what the game writes there is in the file.
in_terminal() {  # in_terminal NAME [ARGS...]
  local name=$1; shift
  rm -rf "$work/$name"
  script -qfec "exec $game --data-dir $work/$name/data --cache-dir $work/$name/cache $*" "$work/$name.tty" > /dev/null 2>&1 &
  local pid=$!
  e2e_track "$pid"
  for _ in $(seq 150); do grep -q 'first frame shown' "$work/$name/data/tamble-reversi.log" 2>/dev/null && break; sleep 0.1; done
  grep -q 'first frame shown' "$work/$name/data/tamble-reversi.log" 2>/dev/null || fail "$name: nothing in the data folder's log"
  sleep 1
  local child
  child=$(ps -o pid= --ppid "$pid" | tr -d ' ' | head -n1)
  [ -n "$child" ] || fail "$name: no game under the terminal"
  kill -TERM "$child"
  ends_within "$pid" 5 || fail "$name: the game did not end on SIGTERM"
}
in_terminal quiet
grep -qE 'render:|iPad16|built-in service|ALSA|SDL:|first frame' "$work/quiet.tty" &&
  fail "a window started from a terminal wrote its log there: $(head -c 300 "$work/quiet.tty")"
in_terminal verbose --verbose
grep -q 'first frame shown' "$work/verbose.tty" || fail "--verbose did not write the log to the terminal"
echo "from a terminal: the log in its file only, and with --verbose on the terminal too"
echo "PASS"
