#!/usr/bin/env python3
"""The game as it ships beside a GTK peer and two floors, in one run on one private Xvfb.

    bench/floors.py [--game BIN] [--rounds N] [--renderer R] [--desktop WxH] [--threads] [--pulse]

Programs, one after the other in each round (interleaved, so a busy machine weighs on all
alike):

  game        tamble-reversi as it ships: the built-in service, default window, sound on
              (SDL_AUDIODRIVER defaults to dummy, a driver of one device at a time; --pulse:
              a sound server of the bench's own with a null sink, which opens two at once),
              software renderer unless --renderer
  game muted  the same with the sound switched off (a stored preference)
  4-in-a-row  GNOME four-in-a-row (/usr/games/four-in-a-row), a drop in its first column
  xlogo       x11-apps' xlogo: the floor of an X program
  bare SDL    bench/bare_sdl.c: an SDL window, one frame, asleep until an event

Figures (medians over the rounds):

  wake-ups/s  context switches of every thread of the process over 10 s at rest: the game
              on the title (start control shown) and on the game board, the others idle
  fade        the game's CPU (% of one core, every thread) during the title's fade
  damage      pixels the X server repainted in the 3 s after a move (a DAMAGE client,
              bench/xdamage_log.c) and the X server's CPU in those 3 s
  move CPU    the program's CPU in those 3 s
  libraries   shared objects mapped (/proc/PID/maps), on the board
  first frame exec to the first frame shown (the game logs it; bare SDL prints it)
  RSS, PSS    /proc/PID/status and smaps_rollup, at rest on the board

The display is a 1080x1920 phone-sized desktop (--desktop another size: the game's first
window is 80 % of its height, 864x1536 on 1080x1920, 540x960 on 1080x1200).
Needs Xvfb, a C compiler, libx11/libxdamage/SDL2 headers; a peer not installed is skipped.
"""
import argparse
import contextlib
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
HERE = os.path.dirname(os.path.abspath(__file__))
FOUR = "/usr/games/four-in-a-row"
XLOGO = "/usr/bin/xlogo"
MOVE_SECONDS = 3.0
REST_SECONDS = 10.0


def build_helpers(tmp):
    cc = os.environ.get("CC", "cc")
    dmg, bare = os.path.join(tmp, "xdamage_log"), os.path.join(tmp, "bare_sdl")
    subprocess.run([cc, "-O2", "-o", dmg, os.path.join(HERE, "xdamage_log.c"), "-lX11", "-lXdamage", "-lXfixes"],
                   check=True)
    sdl = subprocess.run(["pkg-config", "--cflags", "--libs", "sdl2"], check=True, text=True,
                         capture_output=True).stdout.split()
    subprocess.run([cc, "-O2", "-o", bare, os.path.join(HERE, "bare_sdl.c"), *sdl], check=True)
    return dmg, bare


class Pulse:
    """A sound server of our own (Debian's pulseaudio) with a null sink: real audio devices,
    two at once if asked, nothing heard. Every program run after it is started uses it."""

    def __init__(self, tmp):
        self.dir = tempfile.mkdtemp(dir=tmp, prefix="pulse-")

    def __enter__(self):
        d = self.dir
        sock = os.path.join(d, "sock")
        env = dict(os.environ, HOME=d, XDG_RUNTIME_DIR=d, PULSE_RUNTIME_PATH=d + "/rt", PULSE_STATE_PATH=d + "/st")
        self.proc = subprocess.Popen(["pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1",
                                      "--use-pid-file=no", "-L", "module-null-sink",
                                      "-L", f"module-native-protocol-unix socket={sock} auth-anonymous=1"],
                                     env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if not wait_for(lambda: os.path.exists(sock), 10, 0.05):
            raise SystemExit("pulseaudio did not start")
        os.environ["PULSE_SERVER"] = "unix:" + sock
        os.environ["SDL_AUDIODRIVER"] = "pulseaudio"
        return self

    def __exit__(self, *a):
        stop(self.proc)


class Xvfb:
    """A display of our own, the size of a 1080x1920 phone; Xvfb picks a free number."""

    def __init__(self, size="1080x1920"):
        self.size = size

    def __enter__(self):
        read, write = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", self.size + "x24",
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


def tasks(pid):
    try:
        return os.listdir(f"/proc/{pid}/task")
    except OSError:
        return []


def cpu_seconds(pid):
    total = 0
    for t in tasks(pid):
        try:
            total += int(open(f"/proc/{pid}/task/{t}/schedstat").read().split()[0])
        except (OSError, IndexError):
            pass
    return total / 1e9


def switches_by_thread(pid):
    out = {}
    for t in tasks(pid):
        try:
            status = open(f"/proc/{pid}/task/{t}/status").read()
        except OSError:
            continue
        name = re.search(r"^Name:\s*(.*)$", status, re.M).group(1)
        n = sum(int(v) for v in re.findall(r"ctxt_switches:\s+(\d+)", status))
        out[(t, name)] = n
    return out


def rest(pid, seconds=REST_SECONDS):
    """Wake-ups per second of the whole process, and per thread name."""
    before = switches_by_thread(pid)
    time.sleep(seconds)
    after = switches_by_thread(pid)
    per = {}
    for key, n in after.items():
        per[key[1]] = per.get(key[1], 0) + (n - before.get(key, 0)) / seconds
    return sum(per.values()), per


def memory(pid):
    status = open(f"/proc/{pid}/status").read()
    rss = int(re.search(r"VmRSS:\s+(\d+)", status).group(1)) / 1024
    pss = None
    try:
        m = re.search(r"^Pss:\s+(\d+)", open(f"/proc/{pid}/smaps_rollup").read(), re.M)
        pss = int(m.group(1)) / 1024 if m else None
    except OSError:
        pass
    return rss, pss


def needed(binary):
    out = subprocess.run(["ldd", binary], text=True, capture_output=True).stdout
    return sum(1 for line in out.splitlines() if ".so" in line)


def libraries(pid):
    libs = set()
    for line in open(f"/proc/{pid}/maps"):
        parts = line.split()
        if len(parts) >= 6 and re.search(r"\.so(\.|$)", os.path.basename(parts[5])):
            libs.add(parts[5])
    return len(libs)


def wait_for(pred, timeout, step=0.002):
    """pred's value once it has one; True reads as the moment it came."""
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        v = pred()
        if v is True:
            return time.monotonic()
        if v:
            return v
        time.sleep(step)
    return None


def log_has(path, pattern):
    rx = re.compile(pattern, re.M)

    def check():
        try:
            return bool(rx.search(open(path, errors="replace").read()))
        except OSError:
            return False
    return check


def stop(proc):
    if proc and proc.poll() is None:
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(5)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Damage:
    """Listens on the display from now on; pixels repainted in a window of time."""

    def __init__(self, tool, display, seconds):
        self.proc = subprocess.Popen([tool, str(seconds)], env=dict(os.environ, DISPLAY=display),
                                     stdout=subprocess.PIPE, text=True)
        assert self.proc.stdout.readline().strip() == "ready"

    def between(self, t0, t1):
        out, _ = self.proc.communicate()
        events = pixels = 0
        for line in out.splitlines():
            t, x, y, w, h = line.split()
            if t0 <= float(t) < t1:
                events += 1
                pixels += int(w) * int(h)
        return events, pixels


def x_cpu(xvfb):
    return cpu_seconds(xvfb.proc.pid)


def after_move(r, pid, xvfb, dmg, moved_at):
    """Fills r with what the 3 s after a move cost, the move made at `moved_at`."""
    c0, x0 = cpu_seconds(pid), x_cpu(xvfb)
    time.sleep(max(0, moved_at + MOVE_SECONDS - time.monotonic()))
    r["move_cpu"] = 100 * (cpu_seconds(pid) - c0) / MOVE_SECONDS
    r["x_cpu"] = 100 * (x_cpu(xvfb) - x0) / MOVE_SECONDS
    r["damage_events"], px = dmg.between(moved_at, moved_at + MOVE_SECONDS)
    r["damage_mpx"] = px / 1e6


def game_session(game, args, xvfb, tools, tmp, muted):
    data = tempfile.mkdtemp(dir=tmp, prefix="game-")
    os.makedirs(data + "/data")
    if muted:
        with open(data + "/data/prefs.json", "w") as f:
            f.write('{"format": 1, "int": {"setBgmFlag": 1}, "float": {}, "string": {}}')
    script = ("wait 14\ntap StartButton\nwait 3\ntap StartBtn\nwait 1.5\ntap Stage0\nwait 15\n"
              "tap Box20\nwait 4\nquit\n")
    with open(data + "/script.txt", "w") as f:
        f.write(script)
    log = data + "/log.txt"
    env = dict(os.environ, DISPLAY=xvfb.display)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    proc = subprocess.Popen([game, "--data-dir", data + "/data", "--cache-dir", data + "/cache", "--log", log,
                             "--script", data + "/script.txt", "--language", "ja", *args], env=env,
                            stdout=subprocess.DEVNULL, stderr=open(data + "/err.txt", "w"))
    r = {}
    try:
        pid = proc.pid
        if not wait_for(log_has(log, r"^window: first frame shown"), 20):
            return r
        time.sleep(3)
        r["rest_title"], r["threads_title"] = rest(pid)
        t = wait_for(log_has(log, r"^tap StartButton at"), 10)
        if t:
            c0 = cpu_seconds(pid)
            time.sleep(max(0, t + 2.4 - time.monotonic()))
            r["fade"] = 100 * (cpu_seconds(pid) - c0) / 2.4
        if not wait_for(log_has(log, r"^tap Stage0 at"), 30):
            return r
        time.sleep(3.5)
        r["rest_board"], r["threads_board"] = rest(pid)
        r["rss"], r["pss"] = memory(pid)
        r["libs"] = libraries(pid)
        dmg = Damage(tools[0], xvfb.display, 8)
        moved = wait_for(log_has(log, r"^tap Box20 at"), 10)
        if moved:
            after_move(r, pid, xvfb, dmg, moved)
        else:
            dmg.proc.kill()
    finally:
        stop(proc)
    return r


def window_of(display, pid, timeout=10):
    env = dict(os.environ, DISPLAY=display)

    def find():
        out = subprocess.run(["xdotool", "search", "--onlyvisible", "--pid", str(pid), "--name", "."], env=env,
                             text=True, capture_output=True).stdout.split()
        return out[0] if out else None
    return wait_for(find, timeout, 0.05)


def click(display, x, y):
    subprocess.run(["xdotool", "mousemove", str(x), str(y), "click", "1"], env=dict(os.environ, DISPLAY=display),
                   check=True)


def geometry(display, win):
    out = subprocess.run(["xdotool", "getwindowgeometry", "--shell", win], env=dict(os.environ, DISPLAY=display),
                         text=True, capture_output=True).stdout
    g = dict(line.split("=", 1) for line in out.split())
    return int(g["X"]), int(g["Y"]), int(g["WIDTH"]), int(g["HEIGHT"])


def peer_session(argv, xvfb, tools, tmp, move, first_line=None):
    """A program other than the game: rest, memory, libraries, and a move when it has one."""
    env = dict(os.environ, DISPLAY=xvfb.display, HOME=tempfile.mkdtemp(dir=tmp, prefix="home-"))
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    out = os.path.join(env["HOME"], "out.txt")
    t0 = time.monotonic()
    proc = subprocess.Popen(argv, env=env, stdout=open(out, "w"), stderr=subprocess.DEVNULL)
    r = {}
    try:
        if first_line:
            seen = wait_for(log_has(out, first_line), 20)
            if seen:
                r["first_frame"] = 1000 * (seen - t0)
        win = window_of(xvfb.display, proc.pid)
        if not win:
            return r
        time.sleep(3)
        r["rest_title"], r["threads_title"] = rest(proc.pid)
        r["rest_board"], r["threads_board"] = r["rest_title"], r["threads_title"]
        r["rss"], r["pss"] = memory(proc.pid)
        r["libs"] = libraries(proc.pid)
        if move:
            dmg = Damage(tools[0], xvfb.display, 6)
            x, y, w, h = geometry(xvfb.display, win)
            moved = time.monotonic()
            move(xvfb.display, x, y, w, h)
            after_move(r, proc.pid, xvfb, dmg, moved)
    finally:
        stop(proc)
    return r


def four_move(display, x, y, w, h):
    # The first column of the board, a little below its top: a drop there.
    click(display, x + int(w * 0.17), y + int(h * 0.35))


def bare_move(display, x, y, w, h):
    click(display, x + w // 2, y + h // 2)


def game_first_frame(game, args, xvfb, tmp):
    data = tempfile.mkdtemp(dir=tmp, prefix="first-")
    log = data + "/log.txt"
    env = dict(os.environ, DISPLAY=xvfb.display)
    env.setdefault("SDL_AUDIODRIVER", "dummy")
    t0 = time.monotonic()
    proc = subprocess.Popen([game, "--data-dir", data + "/data", "--cache-dir", data + "/cache", "--log", log,
                             "--language", "ja", *args], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    seen = wait_for(log_has(log, r"^window: first frame shown"), 20)
    stop(proc)
    return None if not seen else 1000 * (seen - t0)


ROWS = [
    ("rest_title", "wake-ups/s at rest: title (peers: idle)", "{:.1f}"),
    ("rest_board", "wake-ups/s at rest: board", "{:.1f}"),
    ("fade", "CPU during the title's fade (% of a core)", "{:.1f}"),
    ("damage_mpx", "X damage in the 3 s after a move (Mpx)", "{:.2f}"),
    ("damage_events", "X damage rectangles in those 3 s", "{:.0f}"),
    ("x_cpu", "X server CPU in those 3 s (%)", "{:.1f}"),
    ("move_cpu", "program CPU in those 3 s (%)", "{:.1f}"),
    ("libs", "shared libraries mapped", "{:.0f}"),
    ("needed", "shared libraries its binary needs (ldd)", "{:.0f}"),
    ("first_frame", "first frame shown (ms)", "{:.0f}"),
    ("rss", "RSS at rest (MB)", "{:.1f}"),
    ("pss", "PSS at rest (MB)", "{:.1f}"),
]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--game", default=os.path.join(ROOT, "build", "tamble-reversi"))
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--renderer", default="software", help="the game's --renderer")
    ap.add_argument("--threads", action="store_true", help="print the wake-ups of each thread too")
    ap.add_argument("--desktop", default="1080x1920", help="the display's size")
    ap.add_argument("--pulse", action="store_true", help="sound through a private pulseaudio with a null sink")
    a = ap.parse_args()
    if not shutil.which("Xvfb") or not shutil.which("xdotool"):
        raise SystemExit("needs Xvfb and xdotool (packages xvfb, xdotool)")
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    tmp = tempfile.mkdtemp(prefix="tr-floors-")
    try:
        tools = build_helpers(tmp)
        args = ["--renderer", a.renderer]
        names = ["game", "game muted", "4-in-a-row", "xlogo", "bare SDL"]
        results = {n: [] for n in names}
        with contextlib.ExitStack() as held:
            if a.pulse:
                if not shutil.which("pulseaudio"):
                    raise SystemExit("--pulse needs pulseaudio (package pulseaudio)")
                held.enter_context(Pulse(tmp))
            x = held.enter_context(Xvfb(a.desktop))
            for i in range(a.rounds):
                r = game_session(a.game, args, x, tools, tmp, False)
                r["first_frame"] = game_first_frame(a.game, args, x, tmp)
                r["needed"] = needed(a.game)
                results["game"].append(r)
                results["game muted"].append(game_session(a.game, args, x, tools, tmp, True))
                for name, argv, move, line in (("4-in-a-row", [FOUR], four_move, None), ("xlogo", [XLOGO], None, None),
                                               ("bare SDL", [tools[1]], bare_move, r"first frame shown")):
                    if os.path.exists(argv[0]):
                        r = peer_session(argv, x, tools, tmp, move, line)
                        r["needed"] = needed(argv[0])
                        results[name].append(r)
                print(f"round {i + 1}/{a.rounds} done", file=sys.stderr)

        def med(name, key):
            vals = [r[key] for r in results[name] if r.get(key) is not None]
            return statistics.median(vals) if vals else None

        sound = "a private pulseaudio, null sink" if a.pulse else "SDL_AUDIODRIVER=" + os.environ.get("SDL_AUDIODRIVER", "dummy")
        print(f"medians of {a.rounds} rounds on a {a.desktop} Xvfb, the game's renderer {a.renderer}, sound: {sound}")
        print(f"{'figure':46}" + "".join(f"{n:>12}" for n in names))
        for key, title, f in ROWS:
            cells = []
            for n in names:
                v = med(n, key)
                cells.append(f"{f.format(v):>12}" if v is not None else f"{'-':>12}")
            print(f"{title:46}" + "".join(cells))
        four, game = med("4-in-a-row", "damage_mpx"), med("game", "damage_mpx")
        bare, first = med("bare SDL", "first_frame"), med("game", "first_frame")
        gp, fp = med("game", "pss"), med("4-in-a-row", "pss")
        print()
        if four and game is not None:
            print(f"X damage after a move, game / four-in-a-row's drop: {game / four:.2f} (goal <= 2)")
        if bare and first:
            print(f"first frame, game / bare SDL: {first / bare:.2f} (goal <= 2)")
        if gp and fp:
            print(f"PSS, game / four-in-a-row: {gp / fp:.2f} (goal <= 0.33)")
        if a.threads:
            for n in ("game", "game muted"):
                for where in ("threads_title", "threads_board"):
                    per = {}
                    for r in results[n]:
                        for name, v in (r.get(where) or {}).items():
                            per.setdefault(name, []).append(v)
                    shown = ", ".join(f"{k} {statistics.median(v):.1f}" for k, v in sorted(per.items()))
                    print(f"{n}, {where[8:]}: {shown}")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
