#!/usr/bin/env python3
"""The browser build in one browser engine, in a language the game has no texts for, the
page served by halvern-server on loopback:

  - the page started with 20 bad or huge values in its address still reaches the title;
  - the title's privacy control shows the English privacy page (the language is not
    Japanese, so the texts are English);
  - a whole game by real input, from the title to its result, the page resized and turned on
    its side and back during it (each time the canvas draws at its size on the page times the
    pixel ratio, the game upright): the progress the page stores equals what the native build
    stores for the same seed and taps;
  - damaged storage: a preference file cut short is kept aside and the game starts afresh;
  - offline: with the server stopped, a reload starts from the service worker's copy and
    shows the no-network alert.

Engines: chromium (DevTools protocol, touch), firefox (Firefox ESR over WebDriver BiDi,
touch), webkit (WebKitGTK's MiniBrowser over WebDriver on a private Xvfb; MiniBrowser takes
no touch actions, so every tap there is the mouse's press and release).

usage: engine_test.py --engine chromium|firefox|webkit --language TAG --www DIR
                      --server HALVERN_SERVER --game TAMBLE_REVERSI
Exits 77 (skipped) only when the engine is not installed."""
import argparse
import json
import os
import shutil
import sys
import tempfile
import time
import urllib.parse

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import devtools  # noqa: E402
from devtools import (PREFS_KEY, SEED, CdpError, Failure, Game, Server, check, native_run, progress_of,  # noqa: E402
                      report_failure)

SPEED = 8


def open_engine(engine, work, language):
    """(browser, page) of one engine, as a phone in portrait, its language `language`."""
    if engine == "chromium":
        b = devtools.Browser(os.path.join(work, "profile"), ["--lang=" + language, "--accept-lang=" + language])
        p = devtools.Page(b)
        p.cmd("Emulation.setLocaleOverride", {"locale": language})
        return b, p
    if engine == "firefox":
        import bidi
        b = bidi.Firefox(os.path.join(work, "profile"), language=language)
        return b, bidi.FirefoxPage(b)
    import webdriver
    b = webdriver.WebKit(os.path.join(work, "webkit"), language=language, width=450, height=800)
    try:
        return b, webdriver.WebKitPage(b)
    except BaseException:
        b.close()
        raise


def missing(engine):
    """Why the engine cannot run here, or None."""
    if engine == "chromium":
        return None if devtools.find_chromium() else "chromium is not installed"
    if engine == "firefox":
        import bidi
        return None if bidi.find_firefox() else "firefox-esr is not installed"
    import webdriver
    return webdriver.available()


# Values a page's address may bring that the game would refuse, or that are only large: the
# page leaves each out (one console warning) and starts as it would without it. All of them
# together stay under the 32 KB of request line and headers the server takes (a longer
# address is refused with 431 before there is a page to ignore it).
def bad_values():
    return [
        ("seed", "abc"), ("seed", "-1"), ("seed", "1e99"), ("seed", "99999999999999999999999"), ("seed", "9" * 4000),
        ("language", "!!"), ("language", "x" * 3000), ("language", "de\ninjected"),
        ("platform", "windows"), ("platform", ""), ("model", "\u0000\u0007"), ("model", "M" * 3000),
        ("service", "javascript:alert(1)"), ("service", "http://elsewhere.example/"), ("site", "ftp://x/"),
        ("site", "h" * 3000), ("speed", "fast"), ("speed", "-1e308"), ("drawcheck", "%%%"),
        ("unknown", "u" * 8000),
    ]


def wait_title(g, what, timeout=40):
    try:
        g.booted(timeout)
        g.wait_active("StartButton", timeout)
    except CdpError as e:
        reason = g.p.eval("(document.getElementById('failed-reason') || {}).textContent || ''") or ""
        raise Failure("%s: the title's start control did not show (%s)%s" % (
            what, e, (": the page says " + reason.strip()) if reason.strip() else ""))


def leave_game(page, server):
    """To a page of the same origin without the game (the game stores on its way out)."""
    blank = server.url + "/play/icon-192.png"
    page.navigate(blank)
    page.wait_for("location.href === %s && document.readyState === 'complete'" % json.dumps(blank), 20,
                  what="the game page to go")


# The canvas's pixels against its size on the page times the pixel ratio.
CANVAS = ("(() => { const c = document.getElementById('game'), r = c.getBoundingClientRect(), d = devicePixelRatio;"
          " return {w: c.width, h: c.height, cw: r.width * d, ch: r.height * d}; })()")


def sizes_for(engine):
    """The page's sizes in CSS pixels during the game, in turn: upright, turned on its side,
    upright again, a shorter window (split screen), upright. MiniBrowser's window is at
    least about 450 pixels wide and its display has one device pixel to a CSS pixel."""
    if engine == "webkit":
        return [(450, 800), (800, 450), (450, 800), (450, 680), (450, 800)]
    return [(360, 640), (640, 360), (360, 640), (360, 540), (360, 640)]


def resize_during(engine, page, log):
    """A before_move for Game.play_to_result: every second move, the page's next size; the
    game draws at it, at the device's pixels, and goes on."""
    sizes = sizes_for(engine)

    def before_move(g, n):
        if n % 2 or n // 2 + 1 >= len(sizes):
            return
        w, h = sizes[n // 2 + 1]
        page.resize(w, h)
        fits = ("(() => { const c = %s; return innerWidth === %d && innerHeight === %d && c.w > 0 &&"
                " Math.abs(c.w - c.cw) <= 1 && Math.abs(c.h - c.ch) <= 1 ? c : null })()" % (CANVAS, w, h))
        try:
            c = page.wait_for(fits, 20, what="the canvas at its size on the page times the pixel ratio")
            # Twice, a moment apart: the page lays out once for a burst of resize events.
            g.wait(0.5)
            c = page.wait_for(fits, 20, what="the canvas at its size on the page times the pixel ratio")
        except CdpError:
            raise Failure("at %dx%d (the page %r) the canvas is %r" % (
                w, h, page.eval("[innerWidth, innerHeight]"), page.eval(CANVAS)))
        check(c["h"] > c["w"], "at %dx%d the game is not upright: %r" % (w, h, c))
        log.append("%dx%d: %dx%d" % (w, h, c["w"], c["h"]))
    return before_move


CACHE_FILLED = ("caches.keys().then(ks => Promise.all(ks.map(k => caches.open(k).then(c => c.keys()))))"
                ".then(ls => ls.some(l => l.length > 100))")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--engine", required=True, choices=("chromium", "firefox", "webkit"))
    ap.add_argument("--language", required=True, help="a language the game has no texts for, e.g. de-DE")
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--game", required=True)
    a = ap.parse_args()
    why = missing(a.engine)
    if why:
        print(why + ": skipped")
        return 77
    check(os.path.exists(os.path.join(a.www, "tamble-reversi.wasm")), "no browser build in " + a.www)

    work = tempfile.mkdtemp(prefix="tr-%s-" % a.engine)
    started = time.monotonic()
    server = browser = page = None
    passed = False
    try:
        server = Server(a.server, a.www, work)
        browser, page = open_engine(a.engine, work, a.language)
        game_url = "%s/play/?seed=%d&speed=%d" % (server.url, SEED, SPEED)
        print("%s: %s, %s" % (a.engine, page.eval("navigator.userAgent"), page.eval("navigator.languages")))

        # A fresh start in the browser's own language, the privacy page in English.
        page.navigate(game_url)
        g = Game(page, SPEED)
        wait_title(g, "a fresh start")
        t_start = page.eval("performance.now()")
        g.tap("PrivacyButton", record=False)
        src = page.wait_for("(() => { const f = document.querySelector('iframe.webview');"
                            " return f && !f.hidden ? f.src : null })()", 20, what="the privacy page's iframe")
        check(urllib.parse.urlparse(src).path.endswith("/appli/privacy/en/"),
              "a browser in %s gets the privacy page %s, not the English one" % (a.language, src))
        g.wait(1)
        g.tap("CloseBtn", record=False)
        g.wait(1)
        print("fresh start: the start control seen %.0f ms after the page began; the English privacy page" % t_start)

        # A whole game by real input, against the native build.
        g.to_stage_select(0)
        sized = []
        g.play_to_result(resize_during(a.engine, page, sized))
        check(len(sized) == len(sizes_for(a.engine)) - 1, "the game ended before every size was tried: %r" % sized)
        web = g.stored()
        native, _ = native_run(a.game, server.url, g.taps, work, a.engine, language=a.language)
        w, n = progress_of(web), progress_of(native)
        differ = ["%s %s: page %r, native %r" % (kind, k, w[kind].get(k), n[kind].get(k))
                  for kind in w for k in sorted(set(w[kind]) | set(n[kind])) if w[kind].get(k) != n[kind].get(k)]
        check(not differ, "the page and the native build stored different values (taps: %s):\n%s"
              % (" ".join(t for t, _ in g.taps), "\n".join(differ)))
        check(w["int"].get("recOpenCnt0", 0) > 0, "the game opened no squares of stage 1")
        moves = sum(t.startswith("Box") for t, _ in g.taps)
        print("whole game by %s: %d moves, %d squares opened, the native build's progress; the page resized and"
              " turned during it, the canvas at the page's device pixels each time (%s)"
              % (page.pointer, moves, w["int"]["recOpenCnt0"], ", ".join(sized)))

        # 20 bad or huge values in the address: the title all the same.
        leave_game(page, server)
        bad = game_url + "&" + "&".join("%s=%s" % (k, urllib.parse.quote(v, safe="")) for k, v in bad_values())
        page.navigate(bad, timeout=60)
        g = Game(page, SPEED)
        wait_title(g, "an address with %d bad values (%d characters)" % (len(bad_values()), len(bad)))
        check(progress_of(g.stored()) == w, "the progress changed under an address with bad values")
        print("an address of %d characters with %d bad values: the title, the progress kept" % (
            len(bad), len(bad_values())))

        # Damaged storage: a preference file cut short.
        leave_game(page, server)
        damaged = json.dumps(web)[:40]
        page.eval("localStorage.setItem(%s, %s)" % (json.dumps(PREFS_KEY), json.dumps(damaged)))
        page.navigate(game_url)
        g = Game(page, SPEED)
        wait_title(g, "damaged storage")
        g.wait(0.5)
        kept = page.eval("Object.keys(localStorage).filter(k => k.startsWith(%s + '.corrupt'))"
                         ".map(k => localStorage.getItem(k))" % json.dumps(PREFS_KEY))
        check(kept == [damaged], "the damaged preference file was not kept aside: %r" % kept)
        fresh = g.stored()
        check(fresh.get("int", {}).get("recOpenCnt0", 0) == 0, "progress from nowhere after damaged storage")
        print("damaged storage: kept aside, a fresh start")

        # No network: the service worker's copy starts and the alert shows.
        page.wait_for("navigator.serviceWorker && navigator.serviceWorker.controller !== null", 30,
                      what="the service worker")
        page.wait_for(CACHE_FILLED, 60, what="the offline copy")
        server.stop()
        page.reload()
        g = Game(page, SPEED)
        g.booted(30)
        g.wait_active("AlertNetwork", 30)
        print("offline start shows the no-network alert")
        print("%s tests took %.1f s" % (a.engine, time.monotonic() - started))
        passed = True
        return 0
    except (Failure, CdpError) as e:
        print("FAILED (%s): %s" % (a.engine, e))
        report_failure(page, work)
        return 1
    finally:
        if browser:
            browser.close()
        if server:
            server.stop()
        # A failed run keeps its folder: the screenshot, the browser's and server's logs.
        if passed and os.environ.get("TR_KEEP_WORK") is None:
            shutil.rmtree(work, ignore_errors=True)
        elif not passed:
            print("work folder kept: " + work)


if __name__ == "__main__":
    sys.exit(main())
