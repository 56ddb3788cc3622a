#!/usr/bin/env python3
"""halvern-server on PostgreSQL: game requests per second by server threads, and how
many queries a second the database sees meanwhile.

    bench/server_threads.py build/halvern-server [--threads 1,4,16] [--seconds 10]
                            [--connections 64] [--client-threads 4] [--no-cache-off]

Starts a PostgreSQL cluster of its own (tests/server/pg_cluster.sh: Debian's
postgresql on a private socket folder, no TCP port), then for each thread count one
server on a loopback port over that cluster, and loads it with wrk: kept-alive
connections sending the game's four start-up requests in turn (the country, CommonInfo,
Property, Nortification). For each run it prints the requests per second, the requests
that were not answered 200, the latency percentiles and the database's queries per
second, counted by the database itself (the change of xact_commit + xact_rollback in
pg_stat_database over the run: every statement the server sends on its own is one)
and the cores the server kept busy (its user and system time over the run).

Each thread count runs twice: as served (the cache of what the start-up requests read)
and with --cache-seconds 0, where every request reads the database, to show what the
pool of connections gives. Needs wrk and postgresql (Debian packages).
"""
import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
CLUSTER = os.path.join(HERE, "..", "tests", "server", "pg_cluster.sh")
BUNDLE = "com.halvern.tamblereversi"

# The four start-up requests, one after the other on each connection.
WRK_SCRIPT = """
local form = { ["Content-Type"] = "application/x-www-form-urlencoded" }
local requests = {}
local next = 0
init = function(args)
  requests[1] = wrk.format("GET", "/appli/ipcheck_v2.php")
  requests[2] = wrk.format("POST", "/appli/AppProperty/mysql_GetData.php", form, "Mode=CommonInfo")
  requests[3] = wrk.format("POST", "/appli/AppProperty/mysql_GetData.php", form, "Mode=Property&Bundle=%(b)s")
  requests[4] = wrk.format("POST", "/appli/AppProperty/mysql_GetData.php", form,
                           "Mode=Nortification&OS=Android&Bundle=%(b)s")
end
request = function()
  next = next %% 4 + 1
  return requests[next]
end
""" % {"b": BUNDLE}


def cluster(cmd, state):
    out = subprocess.run(["bash", CLUSTER, cmd, state], capture_output=True, text=True)
    if cmd == "start" and not os.path.exists(os.path.join(state, "url")):
        sys.exit("no PostgreSQL cluster: " + out.stdout + out.stderr)


def transactions(url):
    """The database's count of transactions (each statement sent alone is one)."""
    sql = ("SELECT xact_commit + xact_rollback FROM pg_stat_database WHERE datname = current_database()")
    out = subprocess.run(["psql", "-XAtq", "-d", url, "-c", sql], capture_output=True, text=True)
    if out.returncode != 0:
        sys.exit("psql: " + out.stderr)
    return int(out.stdout.strip())


class Server:
    def __init__(self, binary, url, threads, folder, extra=()):
        log = os.path.join(folder, "requests-%d.log" % threads)
        self.proc = subprocess.Popen(
            [binary, "serve", "--port", "0", "--db", url, "--threads", str(threads), "--log", log] + list(extra),
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        m = re.match(r"listening on 127\.0\.0\.1:(\d+)", line)
        if not m:
            sys.exit("server did not start: %s %s" % (line, self.proc.stderr.read()))
        self.port = int(m.group(1))

    def cpu_seconds(self):
        """User and system time of the whole process so far."""
        with open("/proc/%d/stat" % self.proc.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

    def stop(self):
        self.proc.send_signal(signal.SIGTERM)
        try:
            self.proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


def wrk(port, seconds, connections, client_threads, script):
    out = subprocess.run(["wrk", "-t", str(client_threads), "-c", str(connections), "-d", "%ds" % seconds,
                          "--latency", "-s", script, "http://127.0.0.1:%d/" % port],
                         capture_output=True, text=True)
    text = out.stdout
    rate = float(re.search(r"Requests/sec:\s+([\d.]+)", text).group(1))
    bad = re.search(r"Non-2xx or 3xx responses:\s+(\d+)", text)
    errors = re.search(r"Socket errors:(.*)", text)
    pct = dict(re.findall(r"^\s+(50|90|99)%\s+(\S+)", text, re.M))
    return rate, int(bad.group(1)) if bad else 0, errors.group(1).strip() if errors else "none", pct


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("binary")
    ap.add_argument("--threads", default="1,4,16")
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--connections", type=int, default=64)
    ap.add_argument("--client-threads", type=int, default=4)
    ap.add_argument("--no-cache-off", action="store_true", help="only the runs as served")
    args = ap.parse_args()
    for tool in ("wrk", "psql"):
        if not shutil.which(tool):
            sys.exit("needs %s (apt install %s)" % (tool, "wrk" if tool == "wrk" else "postgresql-client"))

    folder = tempfile.mkdtemp(prefix="halvern-bench-")
    state = os.path.join(folder, "pg")
    script = os.path.join(folder, "startup.lua")
    with open(script, "w") as f:
        f.write(WRK_SCRIPT)
    cluster("start", state)
    try:
        with open(os.path.join(state, "url")) as f:
            url = f.read().strip()
        modes = [("cached", [])] + ([] if args.no_cache_off else [("no cache", ["--cache-seconds", "0"])])
        print("%-9s %7s %12s %8s %9s %9s %9s %12s %12s" %
              ("mode", "threads", "requests/s", "not 200", "p50", "p90", "p99", "db queries/s", "server cores"))
        for mode, extra in modes:
            for threads in [int(t) for t in args.threads.split(",")]:
                server = Server(args.binary, url, threads, folder, extra)
                try:
                    # Connections opened and the cache read before the clock starts.
                    wrk(server.port, 1, args.connections, args.client_threads, script)
                    time.sleep(1.5)  # the backends report their counts when idle
                    before = transactions(url)
                    cpu = server.cpu_seconds()
                    start = time.monotonic()
                    rate, bad, errors, pct = wrk(server.port, args.seconds, args.connections,
                                                 args.client_threads, script)
                    took = time.monotonic() - start
                    cores = (server.cpu_seconds() - cpu) / took
                    time.sleep(1.5)
                    # Less the two counting queries themselves.
                    queries = (transactions(url) - before - 1) / took
                    print("%-9s %7d %12.0f %8d %9s %9s %9s %12.1f %12.2f" %
                          (mode, threads, rate, bad, pct.get("50", "?"), pct.get("90", "?"), pct.get("99", "?"),
                           queries, cores), flush=True)
                    if errors != "none":
                        print("          socket errors: " + errors)
                finally:
                    server.stop()
    finally:
        cluster("stop", state)
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
