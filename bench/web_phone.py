#!/usr/bin/env python3
"""A budget Android phone: the browser build in headless Chromium as a 1080 x 1920 phone with
the main thread slowed down 4 and 6 times (DevTools' CPU throttling, as Chromium's own
"low-end mobile" presets do), the page served by halvern-server on loopback. For each rate:

  - frame times while the title fades out (the start menu fading in under it) and while a
    move plays (the player's stone, the flips, the computer's answer and its flips): the
    time between animation frames, and every frame over 50 ms of main-thread work (the
    browser's long animation frames);
  - one whole game played by the page itself at real speed: the CPU time of the page's main
    thread, against the native build playing the same taps in a window on a private Xvfb
    (software renderer, 1080 x 1920 frames), as bench/web_bench.py measures it.

Slowing the browser's main thread slows only that thread; the native build runs at the
machine's own speed, so the ratio against it at 1x is the like-for-like one, and the
throttled main-thread times are what the phone would spend.

usage: web_phone.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI [--rates 1,4,6]"""
import argparse
import os
import shutil
import statistics
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
sys.path.insert(0, HERE)
from devtools import SEED, Game, Page, Session, find_chromium, native_run  # noqa: E402
from web_bench import PLAY_IN_PAGE, Meter, native_window_run  # noqa: E402

# Put in every document: each animation frame's time stamp, and each long animation frame
# (main-thread work of over 50 ms for one frame) with its length, kept until asked.
FRAME_PROBE = r"""
(() => {
  const stamps = [], long = [];
  let on = false;
  const tick = (t) => { if (on) stamps.push(t); requestAnimationFrame(tick); };
  requestAnimationFrame(tick);
  try {
    new PerformanceObserver((l) => { for (const e of l.getEntries()) if (on) long.push(e.duration); })
      .observe({ type: "long-animation-frame", buffered: false });
  } catch (e) {}
  window.frameProbe = {
    start() { stamps.length = 0; long.length = 0; on = true; },
    stop() {
      on = false;
      const gaps = [];
      for (let i = 1; i < stamps.length; i++) gaps.push(stamps[i] - stamps[i - 1]);
      return { gaps, long: long.slice() };
    },
  };
})();
"""


def summary(what, result):
    gaps = sorted(result["gaps"])
    if not gaps:
        return "%s: no frames" % what
    p95 = gaps[min(len(gaps) - 1, int(0.95 * len(gaps)))]
    over = [g for g in gaps if g > 50]
    return ("%s: %d frames, between frames median %.1f ms, 95th %.1f ms, longest %.1f ms; %d gaps over 50 ms; "
            "long animation frames (over 50 ms of work): %s" % (
                what, len(gaps) + 1, statistics.median(gaps), p95, gaps[-1], len(over),
                ", ".join("%.0f ms" % d for d in result["long"]) or "none"))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--game", required=True)
    ap.add_argument("--rates", default="1,4,6", help="CPU slow-down rates, comma-separated")
    ap.add_argument("--moves", type=int, default=4, help="moves measured at each rate")
    a = ap.parse_args()
    if not find_chromium():
        raise SystemExit("chromium is not installed")
    rates = [float(r) for r in a.rates.split(",")]
    with Session(a, "tr-web-phone-") as session:
        server, work = session.server, session.work
        page = Page(session.browser)
        page.cmd("Page.addScriptToEvaluateOnNewDocument", {"source": FRAME_PROBE})
        page.cmd("Performance.enable")
        meter = Meter(page, session.browser)
        results = {}
        for rate in rates:
            page.cmd("Emulation.setCPUThrottlingRate", {"rate": rate})
            page.navigate("about:blank")
            page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            page.navigate("%s/play/?nosw&seed=%d&language=ja" % (server.url, SEED))
            g = Game(page, 1)
            g.booted(120)
            g.wait_active("StartButton", 120)
            g.wait(1)
            # The title's fade: 0.5 s, then 2 s of the title going and the menu showing.
            page.eval("frameProbe.start()")
            g.tap("StartButton")
            g.wait(2.7)
            fade = page.eval("frameProbe.stop()")
            g.tap("SettingBtn")
            g.wait(0.5)
            g.tap("LvBtn0")
            g.wait(0.3)
            g.tap("BackBtn")
            g.wait(0.5)
            g.tap("StartBtn")
            g.wait(1)
            g.tap("Stage0")
            g.wait(2)
            # Moves: from the player's tap until the player may move again.
            moves = {"gaps": [], "long": []}
            for _ in range(a.moves):
                page.wait_for("[...Array(64).keys()].some(n => Host.tappable('Box' + n))", 60, interval=0.05)
                cell = page.eval("[...Array(64).keys()].find(n => Host.tappable('Box' + n))")
                page.eval("frameProbe.start()")
                g.tap("Box%d" % cell)
                g.wait(1)
                page.wait_for("Host.active('ResultScene') || [...Array(64).keys()].some(n => Host.tappable('Box' + n))",
                              60, interval=0.05)
                r = page.eval("frameProbe.stop()")
                moves["gaps"] += r["gaps"]
                moves["long"] += r["long"]

            # A whole game from the stage select, played by the page itself.
            page.navigate("about:blank")
            page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            page.navigate("%s/play/?nosw&seed=%d&language=ja" % (server.url, SEED))
            g = Game(page, 1)
            g.booted(120)
            g.to_stage_select(0)
            counters = "({...Host.state.cpu, frames: Host.state.frames, partial: Host.state.partialFrames || 0})"
            c0 = page.eval(counters)
            meter.start()
            taps = g.taps + [tuple(t) for t in page.eval(PLAY_IN_PAGE, timeout=1200)]
            page_cpu, chromium_cpu, wall = meter.stop()
            d = {k: v - c0[k] for k, v in page.eval(counters).items()}
            results[rate] = (fade, moves, page_cpu, chromium_cpu, wall, taps)
            print("CPU slowed %gx:" % rate)
            print("  " + summary("title fade", fade))
            print("  " + summary("%d moves" % a.moves, moves))
            print("  whole game: page main thread %.2f s of CPU, all of Chromium %.2f s, %.0f s wall; the game's "
                  "frames %.2f s of it (drawing %.2f s), %d frames drawn, %d of them in part"
                  % (page_cpu, chromium_cpu, wall, d["frame"] / 1000, d["draw"] / 1000, d["frames"], d["partial"]))
            sys.stdout.flush()
        page.cmd("Emulation.setCPUThrottlingRate", {"rate": 1})

        taps = results[rates[0]][5]
        _, native_headless = native_run(a.game, server.url, taps, work, "bench")
        print("native headless (no drawing): %.2f s of CPU" % native_headless)
        if shutil.which("Xvfb"):
            game_cpu, x_cpu, native_wall = native_window_run(a.game, server.url, work)
            native = game_cpu + x_cpu
            print("native window on Xvfb, software renderer, 1080x1920 (%.0f s wall): game %.2f s + X server %.2f s "
                  "= %.2f s of CPU" % (native_wall, game_cpu, x_cpu, native))
            for rate in rates:
                page_cpu = results[rate][2]
                print("  page main thread at %gx / native window: %.2f" % (rate, page_cpu / native))
        return 0


if __name__ == "__main__":
    sys.exit(main())
