#!/usr/bin/env python3
"""Today's game against a build of an earlier commit, side by side on one private Xvfb.

    bench/side_by_side.py [--new BIN] [--old BIN | --old-rev REV] [--rounds N] [--renderer R] [--muted]
                          [--configured]

Both programs run the same rounds as they ship: each with its built-in service, sound on
(--configured: both against one loopback halvern-server from the new build's folder), one
after the other in each round; the medians are printed with the ratio new/old, and the
new build is checked against its goals:

  start     start control shown: exec to the first frame in which the title's start
            control can be tapped (a window script taps it as soon as it is there)
  fade      CPU (% of one core) during the title's fade into the start menu (2.4 s
            from the tap on the start control)
  title     idle CPU and wake-ups per second over 10 s on the title, after the fade
  board     idle CPU and wake-ups per second over 10 s on the game board
  move      CPU in the 0.6 s after a move on the board
  rss/thr   resident memory and threads on the board

Wake-ups count the context switches of every thread of the process (the loop, the audio
device's thread while the music plays, the built-in service's), the main thread's apart;
--muted runs both programs with the sound switched off in the game (a stored
preference), music muted from the title on.

Without --old the script builds REV (default: the commit before HEAD's first commit not on
main, else HEAD~1) into a temporary folder. Needs Xvfb; SDL_AUDIODRIVER defaults to dummy.
"""
import argparse
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TICK = os.sysconf("SC_CLK_TCK")


def sh(cmd, **kw):
    return subprocess.run(cmd, check=True, text=True, capture_output=True, **kw).stdout.strip()


def build_rev(rev, tmp):
    src, build = os.path.join(tmp, "src"), os.path.join(tmp, "build")
    os.makedirs(src)
    print(f"building {rev} in {build} ...", file=sys.stderr)
    archive = subprocess.Popen(["git", "-C", ROOT, "archive", rev], stdout=subprocess.PIPE)
    subprocess.run(["tar", "-x", "-C", src], stdin=archive.stdout, check=True)
    archive.wait()
    launcher = ["-DCMAKE_CXX_COMPILER_LAUNCHER=ccache"] if shutil.which("ccache") else []
    subprocess.run(["cmake", "-S", src, "-B", build, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=RelWithDebInfo",
                    "-DTR_BENCH=OFF", *launcher], check=True, stdout=subprocess.DEVNULL)
    jobs = os.environ.get("JOBS", "3")
    subprocess.run(["ninja", "-C", build, "-j", jobs, "tamble-reversi", "tr_assets"], check=True,
                   stdout=subprocess.DEVNULL)
    return os.path.join(build, "tamble-reversi")


def default_rev():
    try:
        base = sh(["git", "-C", ROOT, "merge-base", "HEAD", "main"])
        head = sh(["git", "-C", ROOT, "rev-parse", "HEAD"])
        if base != head:
            return base
    except subprocess.CalledProcessError:
        pass
    return "HEAD~1"


class Xvfb:
    def __enter__(self):
        for n in range(170, 260):
            if not os.path.exists(f"/tmp/.X{n}-lock") and not os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
        self.proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1920x1200x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{n}"):
                break
            time.sleep(0.05)
        self.display = f":{n}"
        return self

    def __exit__(self, *a):
        self.proc.terminate()
        self.proc.wait()


class Server:
    def __init__(self, binary, tmp):
        log = os.path.join(tmp, "server.out")
        self.proc = subprocess.Popen([binary, "serve", "--host", "127.0.0.1", "--port", "0", "--db",
                                      os.path.join(tmp, "server.db"), "--log", os.path.join(tmp, "server.log")],
                                     stdout=open(log, "w"), stderr=subprocess.STDOUT)
        for _ in range(200):
            m = re.search(r"^listening on .*:(\d+)$", open(log).read(), re.M)
            if m:
                self.url = f"http://127.0.0.1:{m.group(1)}"
                return
            time.sleep(0.05)
        raise SystemExit("halvern-server did not start")

    def stop(self):
        self.proc.terminate()
        self.proc.wait()


def cpu_seconds(pid, tid=None):
    """CPU time of the process (or one thread) in seconds, from schedstat (nanoseconds)."""
    tasks = [str(tid)] if tid else os.listdir(f"/proc/{pid}/task")
    total = 0
    for t in tasks:
        try:
            total += int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
        except OSError:
            pass
    return total / 1e9


def switches(pid, tid):
    n = 0
    for line in open(f"/proc/{pid}/task/{tid}/status"):
        if "ctxt_switches" in line:
            n += int(line.split()[1])
    return n


def wait_for_line(logfile, pattern, timeout, since=0):
    """Polls the log until a line matches; the time it was seen (monotonic)."""
    end = time.monotonic() + timeout
    rx = re.compile(pattern, re.M)
    while time.monotonic() < end:
        try:
            text = open(logfile, errors="replace").read()
        except OSError:
            text = ""
        if rx.search(text[since:]):
            return time.monotonic()
        time.sleep(0.002)
    return None


MUTED = False


def launch(binary, args, display, tmp, name, script):
    data = tempfile.mkdtemp(dir=tmp, prefix=name + "-")
    if MUTED:
        os.makedirs(data + "/data")
        with open(data + "/data/prefs.json", "w") as f:
            f.write('{"format": 1, "int": {"setBgmFlag": 1}, "float": {}, "string": {}}')
    with open(os.path.join(data, "script.txt"), "w") as f:
        f.write(script)
    log = os.path.join(data, "log.txt")
    env = dict(os.environ, DISPLAY=display)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    t0 = time.monotonic()
    proc = subprocess.Popen([binary, "--data-dir", data + "/data", "--cache-dir", data + "/cache", "--log", log,
                             "--script", os.path.join(data, "script.txt"), "--language", "ja", *args],
                            env=env, stdout=subprocess.DEVNULL, stderr=open(os.path.join(data, "err.txt"), "w"))
    return proc, t0, log


def stop(proc):
    if proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


def all_switches(pid):
    n = 0
    for t in os.listdir(f"/proc/{pid}/task"):
        try:
            n += switches(pid, t)
        except OSError:
            pass  # a thread that ended meanwhile
    return n


def idle(pid, seconds):
    c0, w0, a0 = cpu_seconds(pid), switches(pid, pid), all_switches(pid)
    m0 = cpu_seconds(pid, pid)
    time.sleep(seconds)
    c1, w1, m1, a1 = cpu_seconds(pid), switches(pid, pid), cpu_seconds(pid, pid), all_switches(pid)
    return 100 * (c1 - c0) / seconds, 100 * (m1 - m0) / seconds, (w1 - w0) / seconds, (a1 - a0) / seconds


RUNNING = []


def run_start(binary, args, display, tmp, name):
    # Tapped the moment it is there: the log line is written in that frame.
    script = "".join("tap StartButton\nwait 0.005\n" for _ in range(2000)) + "quit\n"
    proc, t0, log = launch(binary, args, display, tmp, name, script)
    RUNNING.append(proc)
    seen = wait_for_line(log, r"^tap StartButton at", 20)
    stop(proc)
    return None if seen is None else 1000 * (seen - t0)


def run_session(binary, args, display, tmp, name):
    script = ("wait 16\ntap StartButton\nwait 3\ntap StartBtn\nwait 1.5\ntap Stage0\nwait 16\n"
              "tap Box20\nwait 3\nquit\n")
    proc, t0, log = launch(binary, args, display, tmp, name, script)
    RUNNING.append(proc)
    pid = proc.pid
    r = {}
    time.sleep(max(0, t0 + 4.5 - time.monotonic()))
    r["title_cpu"], r["title_main"], r["title_main_wake"], r["title_wake"] = idle(pid, 10)
    if wait_for_line(log, r"^tap StartButton at", 10) is not None:
        c0 = cpu_seconds(pid)
        time.sleep(2.4)
        r["fade"] = 100 * (cpu_seconds(pid) - c0) / 2.4
    if wait_for_line(log, r"^tap Stage0 at", 30) is None:
        stop(proc)
        return r
    time.sleep(4)
    r["board_cpu"], r["board_main"], r["board_main_wake"], r["board_wake"] = idle(pid, 10)
    status = open(f"/proc/{pid}/status").read()
    r["rss"] = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024
    r["threads"] = int(re.search(r"Threads:\s+(\d+)", status).group(1))
    c0 = cpu_seconds(pid)
    seen = wait_for_line(log, r"^tap Box20 at", 10)
    if seen is not None:
        c0 = cpu_seconds(pid)
        time.sleep(0.6)
        r["move"] = 100 * (cpu_seconds(pid) - c0) / 0.6
    stop(proc)
    return r


ROWS = [
    ("start", "start control shown (ms)", None),
    ("fade", "CPU during the title fade (%)", 5.0),
    ("title_cpu", "idle CPU on the title, whole process (%)", None),
    ("title_main", "idle CPU on the title, main thread (%)", 0.005),
    ("title_main_wake", "main-thread wake-ups/s on the title", 1.0),
    ("title_wake", "wake-ups/s on the title, every thread", 1.0),
    ("board_cpu", "idle CPU on the board, whole process (%)", None),
    ("board_main", "idle CPU on the board, main thread (%)", 0.005),
    ("board_main_wake", "main-thread wake-ups/s on the board", 1.0),
    ("board_wake", "wake-ups/s on the board, every thread", 1.0),
    ("move", "CPU in the 0.6 s after a move (%)", None),
    ("rss", "RSS on the board (MB)", None),
    ("threads", "threads on the board", 5),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--new", default=os.path.join(ROOT, "build", "tamble-reversi"))
    ap.add_argument("--old")
    ap.add_argument("--old-rev")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--renderer", default="software", help="auto, software or accelerated (both programs)")
    ap.add_argument("--old-renderer-flag", action="store_true",
                    help="pass --renderer to the old build too (only if it knows the option)")
    ap.add_argument("--muted", action="store_true", help="the game's sound switched off (both programs)")
    ap.add_argument("--configured", action="store_true",
                    help="both against a loopback halvern-server instead of their built-in services")
    a = ap.parse_args()
    global MUTED
    MUTED = a.muted
    if not shutil.which("Xvfb"):
        raise SystemExit("Xvfb is not installed (package xvfb)")
    # A kill still stops the display, the server and the game, and removes the folder.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    tmp = tempfile.mkdtemp(prefix="tr-side-")
    server = None
    try:
        old = a.old or build_rev(a.old_rev or default_rev(), tmp)
        common = []
        if a.configured:
            server = Server(os.path.join(os.path.dirname(a.new), "halvern-server"), tmp)
            common = ["--service-url", server.url, "--site-url", server.url]
        new_args = common + ["--renderer", a.renderer]
        # The old build picks its renderer itself; software GL it can only be kept off by SDL's hint.
        old_args = common + (["--renderer", a.renderer] if a.old_renderer_flag else [])
        results = {"new": [], "old": []}
        with Xvfb() as x:
            old_env = os.environ.get("SDL_RENDER_DRIVER")
            for i in range(a.rounds):
                for name, binary, args in (("old", old, old_args), ("new", a.new, new_args)):
                    if name == "old" and a.renderer == "software" and not a.old_renderer_flag:
                        os.environ["SDL_RENDER_DRIVER"] = "software"
                    r = run_session(binary, args, x.display, tmp, name)
                    r["start"] = run_start(binary, args, x.display, tmp, name)
                    if old_env is None:
                        os.environ.pop("SDL_RENDER_DRIVER", None)
                    else:
                        os.environ["SDL_RENDER_DRIVER"] = old_env
                    results[name].append(r)
                print(f"round {i + 1}/{a.rounds} done", file=sys.stderr)

        def median(name, key):
            vals = [r[key] for r in results[name] if r.get(key) is not None]
            return statistics.median(vals) if vals else None

        print(f"medians of {a.rounds} rounds, renderer {a.renderer}{', sound off' if a.muted else ''}, old = {old}")
        print(f"{'figure':44} {'old':>10} {'new':>10} {'new/old':>8}  goal")
        failed = False
        for key, title, goal in ROWS:
            o, n = median("old", key), median("new", key)
            ratio = f"{n / o:8.2f}" if o and n is not None else "       -"
            verdict = ""
            if goal is not None and n is not None:
                ok = n <= goal
                failed |= not ok
                verdict = f"<= {goal:g}: {'ok' if ok else 'MISSED'}"
            fo = f"{o:10.2f}" if o is not None else "         -"
            fn = f"{n:10.2f}" if n is not None else "         -"
            print(f"{title:44} {fo} {fn} {ratio}  {verdict}")
        return 1 if failed else 0
    finally:
        for p in RUNNING:
            stop(p)
        if server:
            server.stop()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
