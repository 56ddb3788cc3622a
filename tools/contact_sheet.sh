#!/bin/sh
# Contact sheet of every sprite and stage picture, each labelled with its asset name,
# then the size check of the whole built assets folder (it must stay under 15 MB).
# usage: contact_sheet.sh ASSETS_DIR OUT.png
set -eu
assets=$(cd "$1" && pwd)
out=$2
budget_kb=15360

check_budget() {
  size_kb=$(du -sk "$assets" | cut -f1)
  echo "assets folder: ${size_kb} KB (budget ${budget_kb} KB)"
  if [ "$size_kb" -ge "$budget_kb" ]; then
    echo "contact_sheet.sh: the built assets folder is over the 15 MB budget" >&2
    rm -f "$out"
    exit 1
  fi
}

# ImageMagick comes with the test tools; a build for playing checks the budget only.
if ! command -v montage >/dev/null 2>&1; then
  echo "contact_sheet.sh: montage (imagemagick) is missing, no contact sheet"
  check_budget
  : >"$out"
  exit 0
fi

list=$(mktemp)
sheet=$(mktemp --suffix=.png)
trap 'rm -f "$list" "$sheet"' EXIT
cd "$assets"
# Stage pictures first, then the sprites grouped by folder.
{ find resources -name '*.png' | sort -V; find art -name '*.png' | sort -V; } >"$list"

set --
while IFS= read -r f; do
  name=${f%.png}
  set -- "$@" -label "$name" "$f"
done <"$list"

montage "$@" \
  -font IPAGothic -pointsize 13 -fill '#3b2a1a' \
  -tile 10x -geometry 180x180+10+10 \
  -background '#efe4c8' \
  -title 'Tamble Reversi - sprites' \
  -depth 8 "$sheet"
# a palette PNG keeps the committed copy small
if command -v pngquant >/dev/null 2>&1; then
  pngquant --quality=0-95 --speed=3 --force --output "$out" "$sheet"
else
  cp "$sheet" "$out"
fi

check_budget
