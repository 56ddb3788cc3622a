#!/usr/bin/env python3
"""halvern-server's HTTP side beside nginx, on this machine.

    bench/server_http.py build/halvern-server [--seconds 10] [--only p99 proxy rolling rss] [--db postgresql://...]

  p99      wrk at 64 and 512 connections, kept alive, 4 threads each side: the game's
           Property POST to halvern-server (SQLite, --threads 4), a GET it answers 405
           without the database (its HTTP side alone), and nginx (4 workers) serving a
           static file of the same size as the Property reply; three interleaved rounds,
           the best of each; p50, p99 and requests/s, and p99 as a ratio to nginx;
           --db serves a PostgreSQL database instead (for p99 only)
  proxy    the Property POST at 64 connections straight to one instance, and through
           server/deploy/nginx-site.conf (4 workers) as shipped (connections to the
           instance kept open) and with a new connection to it for every request (its
           keepalive line left out); three interleaved rounds, the best of each
  rolling  two instances on one database behind server/deploy/nginx-site.conf, under wrk
           (32 connections) for the whole run, while each instance in turn is stopped
           (SIGTERM, or SIGKILL) and started again, waiting for its /readyz: requests,
           failures (non-2xx and socket errors) and restarts
  rss      the server's resident memory before, after each of four floods of 11,000
           connections (each asks once and closes) and 2 s after the last

Needs wrk and nginx (Debian packages). Everything listens on 127.0.0.1 only.
"""
import argparse
import os
import re
import resource
import selectors
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import urllib.request

BUNDLE = "com.halvern.tamblereversi"
DATA = "/appli/AppProperty/mysql_GetData.php"
BODY = "Mode=Property&Bundle=" + BUNDLE
SITE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "server", "deploy", "nginx-site.conf")


def free_port():
    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def wait_ok(url, seconds=10):
    until = time.time() + seconds
    while time.time() < until:
        try:
            with urllib.request.urlopen(url, timeout=1) as r:
                if r.status == 200:
                    return True
        except Exception:
            time.sleep(0.02)
    return False


class Server:
    def __init__(self, binary, folder, port, db, threads=4):
        # No --log: the lines go to stderr, which is dropped.
        self.args = [binary, "serve", "--port", str(port), "--db", db, "--threads", str(threads)]
        self.port = port
        self.proc = None
        self.start()

    def start(self):
        self.proc = subprocess.Popen(self.args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = self.proc.stdout.readline().decode()
        if not line.startswith("listening on"):
            sys.exit("server did not start: " + line)
        if not wait_ok("http://127.0.0.1:%d/readyz" % self.port):
            sys.exit("server not ready")

    def stop(self, sig=signal.SIGTERM):
        self.proc.send_signal(sig)
        self.proc.wait()

    def rss_mb(self):
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1]) / 1024.0
        return 0.0


class Nginx:
    def __init__(self, folder, server_block, workers):
        self.folder = folder
        os.makedirs(os.path.join(folder, "tmp"), exist_ok=True)
        conf = os.path.join(folder, "nginx.conf")
        with open(conf, "w") as f:
            f.write("worker_processes %d;\npid %s/nginx.pid;\nerror_log %s/error.log;\n"
                    "events { worker_connections 4096; }\nhttp {\n  access_log off;\n"
                    "  client_body_temp_path %s/tmp/body;\n  proxy_temp_path %s/tmp/proxy;\n"
                    "  fastcgi_temp_path %s/tmp/f;\n  uwsgi_temp_path %s/tmp/u;\n  scgi_temp_path %s/tmp/s;\n"
                    "%s\n}\n" % ((workers,) + (folder,) * 7 + (server_block,)))
        subprocess.run(["nginx", "-p", folder, "-c", conf], check=True)

    def stop(self):
        with open(os.path.join(self.folder, "nginx.pid")) as f:
            pid = int(f.read())
        os.kill(pid, signal.SIGQUIT)
        for _ in range(100):
            try:
                os.kill(pid, 0)
                time.sleep(0.05)
            except ProcessLookupError:
                break


def wrk(url, connections, seconds, script=None, threads=4):
    cmd = ["wrk", "-t%d" % threads, "-c%d" % connections, "-d%ds" % seconds, "--latency", "--timeout", "10s"]
    if script:
        cmd += ["-s", script]
    out = subprocess.run(cmd + [url], capture_output=True, text=True).stdout

    def latency(p):
        m = re.search(r"^\s+%s%%\s+([\d.]+)(us|ms|s)\s*$" % p, out, re.M)
        if not m:
            return float("nan")
        return float(m.group(1)) * {"us": 0.001, "ms": 1.0, "s": 1000.0}[m.group(2)]

    total = re.search(r"(\d+) requests in", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    rate = re.search(r"Requests/sec:\s+([\d.]+)", out)
    return {
        "p50": latency(50), "p99": latency(99), "rate": float(rate.group(1)) if rate else 0.0,
        "requests": int(total.group(1)) if total else 0,
        "socket_errors": sum(int(x) for x in errors.groups()) if errors else 0,
        "non2xx": int(non2xx.group(1)) if non2xx else 0, "raw": out,
    }


def post_script(folder):
    path = os.path.join(folder, "post.lua")
    with open(path, "w") as f:
        f.write('wrk.method = "POST"\nwrk.body = "%s"\n'
                'wrk.headers["Content-Type"] = "application/x-www-form-urlencoded"\n' % BODY)
    return path


def bench_p99(binary, folder, seconds, db=None, rounds=3):
    port, front = free_port(), free_port()
    server = Server(binary, folder, port, db or os.path.join(folder, "p99.db"))
    req = urllib.request.Request("http://127.0.0.1:%d%s" % (port, DATA), data=BODY.encode())
    size = len(urllib.request.urlopen(req).read())
    www = os.path.join(folder, "www")
    os.makedirs(www, exist_ok=True)
    with open(os.path.join(www, "reply.json"), "w") as f:
        f.write("x" * size)
    ngx = Nginx(os.path.join(folder, "static"), "server { listen 127.0.0.1:%d; keepalive_requests 1000000;"
                " location / { root %s; } }" % (front, www), 4)
    wait_ok("http://127.0.0.1:%d/reply.json" % front)
    script = post_script(folder)
    print("p99 (%s): wrk -t4 --latency, %d s a run, reply %d bytes; best of %d interleaved rounds" % (
        "PostgreSQL" if db else "SQLite", seconds, size, rounds))
    # The HTTP side alone: a GET on the data path is answered 405 without the database.
    runs = {
        "Property": lambda c: wrk("http://127.0.0.1:%d%s" % (port, DATA), c, seconds, script),
        "no database (405)": lambda c: wrk("http://127.0.0.1:%d%s" % (port, DATA), c, seconds),
        "nginx": lambda c: wrk("http://127.0.0.1:%d/reply.json" % front, c, seconds),
    }
    print("%-6s %-18s %-28s %s" % ("conns", "request", "p50 / p99, req/s", "p99 / nginx's"))
    for conns in (64, 512):
        best = {}
        for _ in range(rounds):
            for name, run in runs.items():
                r = run(conns)
                if name not in best or r["p99"] < best[name]["p99"]:
                    best[name] = r
        for name, r in best.items():
            print("%-6d %-18s %7.2f / %7.2f ms %8.0f  %.1fx" % (
                conns, name, r["p50"], r["p99"], r["rate"], r["p99"] / best["nginx"]["p99"]))
    ngx.stop()
    server.stop()


def site_for(ports, front, keepalive=True):
    """The shipped nginx site file on these ports; without keepalive, a connection per request."""
    with open(SITE) as f:
        site = f.read()
    site = site.replace("127.0.0.1:8765", "127.0.0.1:%d" % ports[0]).replace("127.0.0.1:8766", "127.0.0.1:%d" % ports[-1])
    site = site.replace("listen 80;", "listen 127.0.0.1:%d;" % front)
    if not keepalive:
        site = re.sub(r"\n\s*keepalive \d+;", "\n", site)
    return site


def bench_proxy(binary, folder, seconds, db=None, rounds=3):
    port = free_port()
    server = Server(binary, folder, port, db or os.path.join(folder, "proxy.db"))
    fronts = {"kept alive": free_port(), "a connection each": free_port()}
    proxies = [Nginx(os.path.join(folder, "proxy-%d" % i), site_for([port], front, keepalive=(i == 0)), 4)
               for i, front in enumerate(fronts.values())]
    for front in fronts.values():
        wait_ok("http://127.0.0.1:%d/healthz" % front)
    script = post_script(folder)
    runs = {"straight": port}
    runs.update({"nginx, " + name: front for name, front in fronts.items()})
    print("proxy (%s): Property POST, wrk -t4 -c64 --latency, %d s a run; best of %d interleaved rounds" % (
        "PostgreSQL" if db else "SQLite", seconds, rounds))
    best = {}
    for _ in range(rounds):
        for name, p in runs.items():
            r = wrk("http://127.0.0.1:%d%s" % (p, DATA), 64, seconds, script)
            if name not in best or r["p99"] < best[name]["p99"]:
                best[name] = r
    for name, r in best.items():
        print("%-26s %7.2f / %7.2f ms %8.0f req/s  %d failed" % (
            name, r["p50"], r["p99"], r["rate"], r["socket_errors"] + r["non2xx"]))
    for ngx in proxies:
        ngx.stop()
    server.stop()


def bench_rolling(binary, folder, seconds, sig):
    db = os.path.join(folder, "rolling-%d.db" % sig)
    ports = [free_port(), free_port()]
    servers = [Server(binary, folder, p, db) for p in ports]
    front = free_port()
    ngx = Nginx(os.path.join(folder, "rolling-%d" % sig), site_for(ports, front), 2)
    wait_ok("http://127.0.0.1:%d/healthz" % front)
    script = post_script(folder)
    load = subprocess.Popen(["wrk", "-t2", "-c32", "-d%ds" % seconds, "--latency", "-s", script,
                             "http://127.0.0.1:%d%s" % (front, DATA)], stdout=subprocess.PIPE, text=True)
    restarts = 0
    until = time.time() + seconds - 2
    time.sleep(1)
    while time.time() < until:
        for s in servers:
            if time.time() >= until:
                break
            s.stop(sig)
            s.start()  # waits for /readyz
            restarts += 1
            # Past the proxy's fail_timeout, so that it uses this instance again.
            time.sleep(2.5)
    out = load.communicate()[0]
    total = re.search(r"(\d+) requests in", out)
    errors = re.search(r"Socket errors: connect (\d+), read (\d+), write (\d+), timeout (\d+)", out)
    non2xx = re.search(r"Non-2xx or 3xx responses: (\d+)", out)
    failed = (sum(int(x) for x in errors.groups()) if errors else 0) + (int(non2xx.group(1)) if non2xx else 0)
    print("rolling (%s): %d requests through nginx in %d s, %d restarts, %d failed" % (
        "SIGTERM" if sig == signal.SIGTERM else "SIGKILL", int(total.group(1)) if total else 0, seconds, restarts, failed))
    ngx.stop()
    for s in servers:
        s.stop()


def flood(port, count):
    sel = selectors.DefaultSelector()
    req = b"GET /healthz HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"
    socks = []
    for _ in range(count):
        s = socket.socket()
        s.setblocking(False)
        s.connect_ex(("127.0.0.1", port))
        socks.append(s)
        sel.register(s, selectors.EVENT_WRITE)
    pending = len(socks)
    answered = 0
    until = time.time() + 60
    while pending and time.time() < until:
        for key, ev in sel.select(timeout=1):
            s = key.fileobj
            if ev & selectors.EVENT_WRITE:
                try:
                    s.send(req)
                    sel.modify(s, selectors.EVENT_READ)
                except OSError:
                    sel.unregister(s)
                    pending -= 1
            else:
                try:
                    data = s.recv(4096)
                except OSError:
                    data = b""
                if data.startswith(b"HTTP/1.1 200"):
                    answered += 1
                sel.unregister(s)
                pending -= 1
    for s in socks:
        s.close()
    return answered


def bench_rss(binary, folder):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (hard, hard))
    count = min(11000, hard - 200)
    port = free_port()
    server = Server(binary, folder, port, os.path.join(folder, "rss.db"))
    flood(port, 100)
    line = ["rss: before %.1f MB" % server.rss_mb()]
    for i in range(4):
        answered = flood(port, count)
        time.sleep(0.5)
        line.append("after flood %d (%d of %d answered) %.1f MB" % (i + 1, answered, count, server.rss_mb()))
    time.sleep(2)
    line.append("2 s later %.1f MB" % server.rss_mb())
    print("; ".join(line))
    server.stop()


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--seconds", type=int, default=10)
    ap.add_argument("--only", nargs="*", default=["p99", "proxy", "rolling", "rss"])
    ap.add_argument("--db", help="a postgresql:// address for the p99 and proxy runs")
    args = ap.parse_args()
    for tool in ("wrk", "nginx"):
        if not shutil.which(tool):
            sys.exit("needs %s (apt install %s)" % (tool, tool))
    folder = tempfile.mkdtemp(prefix="halvern-http-bench-")
    os.chmod(folder, 0o755)
    try:
        if "p99" in args.only:
            bench_p99(os.path.abspath(args.binary), folder, args.seconds, args.db)
        if "proxy" in args.only:
            bench_proxy(os.path.abspath(args.binary), folder, args.seconds, args.db)
        if "rolling" in args.only:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                bench_rolling(os.path.abspath(args.binary), folder, max(20, args.seconds * 2), sig)
        if "rss" in args.only:
            bench_rss(os.path.abspath(args.binary), folder)
    finally:
        shutil.rmtree(folder, ignore_errors=True)


if __name__ == "__main__":
    main()
