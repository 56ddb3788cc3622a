#!/usr/bin/env python3
"""halvern-server under load and faults, as one process on this machine.

    bench/server_load.py build/halvern-server [--port-base 18300] [--only NAME ...]

Starts its own servers on loopback ports from --port-base on, each over a fresh
SQLite file in a temporary folder, and prints one line per figure:

  held        1,000 slow-header + 1,000 idle kept-alive connections held open while
              50 clients imitating the game (one kept-alive connection, the four
              start-up requests, 20 start-ups each) run; latency p50/p99, failures,
              the server's memory and threads, the database's integrity check after
  keepalive   kept-alive requests against a connection per request: p50 and req/s
  flood       5,000 connections opened at once, each asking once: how many fail
  port        a second serve on the port of a running one: exit status and message
  sigterm     SIGTERM with 500 slow clients connected: time to exit, status, integrity

The client is Python (asyncio, plus worker processes for the request rates), so
the rates are the client's as much as the server's; latencies are end to end.
"""
import argparse
import asyncio
import multiprocessing
import os
import resource
import signal
import socket
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

BUNDLE = "com.halvern.tamblereversi"
DATA = "/appli/AppProperty/mysql_GetData.php"
FORM = "application/x-www-form-urlencoded"


def raise_fd_limit(wanted):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    target = min(max(soft, wanted), hard)
    resource.setrlimit(resource.RLIMIT_NOFILE, (target, hard))
    return target


def percentile(values, p):
    if not values:
        return float("nan")
    values = sorted(values)
    k = min(len(values) - 1, max(0, int(round(p / 100.0 * (len(values) - 1)))))
    return values[k]


def ms(seconds):
    return "%.2f ms" % (seconds * 1000.0)


class Server:
    """One halvern-server process over its own database."""

    def __init__(self, binary, port, folder, extra=()):
        self.db = os.path.join(folder, "bench-%d.db" % port)
        self.port = port
        args = [binary, "serve", "--port", str(port), "--db", self.db,
                "--log", os.path.join(folder, "requests-%d.log" % port)] + list(extra)
        self.proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        line = self.proc.stdout.readline()
        if not line.startswith("listening on"):
            raise SystemExit("server did not start: %s %s" % (line, self.proc.stderr.read()))

    def rss_and_threads(self):
        rss, threads = "?", "?"
        with open("/proc/%d/status" % self.proc.pid) as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    rss = line.split(None, 1)[1].strip()
                if line.startswith("Threads:"):
                    threads = line.split()[1]
        return rss, threads

    def stop(self):
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            try:
                self.proc.wait(15)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        return self.proc.returncode

    def integrity(self):
        with sqlite3.connect(self.db) as db:
            return db.execute("PRAGMA integrity_check").fetchone()[0]


def request_bytes(method, path, body=None, close=False):
    lines = ["%s %s HTTP/1.1" % (method, path), "Host: 127.0.0.1"]
    if body is not None:
        lines += ["Content-Type: " + FORM, "Content-Length: %d" % len(body)]
    if close:
        lines.append("Connection: close")
    return ("\r\n".join(lines) + "\r\n\r\n" + (body or "")).encode()


STARTUP = [
    request_bytes("GET", "/appli/ipcheck_v2.php"),
    request_bytes("POST", DATA, "Mode=CommonInfo"),
    request_bytes("POST", DATA, "Mode=Property&Bundle=" + BUNDLE),
    request_bytes("POST", DATA, "Mode=Nortification&OS=Android&Bundle=" + BUNDLE),
]


async def read_reply(reader):
    head = await reader.readuntil(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1])
    length = 0
    for line in head.split(b"\r\n"):
        if line.lower().startswith(b"content-length:"):
            length = int(line.split(b":", 1)[1])
    if length:
        await reader.readexactly(length)
    return status


async def held(binary, port, folder, slow_count, idle_count, games, rounds):
    server = Server(binary, port, folder, ["--header-timeout", "120", "--idle-timeout", "120"])
    held_conns = []
    try:
        # Slow: a request line and part of a header, then one more byte every 2 s.
        for _ in range(slow_count):
            r, w = await asyncio.open_connection("127.0.0.1", port)
            w.write(b"GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\nX-Slow: ")
            held_conns.append((r, w))
        # Idle: one request answered, then the connection kept and left alone.
        for _ in range(idle_count):
            r, w = await asyncio.open_connection("127.0.0.1", port)
            w.write(STARTUP[0])
            await read_reply(r)
            held_conns.append((r, w))
        stop = asyncio.Event()

        async def dribble():
            while not stop.is_set():
                for r, w in held_conns[:slow_count]:
                    w.write(b"a")
                try:
                    await asyncio.wait_for(stop.wait(), 2)
                except asyncio.TimeoutError:
                    pass

        dribbler = asyncio.create_task(dribble())
        latencies, failures = [], 0

        async def game():
            nonlocal failures
            try:
                r, w = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 10)
                for _ in range(rounds):
                    for req in STARTUP:
                        t0 = time.perf_counter()
                        w.write(req)
                        status = await asyncio.wait_for(read_reply(r), 10)
                        latencies.append(time.perf_counter() - t0)
                        if status != 200:
                            failures += 1
                w.close()
            except Exception:
                failures += 1

        t0 = time.perf_counter()
        await asyncio.gather(*(game() for _ in range(games)))
        elapsed = time.perf_counter() - t0
        rss, threads = server.rss_and_threads()
        open_now = sum(1 for r, w in held_conns if not w.is_closing() and not r.at_eof())
        stop.set()
        await dribbler
        print("held: %d slow + %d idle connections, %d of them still open after the games; %d game clients x %d "
              "start-ups: %d requests, p50 %s, p99 %s, max %s, %d failed, %.2f s; server RSS %s, %s threads"
              % (slow_count, idle_count, open_now, games, rounds, len(latencies), ms(percentile(latencies, 50)),
                 ms(percentile(latencies, 99)), ms(max(latencies) if latencies else float("nan")), failures,
                 elapsed, rss, threads))
    finally:
        for r, w in held_conns:
            w.close()
        server.stop()
    print("held: integrity check after: %s" % server.integrity())


def rate_worker(args):
    port, keepalive, count = args
    body = "Mode=Property&Bundle=" + BUNDLE
    request = request_bytes("POST", DATA, body, close=not keepalive)
    latencies = []
    sock = None
    buf = b""

    def recv_more():
        data = sock.recv(65536)
        if not data:
            raise ConnectionError("closed by the server")
        return data

    for _ in range(count):
        t0 = time.perf_counter()
        for attempt in (0, 1):
            try:
                if sock is None:
                    sock = socket.create_connection(("127.0.0.1", port))
                    sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
                    buf = b""
                sock.sendall(request)
                while b"\r\n\r\n" not in buf:
                    buf += recv_more()
                break
            except (ConnectionError, OSError):
                # A kept connection the server closed (its keep-alive limit): open another, once.
                if sock:
                    sock.close()
                sock = None
                if attempt:
                    raise
        head, _, rest = buf.partition(b"\r\n\r\n")
        lines = head.split(b"\r\n")
        length = int([l for l in lines if l.lower().startswith(b"content-length:")][0].split(b":")[1])
        while len(rest) < length:
            rest += recv_more()
        buf = rest[length:]
        if not keepalive or any(l.lower() == b"connection: close" for l in lines):
            sock.close()
            sock, buf = None, b""
        latencies.append(time.perf_counter() - t0)
    if sock:
        sock.close()
    return latencies


def keepalive(binary, port, folder, clients, per_client):
    server = Server(binary, port, folder)
    try:
        results = {}
        with multiprocessing.Pool(clients) as pool:
            for mode in (True, False):
                t0 = time.perf_counter()
                parts = pool.map(rate_worker, [(port, mode, per_client)] * clients)
                elapsed = time.perf_counter() - t0
                lat = [x for p in parts for x in p]
                results[mode] = (percentile(lat, 50), percentile(lat, 99), len(lat) / elapsed)
        for mode, name in ((True, "kept-alive"), (False, "connection per request")):
            p50, p99, rate = results[mode]
            print("keepalive: %s, %d clients x %d requests: p50 %s, p99 %s, %.0f req/s"
                  % (name, clients, per_client, ms(p50), ms(p99), rate))
        print("keepalive: kept-alive p50 / connection-per-request p50 = %.2f" % (results[True][0] / results[False][0]))
    finally:
        server.stop()


async def flood(binary, port, folder, count):
    server = Server(binary, port, folder)
    failures = []

    async def one():
        try:
            r, w = await asyncio.wait_for(asyncio.open_connection("127.0.0.1", port), 60)
            w.write(request_bytes("GET", "/healthz", close=True))
            status = await asyncio.wait_for(read_reply(r), 60)
            w.close()
            if status != 200:
                failures.append(status)
        except Exception as e:
            failures.append(type(e).__name__)

    try:
        t0 = time.perf_counter()
        await asyncio.gather(*(one() for _ in range(count)))
        print("flood: %d connections at once: %d failed (%s), all answered in %.2f s"
              % (count, len(failures), ", ".join(sorted(set(map(str, failures)))) or "-", time.perf_counter() - t0))
    finally:
        server.stop()


def port_in_use(binary, port, folder):
    first = Server(binary, port, folder)
    try:
        try:
            second = subprocess.run([binary, "serve", "--port", str(port), "--db", os.path.join(folder, "other.db")],
                                    capture_output=True, text=True, timeout=15)
            print("port: second serve on %d: exit %d, %r" % (port, second.returncode, second.stderr.strip()))
        except subprocess.TimeoutExpired:
            print("port: second serve on %d still running after 15 s: it shares the port" % port)
    finally:
        first.stop()


async def sigterm(binary, port, folder, count):
    server = Server(binary, port, folder)
    conns = []
    for i in range(count):
        r, w = await asyncio.open_connection("127.0.0.1", port)
        if i % 2:
            w.write(b"GET /appli/ipcheck_v2.php HTTP/1.1\r\nHost: x\r\nX-Slow: ")
        else:
            w.write(("POST %s HTTP/1.1\r\nHost: x\r\nContent-Type: %s\r\nContent-Length: 40\r\n\r\nMode=" % (DATA, FORM)).encode())
        conns.append(w)
    await asyncio.sleep(0.5)
    t0 = time.perf_counter()
    server.proc.send_signal(signal.SIGTERM)
    while server.proc.poll() is None:
        await asyncio.sleep(0.01)
    elapsed = time.perf_counter() - t0
    for w in conns:
        w.close()
    print("sigterm: %d slow clients (half in their headers, half in their body): exited %d after %.2f s; "
          "integrity check %s" % (count, server.proc.returncode, elapsed, server.integrity()))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("binary")
    ap.add_argument("--port-base", type=int, default=18300)
    ap.add_argument("--only", nargs="*", default=[])
    ap.add_argument("--scale", type=float, default=1.0, help="multiply every count (0.1 for a quick look)")
    a = ap.parse_args()
    want = set(a.only)
    n = lambda x: max(1, int(x * a.scale))
    limit = raise_fd_limit(2 * n(5000) + 512)
    print("descriptor limit %d; %d CPUs; %s" % (limit, os.cpu_count(), subprocess.run(
        [a.binary, "--help"], capture_output=True, text=True).stdout.splitlines()[0][:40] + "..."))
    with tempfile.TemporaryDirectory(prefix="halvern-bench-") as folder:
        run = lambda name: not want or name in want
        if run("held"):
            asyncio.run(held(a.binary, a.port_base, folder, n(1000), n(1000), 50, 20))
        if run("keepalive"):
            keepalive(a.binary, a.port_base + 1, folder, 4, n(3000))
        if run("flood"):
            asyncio.run(flood(a.binary, a.port_base + 2, folder, n(5000)))
        if run("port"):
            port_in_use(a.binary, a.port_base + 3, folder)
        if run("sigterm"):
            asyncio.run(sigterm(a.binary, a.port_base + 4, folder, n(500)))


if __name__ == "__main__":
    main()
