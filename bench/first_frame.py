#!/usr/bin/env python3
"""Does the built-in service delay the first frame in a window? exec -> first frame shown.

    bench/first_frame.py [--game BIN] [--server BIN] [--rounds N] [--renderer R]

On one private Xvfb, each round starts the game three ways, one after the other:

  built-in, new      no service address: the service starts inside the game and seeds a
                     new database in a new data folder
  built-in, kept     the same, on the data folder (and database) of an earlier round
  configured         --service-url to a halvern-server started beforehand

and times exec to the log line "window: first frame shown", written when the window first
presents a drawn frame (the log is polled every 2 ms). Medians and quartiles are printed.
Needs Xvfb; SDL_AUDIODRIVER defaults to dummy.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


class Xvfb:
    """A display of our own: Xvfb picks a free number and writes it once it accepts clients."""

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1920x1200x24",
                                      "-nolisten", "tcp"], pass_fds=(write,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        number = os.read(read, 16).decode().strip()
        os.close(read)
        if not number:
            raise SystemExit("Xvfb did not start")
        self.display = ":" + number
        return self

    def __exit__(self, *a):
        self.proc.terminate()
        self.proc.wait()


def wait_for_line(path, pattern, timeout):
    end = time.monotonic() + timeout
    rx = re.compile(pattern, re.M)
    while time.monotonic() < end:
        try:
            if rx.search(open(path, errors="replace").read()):
                return time.monotonic()
        except OSError:
            pass
        time.sleep(0.002)
    return None


def first_frame(game, display, data, log, extra):
    """Milliseconds from exec to the first frame shown, or None."""
    if os.path.exists(log):
        os.remove(log)
    env = dict(os.environ, DISPLAY=display)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    t0 = time.monotonic()
    proc = subprocess.Popen([game, "--data-dir", data, "--cache-dir", data + "-cache", "--log", log,
                             "--language", "ja", *extra], env=env,
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    seen = wait_for_line(log, r"^window: first frame shown$", 20)
    proc.terminate()
    proc.wait()
    return None if seen is None else 1000 * (seen - t0)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "tamble-reversi"))
    ap.add_argument("--server", default=os.path.join(ROOT, "build", "halvern-server"))
    ap.add_argument("--rounds", type=int, default=9)
    ap.add_argument("--renderer", default="auto")
    a = ap.parse_args()

    with tempfile.TemporaryDirectory(prefix="tr-first-frame-") as tmp, Xvfb() as x:
        out = open(os.path.join(tmp, "server.out"), "w")
        server = subprocess.Popen([a.server, "serve", "--host", "127.0.0.1", "--port", "0", "--db",
                                   os.path.join(tmp, "server.db")], stdout=out, stderr=subprocess.STDOUT)
        try:
            url = None
            for _ in range(200):
                m = re.search(r"^listening on .*:(\d+)$", open(os.path.join(tmp, "server.out")).read(), re.M)
                if m:
                    url = f"http://127.0.0.1:{m.group(1)}"
                    break
                time.sleep(0.05)
            if not url:
                raise SystemExit("halvern-server did not start")
            log = os.path.join(tmp, "game.log")
            common = ["--renderer", a.renderer]
            kept = os.path.join(tmp, "kept")
            first_frame(a.game, x.display, kept, log, common)  # its database made once
            ways = {
                "built-in, new": lambda r: first_frame(a.game, x.display, os.path.join(tmp, f"new{r}"), log, common),
                "built-in, kept": lambda r: first_frame(a.game, x.display, kept, log, common),
                "configured": lambda r: first_frame(a.game, x.display, os.path.join(tmp, "conf"), log,
                                                    common + ["--service-url", url, "--site-url", url]),
            }
            times = {name: [] for name in ways}
            for r in range(a.rounds):
                for name, run in ways.items():
                    ms = run(r)
                    if ms is None:
                        raise SystemExit(f"{name}: no first frame within 20 s (see {log})")
                    times[name].append(ms)
        finally:
            server.terminate()
            server.wait()

    print(f"exec -> first frame shown, {a.rounds} rounds, renderer {a.renderer}:")
    for name, t in times.items():
        q = statistics.quantiles(t, n=4) if len(t) > 1 else [t[0]] * 3
        print(f"  {name:15s} median {statistics.median(t):6.1f} ms  (quartiles {q[0]:.1f} - {q[2]:.1f})")
    base = statistics.median(times["configured"])
    for name in ("built-in, new", "built-in, kept"):
        print(f"  {name} - configured: {statistics.median(times[name]) - base:+.1f} ms")


if __name__ == "__main__":
    sys.exit(main())
