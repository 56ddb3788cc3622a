#!/usr/bin/env python3
"""Browser build figures in headless Chromium as a 1080 x 1920 phone, the page served by
halvern-server on loopback:
  - page load to the first drawn frame and to the title's start control (median of 5 cold
    loads: no HTTP cache, no service worker);
  - bytes over the wire until the title's start control shows;
  - one whole scripted game (strength 0), the game clock at real speed: the CPU time of the
    page's main thread (the browser's task time) and of all of Chromium's processes, against
    the native build playing the same taps, headless (no drawing) and, where Xvfb is
    installed, in a window on a private Xvfb with the software renderer (drawing what
    changed, as the page does);
  - idle CPU over 10 s on the title and on the board, the page's and Chromium's.

usage: web_bench.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI"""
import collections
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import SEED, Game, Page, Session, game_args, native_run  # noqa: E402

TICK = os.sysconf("SC_CLK_TCK")


def tree_cpu(root, kind_of=None):
    """CPU seconds of a process and everything it started (those still running); with
    `kind_of` (a pid -> name), a Counter of them by that name."""
    parent, cpu = {}, {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        parent[int(pid)] = int(fields[1])
        cpu[int(pid)] = (int(fields[11]) + int(fields[12])) / TICK

    def under(pid):
        while pid > 1:
            if pid == root:
                return True
            pid = parent.get(pid, 0)
        return False
    if kind_of:
        out = collections.Counter()
        for pid, c in cpu.items():
            if under(pid):
                out[kind_of(pid)] += c
        return out
    return sum(c for pid, c in cpu.items() if under(pid))


class Meter:
    """CPU spent between start() and stop(): the page's main thread and all of Chromium."""

    def __init__(self, page, browser):
        self.page, self.browser = page, browser

    def task(self):
        return next(m["value"] for m in self.page.cmd("Performance.getMetrics")["metrics"] if m["name"] == "TaskDuration")

    def start(self):
        self.t0, self.c0, self.w0 = self.task(), tree_cpu(self.browser.proc.pid), time.monotonic()

    def stop(self):
        return self.task() - self.t0, tree_cpu(self.browser.proc.pid) - self.c0, time.monotonic() - self.w0


def free_display():
    for n in range(170, 260):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("no free X display number")


def native_window_run(game_exe, service_url, work):
    """The headless run's script (native_run's, so after it) in a window on a private Xvfb:
    software renderer, 1080x1920 frames, the real clock. CPU seconds of the game and of the
    X server from the tap on the stage to the end, and the wall time."""
    with open(os.path.join(work, "native-bench.txt")) as f:
        lines = f.read().split("\n")
    script = os.path.join(work, "native-window.txt")
    with open(script, "w") as f:
        f.write("\n".join(line for line in lines if line and line != "wait 10") + "\nwait 2\nquit\n")
    n = free_display()
    # Room for the window at 1080x1920 exactly (it takes at most 90 % of the desktop's
    # height), so it draws the page's pixels one to one.
    xvfb = subprocess.Popen(["Xvfb", ":%d" % n, "-screen", "0", "1400x2200x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X%d" % n):
                break
            time.sleep(0.05)
        data = os.path.join(work, "native-window")
        err = os.path.join(work, "native-window.err")
        env = dict(os.environ, DISPLAY=":%d" % n, SDL_AUDIODRIVER="dummy")
        proc = subprocess.Popen([game_exe, "--renderer", "software", "--seed", str(SEED), "--language", "ja",
                                 "--platform", "android", "--data-dir", data, "--cache-dir", os.path.join(data, "cache"),
                                 "--service-url", service_url, "--site-url", service_url, "--screen", "1080x1920",
                                 "--script", script], env=env, stdout=subprocess.DEVNULL, stderr=open(err, "w"))
        # The game part starts with the tap on the stage, as in the page.
        start = None
        while proc.poll() is None and start is None:
            with open(err) as f:
                if "tap Stage0 " in f.read():
                    start = (tree_cpu(proc.pid), tree_cpu(xvfb.pid), time.monotonic())
            time.sleep(0.02)
        _, status, usage = os.wait4(proc.pid, 0)
        end = (usage.ru_utime + usage.ru_stime, tree_cpu(xvfb.pid), time.monotonic())
        if os.waitstatus_to_exitcode(status) != 0 or start is None:
            raise SystemExit("the native window run failed, see " + err)
        return tuple(b - a for a, b in zip(start, end))
    finally:
        xvfb.terminate()
        xvfb.wait()


# The game from the stage select to its result, played by the page itself: the first cell
# the player may take, each turn, as the tests' Game does, but with no DevTools round trip
# per look (those cost the page more than the game), and looking for the player's turn
# every 0.1 s (64 cells looked up each time: at 20 ms that alone took 2.4 % of a core).
# The taps and their game times back.
PLAY_IN_PAGE = """(async () => {
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const wait = async (s) => { const end = Host.time() + s; while (Host.time() < end) await sleep(20); };
  const taps = [];
  const tap = (name) => { const p = Host.pointOf(name); Host.tapAt([[p.x, p.y]]); taps.push([name, Host.time()]); };
  const cell = () => [...Array(64).keys()].find((n) => Host.tappable("Box" + n));
  tap("Stage0");
  await wait(2);
  for (let i = 0; i < 64; i++) {
    while (!Host.active("ResultScene") && cell() === undefined) await sleep(100);
    if (Host.active("ResultScene")) break;
    tap("Box" + cell());
    await wait(1);
  }
  while (!Host.active("ResultScene")) await sleep(100);
  await wait(1);
  return taps;
})()"""

START_CONTROL = ("new Promise(r => { const f = () => (typeof Host !== 'undefined' && Host.state.booted && "
                 "Host.active('StartButton')) ? r(performance.now()) : setTimeout(f, 2); f(); })")


def main():
    a = game_args(__doc__)
    with Session(a, "tr-web-bench-") as session:
        server, work = session.server, session.work
        page = Page(session.browser)
        page.cmd("Network.enable")
        page.cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        first, ready, wire = [], [], []
        for _ in range(5):
            page.navigate("about:blank")
            page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            page.navigate(server.url + "/play/?nosw&language=ja")
            ready.append(page.eval(START_CONTROL, timeout=60))
            first.append(page.eval("Host.state.firstFrameMs"))
            wire.append(page.eval("performance.getEntriesByType('navigation').concat("
                                  "performance.getEntriesByType('resource')).reduce((n, e) => n + e.transferSize, 0)"))
        print("page load to the first drawn frame: %.0f ms (median of 5)" % statistics.median(first))
        print("page load to the title's start control: %.0f ms (median of 5; the start-up checks included)"
              % statistics.median(ready))
        print("over the wire until the start control: %.2f MB" % (statistics.median(wire) / 1e6))

        # One whole game, the game clock at real speed as a player has it.
        page.cmd("Network.setCacheDisabled", {"cacheDisabled": False})
        page.cmd("Performance.enable")
        meter = Meter(page, session.browser)

        def fresh_game():
            page.navigate("about:blank")
            page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            page.navigate("%s/play/?nosw&seed=%d&language=ja" % (server.url, SEED))
            g = Game(page, 1)
            g.booted()
            return g

        def counters():
            return page.eval("({...Host.state.cpu, frames: Host.state.frames, partial: Host.state.partialFrames || 0, "
                             "sleeps: Host.state.sleeps || 0})")

        # Idle: the title once its start control is up and the fade is over; the board on
        # the player's turn.
        g = fresh_game()
        g.wait_active("StartButton", 30)
        g.wait(3)
        meter.start()
        time.sleep(10)
        idle_title = meter.stop()
        g.to_stage_select(0)
        g.tap("Stage0")
        g.wait(4)
        meter.start()
        time.sleep(10)
        idle_board = meter.stop()

        g = fresh_game()
        g.to_stage_select(0)
        c0 = counters()
        meter.start()
        t0 = g.now()
        taps = g.taps + [tuple(t) for t in page.eval(PLAY_IN_PAGE, timeout=600)]
        page_cpu, chromium_cpu, wall = meter.stop()
        d = {k: v - c0[k] for k, v in counters().items()}
        game_seconds = g.now() - t0
        _, native_cpu = native_run(a.game, server.url, taps, work, "bench")
        print("one scripted game at strength 0, %.0f s of play (%.0f s wall):" % (game_seconds, wall))
        print("  browser: page main thread %.2f s of CPU, all of Chromium %.2f s; the game's frames %.2f s, "
              "of which drawing into the canvas %.2f s and scaling pictures and setting texts for it %.2f s; "
              "%d frames drawn (%d of them in part), the loop slept %d times"
              % (page_cpu, chromium_cpu, d["frame"] / 1000, d["draw"] / 1000, d.get("prepare", 0) / 1000, d["frames"],
                 d["partial"], d["sleeps"]))
        print("  native headless (no drawing, virtual clock; start-up and menus included): %.2f s of CPU" % native_cpu)
        if shutil.which("Xvfb"):
            game_cpu, x_cpu, native_wall = native_window_run(a.game, server.url, work)
            native = game_cpu + x_cpu
            print("  native window on Xvfb, software renderer, 1080x1920 frames (from the tap on the stage, %.0f s "
                  "wall): game %.2f s of CPU, X server %.2f s, together %.2f s" % (native_wall, game_cpu, x_cpu, native))
            print("  browser / native window: page main thread %.2f, all of Chromium %.2f" % (
                page_cpu / native, chromium_cpu / native))
        for name, (p_cpu, c_cpu, secs) in (("title", idle_title), ("board", idle_board)):
            print("idle on the %s over %.0f s: page main thread %.2f %% of a core, all of Chromium %.2f %%" % (
                name, secs, 100 * p_cpu / secs, 100 * c_cpu / secs))
        return 0


if __name__ == "__main__":
    sys.exit(main())
