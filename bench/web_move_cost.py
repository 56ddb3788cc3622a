#!/usr/bin/env python3
"""What a move costs in the browser against the native window, side by side in one run.

Each round plays the same game twice, one after the other: in headless Chromium as a
1080 x 1920 phone (software canvas, no GPU, the page served by halvern-server on loopback)
and natively in a window on a private Xvfb (software renderer, 1080 x 1920 frames, the same
taps at the same game times, the real clock). In each:

  - idle on the board, the player's turn, music playing, over 10 s;
  - the first --moves moves of the game, each from the player's tap to --window seconds
    after it (the stone, the flips, the computer's answer and its flips: every move of the
    game is over within 2.5 s, which the page checks).

CPU is that of every process: the native game and the X server; all of Chromium, by
process (the page's renderer, the GPU process that composites, the browser, the audio
service that plays the music, the others). The ratio is taken in each round and the
median of the rounds is printed.

--trace FILE records one more round's moves in the page with Chromium's tracing (every
process; a file chrome://tracing and Perfetto open) and prints where each thread's time
went, event by event.

Per frame the page drew: all of Chromium's CPU, and of it the game's own frame (the wasm and
its canvas calls, the host's counter), against the native window's CPU over as many frames.

usage: web_move_cost.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI
                        [--rounds 3] [--moves 6] [--window 2.5] [--trace FILE]"""
import argparse
import collections
import json
import os
import re
import statistics
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from devtools import SEED, Game, Page, Session, check, find_chromium  # noqa: E402
from web_bench import tree_cpu  # noqa: E402

IDLE_SECONDS = 10
KINDS = ("renderer", "gpu-process", "browser", "audio", "other")
CELL = "[...Array(64).keys()].find(n => Host.tappable('Box' + n))"


def kind_of(pid):
    """Chromium's kind of process (its --type, an audio service apart); "browser" for a
    process of no type, such as the native game and the X server."""
    try:
        with open("/proc/%d/cmdline" % pid, "rb") as f:
            # Chromium writes its child processes' titles as one string with spaces.
            args = f.read().replace(b"\0", b" ").decode(errors="replace").split()
    except OSError:
        return "other"
    kind = "browser"
    for arg in args:
        if arg.startswith("--type="):
            kind = arg[7:]
        if arg.startswith("--utility-sub-type=audio."):
            kind = "audio"
    return kind if kind in KINDS else "other"


def processes(root):
    """CPU seconds of a process and everything it started, by kind_of."""
    return tree_cpu(root, kind_of)


def free_display():
    for n in range(170, 260):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    raise SystemExit("no free X display number")


class Xvfb:
    """A private X server with room for the window at 1080x1920 exactly (it takes at most 90 %
    of the desktop's height), so it draws the page's pixels one to one."""

    def __enter__(self):
        self.display = ":%d" % free_display()
        self.proc = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1400x2200x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        for _ in range(100):
            if os.path.exists("/tmp/.X11-unix/X" + self.display[1:]):
                break
            time.sleep(0.05)
        return self

    def __exit__(self, *exc):
        self.proc.terminate()
        self.proc.wait()


def page_round(session, a, trace_file=None):
    """The game in the page to the board: idle there, then the first moves. The taps (name,
    game time) for the native round, the idle CPU by kind and each move's."""
    page = Page(session.browser)
    try:
        page.navigate("about:blank")
        page.cmd("Storage.clearDataForOrigin", {"origin": session.server.url, "storageTypes": "all"})
        page.navigate("%s/play/?nosw&seed=%d&language=ja" % (session.server.url, SEED))
        g = Game(page, 1)
        g.booted()
        g.to_stage_select(0)
        g.tap("Stage0")
        g.wait(3)
        root = session.browser.proc.pid
        c0 = processes(root)
        time.sleep(IDLE_SECONDS)
        idle = processes(root) - c0
        if trace_file:
            session.browser.send("Tracing.start", {"traceConfig": {"includedCategories": [
                "toplevel", "blink", "cc", "viz", "gpu", "v8", "benchmark", "disabled-by-default-devtools.timeline"],
                "recordMode": "recordAsMuchAsPossible"}, "transferMode": "ReportEvents"})
        moves = []
        for _ in range(a.moves):
            page.wait_for("%s !== undefined" % CELL, 60, interval=0.05, what="the player's turn")
            cell = page.eval(CELL)
            (f0, j0), c0 = page.eval("[Host.state.frames, Host.state.cpu.frame]"), processes(root)
            t0 = time.monotonic()
            at = page.eval("(() => { const p = Host.pointOf('Box%d'); Host.tapAt([[p.x, p.y]]); return Host.time(); })()"
                           % cell)
            time.sleep(max(0, t0 + a.window - time.monotonic()))
            cpu, (f1, j1) = processes(root) - c0, page.eval("[Host.state.frames, Host.state.cpu.frame]")
            check(page.eval("%s !== undefined || Host.active('ResultScene')" % CELL),
                  "a move took longer than %g s in the page" % a.window)
            g.taps.append(("Box%d" % cell, at))
            moves.append((cpu, f1 - f0, (j1 - j0) / 1000))
        if trace_file:
            write_trace(session.browser, trace_file)
        return g.taps, idle, moves
    finally:
        session.browser.send("Target.closeTarget", {"targetId": page.target})


def native_round(a, service_url, taps, work, n):
    """The same taps in the native window: idle on the board and each move, CPU seconds of
    the game and of the X server."""
    lines = ["wait %.3f" % (taps[0][1] + 1)]
    for i, (name, at) in enumerate(taps):
        lines.append("tap " + name)
        if i + 1 < len(taps):
            lines.append("wait %.3f" % (taps[i + 1][1] - at + 0.5))
    lines += ["wait %g" % (a.window + 0.5), "quit"]
    script = os.path.join(work, "native-%d.txt" % n)
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    data = os.path.join(work, "native-%d" % n)
    err = os.path.join(work, "native-%d.err" % n)
    with Xvfb() as x:
        env = dict(os.environ, DISPLAY=x.display, SDL_AUDIODRIVER="dummy")
        proc = subprocess.Popen([a.game, "--renderer", "software", "--seed", str(SEED), "--language", "ja",
                                 "--platform", "android", "--data-dir", data, "--cache-dir", os.path.join(data, "cache"),
                                 "--service-url", service_url, "--site-url", service_url, "--screen", "1080x1920",
                                 "--script", script], env=env, stdout=subprocess.DEVNULL, stderr=open(err, "w"))

        def cpu():
            return processes(proc.pid)["browser"], processes(x.proc.pid)["browser"]

        def after(line, seconds):
            """Waits for the log line, then `seconds`; the game's and the X server's CPU meanwhile."""
            rx = re.compile(r"^.*tap %s at " % re.escape(line), re.M)
            while proc.poll() is None:
                with open(err, errors="replace") as f:
                    if len(rx.findall(f.read())) > after.seen.get(line, 0):
                        break
                time.sleep(0.005)
            after.seen[line] = after.seen.get(line, 0) + 1
            t0, (g0, x0) = time.monotonic(), cpu()
            time.sleep(seconds[0])
            t1, (g1, x1) = time.monotonic(), cpu()
            time.sleep(max(0, t0 + seconds[1] - time.monotonic()))
            g2, x2 = cpu()
            return (g1 - g0, x1 - x0, t1 - t0), (g2 - g0, x2 - x0)
        after.seen = {}
        try:
            # Idle: from 3 s after the tap on the stage, as in the page.
            (_, _, _), _ = after("Stage0", (3, 3))
            t0, (g0, x0) = time.monotonic(), cpu()
            time.sleep(IDLE_SECONDS)
            g1, x1 = cpu()
            idle = (g1 - g0, x1 - x0, time.monotonic() - t0)
            moves = [after(name, (0, a.window))[1] for name, _ in taps if name.startswith("Box")]
            proc.wait(60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.wait()
        check(proc.returncode == 0, "the native window run failed, see " + err)
        return idle, moves


def write_trace(browser, path):
    browser.send("Tracing.end")
    events = []
    while True:
        m = browser.events.get(timeout=120)
        if m.get("method") == "Tracing.dataCollected":
            events += m["params"]["value"]
        elif m.get("method") == "Tracing.tracingComplete":
            break
    with open(path, "w") as f:
        json.dump({"traceEvents": events}, f)
    print("trace of the page's moves in %s (%d events)" % (path, len(events)))
    summarize_trace(events)


def summarize_trace(events):
    """Each thread's busy time (its outermost events) and the events' own time (less the
    events inside them), largest first."""
    threads, procs = {}, {}
    for e in events:
        if e.get("ph") == "M" and e["name"] == "thread_name":
            threads[(e["pid"], e["tid"])] = e["args"]["name"]
        elif e.get("ph") == "M" and e["name"] == "process_name":
            procs[e["pid"]] = e["args"]["name"]
    spans = collections.defaultdict(list)
    for e in events:
        if e.get("ph") == "X" and "dur" in e:
            spans[(e["pid"], e["tid"])].append((e["ts"], e["ts"] + e["dur"], e["name"]))
    busy, own = collections.Counter(), collections.Counter()
    for key, lst in spans.items():
        lst.sort(key=lambda s: (s[0], -s[1]))
        stack = []
        for start, end, name in lst:
            while stack and stack[-1][1] <= start:
                done = stack.pop()
                own[(key, done[2])] += done[3]
            if stack:
                stack[-1][3] -= end - start
            else:
                busy[key] += end - start
            stack.append([start, end, name, end - start])
        for done in stack:
            own[(key, done[2])] += done[3]

    def who(key):
        return "%s / %s" % (procs.get(key[0], key[0]), threads.get(key, key[1]))
    print("busy time by thread (ms):")
    for key, us in busy.most_common(12):
        print("  %8.1f  %s" % (us / 1000, who(key)))
    print("own time by event (ms):")
    for (key, name), us in own.most_common(30):
        print("  %8.1f  %-40s %s" % (us / 1000, who(key)[:40], name))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--rounds", type=int, default=3)
    ap.add_argument("--moves", type=int, default=6, help="moves measured in each round")
    ap.add_argument("--window", type=float, default=2.5, help="seconds after each tap measured")
    ap.add_argument("--trace", help="a trace of one more round's moves in the page, written here")
    a = ap.parse_args()
    if not find_chromium():
        raise SystemExit("chromium is not installed")
    with Session(a, "tr-web-move-cost-") as session:
        rows = []
        for n in range(a.rounds):
            taps, web_idle, web_moves = page_round(session, a)
            native_idle, native_moves = native_round(a, session.server.url, taps, session.work, n)
            web = sum((c for c, _, _ in web_moves), collections.Counter())
            frames = sum(f for _, f, _ in web_moves)
            own = sum(j for _, _, j in web_moves)
            game, x = sum(m[0] for m in native_moves), sum(m[1] for m in native_moves)
            seconds = a.window * len(web_moves)
            row = {"web": web, "frames": frames, "own": own, "game": game, "x": x, "seconds": seconds,
                   "web_idle": web_idle, "native_idle": native_idle}
            rows.append(row)
            print("round %d, %d moves (%.1f s): browser %s = %.2f s of CPU, %d frames drawn; native game %.2f s + "
                  "X server %.2f s; browser / native %.2f" % (
                      n + 1, len(web_moves), seconds, ", ".join("%s %.2f" % (k, web[k]) for k in KINDS),
                      sum(web.values()), frames, game, x, sum(web.values()) / (game + x)))
            sys.stdout.flush()

        def med(f):
            return statistics.median(f(r) for r in rows)
        print("during a move (%d rounds of %d moves, %g s after each tap; medians), %% of a core:" % (
            a.rounds, a.moves, a.window))
        for k in KINDS:
            print("  browser: %-11s %5.1f %%" % (k, med(lambda r: 100 * r["web"][k] / r["seconds"])))
        print("  browser: all        %5.1f %%" % med(lambda r: 100 * sum(r["web"].values()) / r["seconds"]))
        print("  native:  game %.1f %%, X server %.1f %%, together %.1f %%" % (
            med(lambda r: 100 * r["game"] / r["seconds"]), med(lambda r: 100 * r["x"] / r["seconds"]),
            med(lambda r: 100 * (r["game"] + r["x"]) / r["seconds"])))
        print("  browser / native: all of Chromium %.2f, its renderer alone %.2f (per round: %s)" % (
            med(lambda r: sum(r["web"].values()) / (r["game"] + r["x"])),
            med(lambda r: r["web"]["renderer"] / (r["game"] + r["x"])),
            ", ".join("%.2f" % (sum(r["web"].values()) / (r["game"] + r["x"])) for r in rows)))
        print("  per frame drawn in the page: all of Chromium %.2f ms, of it the game's own frame (wasm and canvas "
              "calls) %.2f ms; the native window, as many frames, %.2f ms" % (
                  med(lambda r: 1000 * sum(r["web"].values()) / max(1, r["frames"])),
                  med(lambda r: 1000 * r["own"] / max(1, r["frames"])),
                  med(lambda r: 1000 * (r["game"] + r["x"]) / max(1, r["frames"]))))
        print("idle on the board, music playing, %d s (medians), %% of a core:" % IDLE_SECONDS)
        print("  browser: %s, all %.1f %%" % (
            ", ".join("%s %.1f %%" % (k, med(lambda r: 100 * r["web_idle"][k] / IDLE_SECONDS)) for k in KINDS),
            med(lambda r: 100 * sum(r["web_idle"].values()) / IDLE_SECONDS)))
        print("  native:  game %.1f %%, X server %.1f %%, together %.1f %%" % (
            med(lambda r: 100 * r["native_idle"][0] / r["native_idle"][2]),
            med(lambda r: 100 * r["native_idle"][1] / r["native_idle"][2]),
            med(lambda r: 100 * (r["native_idle"][0] + r["native_idle"][1]) / r["native_idle"][2])))
        print("  browser / native: %.2f" % med(lambda r: sum(r["web_idle"].values()) / IDLE_SECONDS / max(
            1e-9, (r["native_idle"][0] + r["native_idle"][1]) / r["native_idle"][2])))
        if a.trace:
            page_round(session, a, a.trace)
    return 0


if __name__ == "__main__":
    sys.exit(main())
