#!/usr/bin/env bash
# A throw-away PostgreSQL cluster for the server tests: Debian's postgresql on a
# private socket folder, no TCP port, no fsync.
#   pg_cluster.sh start STATE   writes STATE/url (a postgresql:// address) or STATE/skip (why not)
#   pg_cluster.sh stop STATE    stops the cluster and removes its files
# Starting never fails the test run: without PostgreSQL the tests that need it skip.
set -uo pipefail
cmd=${1:?start or stop}
state=${2:?state folder}
mkdir -p "$state"

skip() { echo "$*" > "$state/skip"; echo "PostgreSQL tests skipped: $*"; exit 0; }

stop() {
  [ -f "$state/dir" ] || return 0
  local dir; dir=$(cat "$state/dir")
  if [ -f "$dir/data/postmaster.pid" ]; then
    as_owner "$dir" "$(ls -d /usr/lib/postgresql/*/bin | sort -V | tail -1)/pg_ctl" -D "$dir/data" -m immediate -w stop >/dev/null 2>&1
  fi
  rm -rf "$dir"
  rm -f "$state/dir" "$state/url" "$state/skip"
}

# The cluster's files belong to an unprivileged user: PostgreSQL refuses to run as root.
as_owner() {
  local dir=$1; shift
  local owner; owner=$(stat -c %U "$dir")
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u "$owner" -- "$@"
  else
    "$@"
  fi
}

case "$cmd" in
  stop) stop; exit 0 ;;
  start) ;;
  *) echo "usage: $0 start|stop STATE" >&2; exit 2 ;;
esac

stop
rm -f "$state/skip"
bin=$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)
[ -n "$bin" ] && [ -x "$bin/initdb" ] && [ -x "$bin/pg_ctl" ] || skip "no initdb/pg_ctl under /usr/lib/postgresql/*/bin (install postgresql)"

dir=$(mktemp -d /tmp/halvern-pg-XXXXXX) || skip "cannot make a temporary folder"
echo "$dir" > "$state/dir"
if [ "$(id -u)" -eq 0 ]; then
  user=""
  for u in postgres nobody; do id "$u" >/dev/null 2>&1 && { user=$u; break; }; done
  [ -n "$user" ] || skip "running as root and no unprivileged user (postgres, nobody) to run PostgreSQL as"
  chown "$user" "$dir"
  command -v runuser >/dev/null || skip "running as root without runuser"
fi
chmod 700 "$dir"

as_owner "$dir" "$bin/initdb" -D "$dir/data" -A trust -U halvern -E UTF8 --locale=C --no-sync \
  > "$dir/initdb.log" 2>&1 || skip "initdb failed: $(tail -3 "$dir/initdb.log")"
as_owner "$dir" "$bin/pg_ctl" -D "$dir/data" -l "$dir/server.log" -w -t 30 \
  -o "-k $dir -c listen_addresses= -p 5432 -F -c max_connections=300 -c shared_buffers=16MB" start \
  > "$dir/pg_ctl.log" 2>&1 || skip "PostgreSQL did not start: $(tail -3 "$dir/server.log" 2>/dev/null)"
echo "postgresql:///postgres?host=$dir&port=5432&user=halvern" > "$state/url"
echo "PostgreSQL for the tests: $(cat "$state/url")"
