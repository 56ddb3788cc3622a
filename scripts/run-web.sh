#!/usr/bin/env bash
# Serves the browser build with halvern-server on loopback and prints the address to open;
# Ctrl-C stops it.
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
port=${3:-8766}
data="${XDG_DATA_HOME:-$HOME/.local/share}/tamble-reversi"
mkdir -p "$data"
[ -f "$web/www/tamble-reversi.wasm" ] || { echo "no browser build in $web (make web)" >&2; exit 1; }

out=$(mktemp)
"$build/halvern-server" serve --host 127.0.0.1 --port "$port" --db "$data/halvern-server.db" \
  --log "$data/halvern-server.log" --web-root "$web/www" > "$out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true; rm -f "$out"' EXIT INT TERM
for _ in $(seq 50); do
  grep -q '^listening on' "$out" 2>/dev/null && break
  if ! kill -0 $server 2>/dev/null; then
    echo "halvern-server did not start:" >&2; cat "$out" >&2; exit 1
  fi
  sleep 0.1
done
echo "The game: http://127.0.0.1:$port/play/  (Ctrl-C stops the server)"
wait $server
