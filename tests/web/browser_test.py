#!/usr/bin/env python3
"""The browser build in headless Chromium, driven through the DevTools protocol, as a phone
(touch, 1080 x 1920 device pixels), the page served by halvern-server on loopback:

  - the privacy control shows the privacy page's real text in the game's iframe;
  - taps through the title, start menu, settings and stage select and a whole game to its
    result, at strength 0 and at strength 2; the progress the page stores equals what the
    native headless build stores for the same seed and the same taps;
  - sound: no audio context before the first tap, the music after it, silence while the
    sound is off;
  - the result's share: Web Share gets the text and link the native build shares (and the
    result's screenshot as a file); without Web Share they are copied to the clipboard as
    the desktop copies them, and the game shows the desktop's notice;
  - a reload keeps the progress, and the analytics events the game keeps in the page's
    storage, one visit more;
  - a second tab does not run the game on the same storage;
  - with the server stopped, a reload starts from the service worker's copy and shows the
    no-network alert.

usage: browser_test.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI
Exits 77 (skipped) only when Chromium is not installed."""
import html
import json
import os
import re
import sys
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import (SEED, CdpError, Failure, Game, Page, Session, check, game_args, native_run,  # noqa: E402
                      progress_of, report_failure)

SPEED = 8  # the page's game clock runs this much faster than real time
ANALYTICS_KEY = "tamble-reversi:/data/analytics.log"


# Put in every document before its own scripts: Web Share and the clipboard replaced by
# recorders, and Web Audio watched (each buffer source: started, stopped, looping, and the
# gain node it plays into).
PAGE_PROBES = r"""
(() => {
  const shares = [], copies = [], contexts = [], sources = [];
  Object.defineProperty(Navigator.prototype, "share", { configurable: true, value: async (data) => {
    const files = await Promise.all((data.files || []).map(async (f) => ({ name: f.name, type: f.type, size: f.size,
      head: Array.from(new Uint8Array(await f.slice(0, 8).arrayBuffer())) })));
    shares.push({ text: data.text, url: data.url, files });
  } });
  Object.defineProperty(Navigator.prototype, "canShare", { configurable: true, value: () => true });
  const clipboard = { writeText: async (t) => { copies.push(t); } };
  Object.defineProperty(Navigator.prototype, "clipboard", { configurable: true, get: () => clipboard });
  const Real = window.AudioContext;
  if (Real) window.AudioContext = class extends Real {
    constructor(...a) { super(...a); contexts.push(this); }
    createBufferSource() {
      const src = super.createBufferSource(), rec = { started: false, stopped: false, loop: false, into: null };
      sources.push(rec);
      const start = src.start.bind(src), stop = src.stop.bind(src), connect = src.connect.bind(src);
      src.start = (...a) => { rec.started = true; rec.loop = src.loop; return start(...a); };
      src.stop = (...a) => { rec.stopped = true; return stop(...a); };
      src.connect = (node, ...a) => { rec.into = node; return connect(node, ...a); };
      return src;
    }
  };
  window.probes = {
    shares, copies,
    noWebShare() { delete Navigator.prototype.share; delete Navigator.prototype.canShare; },
    // Whether the game shows an object named so from now on: the page looks every 10 ms,
    // as a short notice can come and go between two of the test's looks.
    seen: {},
    watchFor(name) {
      this.seen[name] = false;
      const t = setInterval(() => { if (Host.active(name)) { this.seen[name] = true; clearInterval(t); } }, 10);
      setTimeout(() => clearInterval(t), 60000);
    },
    contexts: () => contexts.length,
    started: () => sources.filter((r) => r.started).length,
    running: () => contexts.length > 0 && contexts.every((c) => c.state === "running"),
    // Loops playing at a volume above nothing: the music, heard.
    heardLoops: () => sources.filter((r) => r.started && !r.stopped && r.loop && r.into && r.into.gain &&
                                       r.into.gain.value > 0).length,
  };
})();
"""


def sound_checks(g):
    """On the start menu, just after the first tap: the music plays; the sound button
    silences it and brings it back."""
    p = g.p
    p.wait_for("probes.heardLoops() > 0", 15, what="the music after the first tap")
    check(p.eval("probes.running()"), "the audio context is not running after the first tap")
    g.tap("SoundBtn")
    g.wait(0.5)
    check(p.eval("probes.heardLoops()") == 0, "the music plays on with the sound off")
    g.tap("SoundBtn")
    g.wait(0.5)
    check(p.eval("probes.heardLoops()") > 0, "no music once the sound is on again")


def native_share(work, tag):
    """What the native run handed its share sheet: (message, link), from its log."""
    with open(os.path.join(work, "native-%s.err" % tag), encoding="utf-8") as f:
        lines = [l[len("share: "):] for l in f.read().splitlines() if l.startswith("share: ")]
    check(len(lines) == 1, "the native run shared %d times" % len(lines))
    message, link, _ = lines[0].rsplit(" | ", 2)
    return message, link


def share_checks(page, work, tag, web_share):
    """The result's share control, after the native run of the same taps."""
    message, link = native_share(work, tag)
    clipboard = message + "\n" + link  # as the desktop puts it on the clipboard
    if web_share:
        shared = page.eval("probes.shares")
        check(len(shared) == 1, "Web Share called %d times" % len(shared))
        s = shared[0]
        check((s["text"], s["url"]) == (message, link),
              "Web Share got %r and %r; the native build shares %r and %r" % (s["text"], s["url"], message, link))
        check(len(s["files"]) == 1 and s["files"][0]["name"] == "screenshotR.png" and
              s["files"][0]["type"] == "image/png" and s["files"][0]["head"][:4] == [0x89, 0x50, 0x4E, 0x47],
              "the result's screenshot is not shared as a PNG file: %r" % s["files"])
        check(not page.eval("probes.copies.length") and not page.eval("probes.seen.ScreenNotice"),
              "copied to the clipboard as well as shared")
    else:
        copies = page.eval("probes.copies")
        check(copies == [clipboard], "copied %r; the desktop copies %r" % (copies, clipboard))
        # The game's own notice, as the desktop shows it (its text is the desktop's, tested there).
        check(page.eval("probes.seen.ScreenNotice"), "no notice of the copy on the game's screen")


def analytics_of(page):
    """The analytics log the page keeps, one JSON object per line."""
    text = page.eval("localStorage.getItem(%s)" % json.dumps(ANALYTICS_KEY)) or ""
    return [json.loads(line) for line in text.splitlines()]


def check_start_visit(events, what):
    """One app start's visit: start, the start-up screen view, end; named as the desktop names it."""
    check([e.get("event") for e in events] == ["start", "view", "end"], "%s: not one visit: %r" % (what, events))
    start, view = events[0], events[1]
    check(re.fullmatch(r"タンブルリバーシ_And_\S+", start.get("app", "")) and
          start["app"].endswith("_" + start.get("version", "?")), "%s: app name %r" % (what, start))
    check(view.get("screen") == start["app"] + " | StartUp", "%s: screen view %r" % (what, view))
    check(all(re.fullmatch(r"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ", e.get("time", "")) for e in events),
          "%s: times %r" % (what, events))


def text_of(page_html):
    body = re.sub(r"(?is)<(script|style)[^>]*>.*?</\1>", " ", page_html)
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", " ", body))).strip()


def main():
    a = game_args(__doc__)
    session = Session(a, "tr-web-")
    server, browser, work = session.server, session.browser, session.work
    started = time.monotonic()
    page = None
    try:
        page = Page(browser)
        page.cmd("Page.addScriptToEvaluateOnNewDocument", {"source": PAGE_PROBES})
        # drawcheck: the page compares, now and then, the canvas its partial redraws left with
        # a whole redraw of the same frame.
        game_url = "%s/play/?seed=%d&language=ja&speed=%d&drawcheck" % (server.url, SEED, SPEED)

        # The privacy page, in the game's own iframe.
        page.navigate(game_url)
        g = Game(page, SPEED)
        g.booted()
        g.wait_active("PrivacyButton", 30)
        g.tap("PrivacyButton", record=False)
        src = page.wait_for("(() => { const f = document.querySelector('iframe.webview');"
                            " return f && !f.hidden && f.contentDocument && f.contentDocument.readyState === 'complete'"
                            " && f.contentDocument.body.innerText.trim() ? f.src : null })()", 20,
                            what="the privacy page in its iframe")
        shown = page.eval("document.querySelector('iframe.webview').contentDocument.body.innerText")
        with urllib.request.urlopen(src, timeout=10) as r:
            served = text_of(r.read().decode("utf-8"))
        squeeze = lambda t: re.sub(r"\s+", "", t)  # layout decides the spaces, not the page
        check(len(squeeze(shown)) > 100 and squeeze(shown) in squeeze(served),
              "the iframe shows other text than the page:\n%s\n%s" % (shown[:200], served[:200]))
        print("privacy page shown: %s (%d characters)" % (src, len(served)))

        # Whole games at strength 0 and 2; the page's storage against the native build's.
        for strength in (0, 2):
            # A fresh start: the game page goes first (it stores on its way out), then the
            # origin's storage is cleared from a page of the same origin without the game.
            blank = server.url + "/play/manifest.webmanifest"
            page.navigate(blank)
            page.wait_for("location.href === %s && document.readyState === 'complete'" % json.dumps(blank), 20,
                          what="the game page to go")
            page.eval("localStorage.clear()")
            page.navigate(game_url)
            g = Game(page, SPEED)
            g.booted()
            # Sound waits for the first tap: the first start is a fresh page that had none.
            first = strength == 0
            if first:
                g.wait_active("StartButton", 30)
                g.wait(1)
                check(page.eval("probes.contexts()") == 0 and page.eval("probes.started()") == 0,
                      "sound before the first tap")
            g.to_stage_select(strength, sound_checks if first else None)
            g.play_to_result()
            drawn = page.eval("Host.state.drawCheck")
            check(drawn["frames"] > 20 and drawn["differing"] == 0,
                  "strength %d: %d of %d frames drawn part by part differ from a whole redraw"
                  % (strength, drawn["differing"], drawn["frames"]))
            web_share = strength == 0  # the second game's browser has no Web Share
            if not web_share:
                page.eval("probes.noWebShare()")
            page.eval("probes.watchFor('ScreenNotice')")
            g.tap("ShareBtn")
            g.wait(1.5)
            web = g.stored()
            native, _ = native_run(a.game, server.url, g.taps, work, "lv%d" % strength)
            share_checks(page, work, "lv%d" % strength, web_share)
            w, n = progress_of(web), progress_of(native)
            differ = ["%s %s: page %r, native %r" % (kind, k, w[kind].get(k), n[kind].get(k))
                      for kind in w for k in sorted(set(w[kind]) | set(n[kind])) if w[kind].get(k) != n[kind].get(k)]
            check(not differ, "strength %d: the page and the native build stored different values (taps: %s):\n%s"
                  % (strength, " ".join(t for t, _ in g.taps), "\n".join(differ)))
            moves = sum(t.startswith("Box") for t, _ in g.taps)
            print("strength %d: %d moves, opened %s, same progress as native; %s" % (
                strength, moves, web["int"].get("recOpenCnt0"),
                "sound after the first tap, off and on; Web Share with the native text, link and screenshot"
                if first else "without Web Share the native text and link copied, with a notice"))

        # A reload keeps the progress and the analytics kept so far, and adds its own visit.
        before = g.stored()
        visits = analytics_of(page)
        check_start_visit(visits, "the game's start")
        page.reload()
        g = Game(page, SPEED)
        g.booted()
        g.wait_active("StartButton", 30)
        check(progress_of(g.stored()) == progress_of(before), "the reload lost progress")
        after = analytics_of(page)
        check(after[:len(visits)] == visits, "the reload lost the analytics kept before it")
        check_start_visit(after[len(visits):], "the reload")
        print("reload keeps the progress and the analytics (%d events)" % len(after))

        # A second tab does not start a second game on the same storage; it starts when the
        # first one is gone.
        second = Page(browser)
        second.navigate(game_url)
        second.wait_for("document.getElementById('other-tab') && !document.getElementById('other-tab').hidden", 20,
                        what="the second tab's notice")
        check(not second.eval("Host.state.booted"), "a second tab started the game too")
        browser.send("Target.closeTarget", {"targetId": second.target})
        print("a second tab waits for the first")

        # No network: the service worker's copy starts and the alert shows.
        page.wait_for("navigator.serviceWorker.controller !== null", 30, what="the service worker")
        page.wait_for("caches.keys().then(n => n.length === 1 && n[0].startsWith('tamble-reversi-') &&"
                      " caches.open(n[0]).then(c => c.keys()).then(k => k.length > 100))", 60,
                      what="the offline copy")

        # A 200 KB value in the address: more than a server takes in a request line (this one
        # answers 431), so the kept page starts, and the page leaves the value out.
        huge = game_url + "&unknown=" + "u" * 200_000
        page.navigate(huge, timeout=60)
        g = Game(page, SPEED)
        g.booted(30)
        g.wait_active("StartButton", 30)
        check(page.eval("location.search.length") > 200_000, "the page lost its address")
        print("an address with a 200 KB value: the kept page, the title")
        server.stop()
        page.reload()
        g = Game(page, SPEED)
        g.booted(30)
        g.wait_active("AlertNetwork", 30)
        print("offline start shows the no-network alert")
        print("browser tests took %.1f s" % (time.monotonic() - started))
        return 0
    except (Failure, CdpError) as e:
        print("FAILED: %s" % e)
        report_failure(page, work)
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
