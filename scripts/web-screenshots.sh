#!/usr/bin/env bash
# Pictures of every screen from the browser build in headless Chromium at 1080x1920, into
# docs/screenshots/web/, with the same script and progress as the native pictures, and a
# pixel difference per screen against docs/screenshots/1080x1920 (diff.md there).
#   scripts/web-screenshots.sh [BUILD_DIR] [WEB_BUILD_DIR]   (defaults: build, build-web)
set -euo pipefail
repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build}" && pwd)
web=$(cd "${2:-$repo/build-web}" && pwd)
out="$repo/docs/screenshots/web"
desk="$repo/docs/screenshots/1080x1920"
work=$(mktemp -d)
server=""
cleanup() {
  if [ -n "$server" ]; then kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

source "$repo/scripts/screen-script.sh"
start_server "$build" "$work" --web-root "$web/www"
url="http://$listen/play/"
mkdir -p "$out"
rm -f "$out"/*.png
seed_progress > "$work/prefs.json"
screen_script "$out" > "$work/script.txt"
python3 "$repo/tools/web_screenshots.py" --url "${url}?seed=1&language=ja&model=Pixel" --script "$work/script.txt" --speed 2 \
  --prefs "$work/prefs.json" --hold-checks
# No network: the service address points at a closed port.
for lang in ja en; do
  printf 'wait 1.5\nshot %s\n' "$out/18_alert_no_network_$lang.png" > "$work/offline-$lang.txt"
  python3 "$repo/tools/web_screenshots.py" --script "$work/offline-$lang.txt" \
    --url "${url}?seed=1&language=$lang&model=Pixel&service=http://127.0.0.1:9&site=http://127.0.0.1:9"
done

# How far each picture is from the desktop's: the share of pixels whose difference is more
# than 10 % of full brightness, and the root-mean-square difference over all pixels.
{
  echo "| Screen | pixels differing by > 10 % | RMS difference |"
  echo "|---|---|---|"
  for f in "$out"/*.png; do
    name=$(basename "$f")
    [ -f "$desk/$name" ] || continue
    share=$(convert "$desk/$name" "$f" -compose difference -composite -colorspace gray -threshold 10% \
      -format '%[fx:mean*100]' info:)
    rms=$( (compare -metric RMSE "$desk/$name" "$f" null: 2>&1 || true) | sed 's/.*(\(.*\))/\1/')
    printf '| %s | %.1f %% | %.1f %% |\n' "${name%.png}" "$share" "$(echo "$rms * 100" | bc -l)"
  done
} > "$out/diff.md"
if command -v pngquant > /dev/null; then
  pngquant --quality=70-95 --speed=3 --strip --force --ext .png "$out"/*.png
fi
echo "$out: $(ls "$out"/*.png | wc -l) pictures; differences in $out/diff.md"
