#!/usr/bin/env bash
# Starts halvern-server on its own on loopback, opens the game pointed at it, and stops
# the server when the game ends (`make run-server`). `make run` needs none of this: the
# game runs the same server inside itself.
set -euo pipefail
build=${1:-build}
port=${2:-8765}
data="${XDG_DATA_HOME:-$HOME/.local/share}/tamble-reversi"
# The same database the built-in service uses, so both see the same maintenance and news.
mkdir -p "$data"

"$build/halvern-server" serve --host 127.0.0.1 --port "$port" --db "$data/halvern-server.db" \
  --log "$data/halvern-server.log" > "$data/halvern-server.out" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true; wait $server 2>/dev/null || true' EXIT

# Wait for the server to say where it listens.
for _ in $(seq 50); do
  grep -q '^listening on' "$data/halvern-server.out" 2>/dev/null && break
  if ! kill -0 $server 2>/dev/null; then
    echo "halvern-server did not start:" >&2; cat "$data/halvern-server.out" >&2; exit 1
  fi
  sleep 0.1
done
url="http://127.0.0.1:$port"
"$build/tamble-reversi" --service-url "$url" --site-url "$url" "${@:3}"
