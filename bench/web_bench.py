#!/usr/bin/env python3
"""Browser build figures in headless Chromium as a 1080 x 1920 phone, the page served by
halvern-server on loopback:
  - page load to the first drawn frame and to the title's start control (median of 5 cold
    loads: no HTTP cache, no service worker);
  - bytes over the wire until the title's start control shows;
  - one whole scripted game (strength 0): the page's CPU time (the browser's task time,
    game clock at real speed) against the native headless build playing the same taps.

usage: web_bench.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI"""
import os
import statistics
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
from devtools import SEED, Game, Page, Session, game_args, native_run  # noqa: E402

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
        page.navigate("about:blank")
        page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
        page.navigate("%s/play/?nosw&seed=%d&language=ja" % (server.url, SEED))
        g = Game(page, 1)
        g.booted()
        page.cmd("Performance.enable")
        g.to_stage_select(0)
        before = {m["name"]: m["value"] for m in page.cmd("Performance.getMetrics")["metrics"]}
        cpu0 = page.eval("({...Host.state.cpu})")
        t0 = g.now()
        g.play_to_result()
        after = {m["name"]: m["value"] for m in page.cmd("Performance.getMetrics")["metrics"]}
        cpu1 = page.eval("({...Host.state.cpu})")
        frames_ms = cpu1["frame"] - cpu0["frame"]
        draw_ms = cpu1["draw"] - cpu0["draw"]
        web_cpu = after["TaskDuration"] - before["TaskDuration"]
        web_script = after["ScriptDuration"] - before["ScriptDuration"]
        game_seconds = g.now() - t0
        _, native_cpu = native_run(a.game, server.url, g.taps, work, "bench")
        # The native figure is the whole process: start-up, the menus and the game.
        print("one scripted game (%.0f s of play): browser %.2f s of CPU in all (%.2f s in script; the game's "
              "frames %.2f s, of which drawing into the canvas %.2f s, so the game itself %.2f s); native headless "
              "%.2f s for the whole run (start-up, menus and the game, no drawing)" % (
                  game_seconds, web_cpu, web_script, frames_ms / 1000, draw_ms / 1000, (frames_ms - draw_ms) / 1000,
                  native_cpu))
        return 0


if __name__ == "__main__":
    sys.exit(main())
