# Sourced by the window tests: a private work folder, clean-up of every started process, and
# a display of our own.
#
#   source xvfb.sh
#   e2e_require Xvfb xdotool        # exits 77 (skipped) when a tool is missing
#   e2e_start_xvfb [WxHxD]          # sets DISPLAY; exits 77 when no display starts
#   some_program & e2e_track $!     # killed at exit
#   fail "why"                      # prints the tails of $work/*.log and exits 1
#
# Xvfb picks a free display number itself (-displayfd) and takes its lock file atomically,
# so tests started at the same time never race for one.

work=$(mktemp -d)
e2e_pids=()
e2e_cleanup() {
  for p in "${e2e_pids[@]}"; do kill "$p" 2>/dev/null; wait "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap e2e_cleanup EXIT

e2e_track() { e2e_pids+=("$@"); }

fail() {
  echo "FAIL: $*" >&2
  for f in "$work"/*.log; do [ -s "$f" ] && { echo "--- $f" >&2; tail -n 20 "$f" >&2; }; done
  exit 1
}

e2e_require() {
  local tool
  for tool in "$@"; do
    command -v "$tool" >/dev/null 2>&1 || { echo "SKIP: $tool is not installed"; exit 77; }
  done
}

e2e_start_xvfb() {
  local size=${1:-1200x1400x24} number=""
  Xvfb -displayfd 3 -screen 0 "$size" -nolisten tcp 3> "$work/xvfb.display" > "$work/xvfb.out" 2>&1 &
  e2e_track $!
  # The number is written once the server accepts connections.
  for _ in $(seq 100); do
    number=$(head -n1 "$work/xvfb.display" 2>/dev/null)
    [ -n "$number" ] && break
    sleep 0.1
  done
  [ -n "$number" ] || { echo "SKIP: Xvfb did not start"; cat "$work/xvfb.out"; exit 77; }
  export DISPLAY=":$number"
  export SDL_AUDIODRIVER=dummy
}
