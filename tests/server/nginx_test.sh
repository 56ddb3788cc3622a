#!/usr/bin/env bash
# server/deploy/nginx-site.conf under Debian's nginx in front of two halvern-server
# processes on one database: every answer arrives through the proxy, from both
# instances, and an admin change is seen through the proxy at once.
# Usage: nginx_test.sh HALVERN_SERVER_BINARY SOURCE_DIR
set -uo pipefail
bin=$1
src=$2
command -v nginx >/dev/null || { echo "SKIP: no nginx (install nginx)"; exit 77; }
command -v curl >/dev/null || { echo "SKIP: no curl"; exit 77; }

dir=$(mktemp -d /tmp/halvern-nginx-XXXXXX)
chmod 755 "$dir"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
  [ -f "$dir/nginx.pid" ] && kill "$(cat "$dir/nginx.pid")" 2>/dev/null
  sleep 0.2
  rm -rf "$dir"
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; echo "--- nginx error log"; cat "$dir/error.log" 2>/dev/null; exit 1; }

db="$dir/h.db"
ports=()
for i in 1 2; do
  "$bin" serve --port 0 --db "$db" --log "$dir/requests-$i.log" > "$dir/out-$i" 2>&1 &
  pids+=($!)
  for _ in $(seq 100); do grep -q '^listening on' "$dir/out-$i" && break; sleep 0.05; done
  ports+=("$(sed -n 's/^listening on .*:\([0-9]*\)$/\1/p' "$dir/out-$i")")
  [ -n "${ports[-1]}" ] || fail "server $i did not start: $(cat "$dir/out-$i")"
done

# A port for nginx: one the system hands out and takes back.
front=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
sed -e "s/server 127.0.0.1:8765 /server 127.0.0.1:${ports[0]} /" \
    -e "s/server 127.0.0.1:8766 /server 127.0.0.1:${ports[1]} /" \
    -e "s/listen 80;/listen 127.0.0.1:$front;/" \
    "$src/server/deploy/nginx-site.conf" > "$dir/site.conf"
grep -q "${ports[0]}" "$dir/site.conf" && grep -q "${ports[1]}" "$dir/site.conf" && grep -q "$front" "$dir/site.conf" \
  || fail "the site file no longer has the lines this test replaces"
mkdir -p "$dir/tmp"
chmod 777 "$dir/tmp"
cat > "$dir/nginx.conf" <<CONF
worker_processes 1;
pid $dir/nginx.pid;
error_log $dir/error.log;
events { worker_connections 256; }
http {
  access_log off;
  client_body_temp_path $dir/tmp/body;
  proxy_temp_path $dir/tmp/proxy;
  fastcgi_temp_path $dir/tmp/fastcgi;
  uwsgi_temp_path $dir/tmp/uwsgi;
  scgi_temp_path $dir/tmp/scgi;
  include $dir/site.conf;
}
CONF
nginx -t -q -p "$dir" -c "$dir/nginx.conf" 2>"$dir/t.log" || fail "nginx -t: $(cat "$dir/t.log")"
nginx -p "$dir" -c "$dir/nginx.conf" 2>>"$dir/error.log" || fail "nginx did not start"
for _ in $(seq 100); do curl -s -o /dev/null "http://127.0.0.1:$front/healthz" && break; sleep 0.05; done

url="http://127.0.0.1:$front"
form="Mode=Property&Bundle=com.halvern.tamblereversi"
[ "$(curl -s "$url/appli/ipcheck_v2.php")" = "JP" ] || fail "country through the proxy"
[ "$(curl -s "$url/healthz")" = "ok" ] || fail "health through the proxy"
for _ in 1 2 3 4; do curl -s -d "$form" "$url/appli/AppProperty/mysql_GetData.php" | grep -q '"Maintenance":"false"}]' \
  || fail "property through the proxy"; done
"$bin" admin --db "$db" maintenance on --bundle com.halvern.tamblereversi >/dev/null || fail "admin"
# Round robin: these go to both instances; each must see the change.
for _ in 1 2 3 4; do curl -s -d "$form" "$url/appli/AppProperty/mysql_GetData.php" | grep -q '"Maintenance":"true"}]' \
  || fail "an instance did not see the admin change"; done
[ "$(curl -s -o /dev/null -w '%{http_code}' "$url/appli/privacy/en/")" = 200 ] || fail "privacy page"
for i in 1 2; do
  grep -q "mode=Property status=200" "$dir/requests-$i.log" || fail "instance $i answered nothing through the proxy"
done
# One instance stopped: every request, POSTs included, is answered by the other, also while
# nginx still counts the stopped one in (its refusals are retried, never passed on).
kill -TERM "${pids[0]}"; wait "${pids[0]}" 2>/dev/null
for _ in $(seq 8); do curl -s -d "$form" "$url/appli/AppProperty/mysql_GetData.php" | grep -q '"Maintenance":"true"}]' \
  || fail "a POST was not retried on the instance still running"; done
[ "$(curl -s "$url/healthz")" = "ok" ] || fail "readiness through the proxy with one instance stopped"
grep -q "X-Request-Id\|id=" "$dir/requests-2.log" || fail "no request id in the log"
echo "nginx on port $front in front of instances on ${ports[*]}: ok"
