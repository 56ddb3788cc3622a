#!/usr/bin/env bash
# Headless pictures of every screen at two phone sizes, and of the tightest screens on a
# tablet and a 9:20 phone, into docs/screenshots/WxH/.
# Starts halvern-server on a free loopback port with a fresh database, so the start-up
# checks pass as on a healthy network, and stops it at the end.
#   scripts/screenshots.sh [BUILD_DIR]     (default: build)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
out="$repo/docs/screenshots"
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$repo/scripts/screen-script.sh"
start_server "$build" "$work" --log "$work/server.log"
url="http://$listen"

# The start-up alert a player sees with no network, in both languages.
shoot_offline() {
  local size=$1 dir="$out/$1"
  for lang in ja en; do
    printf 'wait 1.5\nshot %s\n' "$dir/18_alert_no_network_$lang.png" > "$work/offline-$lang.txt"
    "$build/tamble-reversi" --headless --screen "$size" --model "Pixel" --seed 1 --language "$lang" \
      --data-dir "$work/offline-data-$size-$lang" --cache-dir "$work/offline-cache-$size-$lang" \
      --service-url "http://127.0.0.1:9" --site-url "http://127.0.0.1:9" --script "$work/offline-$lang.txt"
  done
}

# Plays a script headless at SIZE with the device MODEL over the seeded progress.
play() {
  local size=$1 model=$2 script=$3
  mkdir -p "$work/data-$size"
  seed_progress > "$work/data-$size/prefs.json"
  "$build/tamble-reversi" --headless --screen "$size" --model "$model" --seed 1 --language ja \
    --data-dir "$work/data-$size" --cache-dir "$work/cache-$size" \
    --service-url "$url" --site-url "$url" --script "$script"
}

# Palette PNGs keep the folder small enough to live in the repository.
compress() {
  local dir=$1
  if command -v pngquant > /dev/null; then
    pngquant --quality=70-95 --speed=3 --strip --force --ext .png "$dir"/*.png
  fi
  echo "$dir: $(ls "$dir" | wc -l) pictures"
}

shoot() {
  local size=$1 dir="$out/$1"
  mkdir -p "$dir"
  rm -f "$dir"/*.png
  screen_script "$dir" > "$work/script-$size.txt"
  play "$size" "Pixel" "$work/script-$size.txt"
  shoot_offline "$size"
  compress "$dir"
}

# The shapes at the ends of the range: a tablet (its model name says iPad, as the layout
# looks for) and a 9:20 phone, with the screens whose layout has the least room.
shoot_layout() {
  local size=$1 model=$2 dir="$out/$1"
  mkdir -p "$dir"
  rm -f "$dir"/*.png
  screen_script "$dir" 10_settings 12_stage_select 12c_stage_select_2 13_game 14_give_up > "$work/layout-$size.txt"
  play "$size" "$model" "$work/layout-$size.txt"
  compress "$dir"
}

shoot 1080x1920
shoot 1080x2340
shoot_layout 1536x2048 "iPad Pro"
shoot_layout 1440x3200 "Pixel"
