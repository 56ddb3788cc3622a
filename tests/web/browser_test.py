#!/usr/bin/env python3
"""The browser build in headless Chromium, driven through the DevTools protocol, as a phone
(touch, 1080 x 1920 device pixels), the page served by halvern-server on loopback:

  - the privacy control shows the privacy page's real text in the game's iframe;
  - taps through the title, start menu, settings and stage select and a whole game to its
    result, at strength 0 and at strength 2; the progress the page stores equals what the
    native headless build stores for the same seed and the same taps;
  - a reload keeps the progress;
  - a second tab does not run the game on the same storage;
  - with the server stopped, a reload starts from the service worker's copy and shows the
    no-network alert.

usage: browser_test.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI [--shots DIR]
Exits 77 (skipped) only when Chromium is not installed."""
import argparse
import html
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import cdp  # noqa: E402

SPEED = 8          # the page's game clock runs this much faster than real time
SEED = 7
PREFS_KEY = "tamble-reversi:/data/prefs.json"


class Failure(Exception):
    pass


def check(cond, message):
    if not cond:
        raise Failure(message)


class Server:
    def __init__(self, exe, www, work):
        self.out = open(os.path.join(work, "server.out"), "w+")
        self.proc = subprocess.Popen([exe, "serve", "--host", "127.0.0.1", "--port", "0", "--db",
                                      os.path.join(work, "server.db"), "--web-root", www],
                                     stdout=self.out, stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while True:
            self.out.seek(0)
            m = re.search(r"^listening on (\S+)", self.out.read(), re.M)
            if m:
                self.url = "http://" + m.group(1)
                return
            check(self.proc.poll() is None, "halvern-server did not start")
            check(time.monotonic() < deadline, "halvern-server did not say where it listens")
            time.sleep(0.05)

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Game:
    """The game in the page, seen through the host's test hooks."""

    def __init__(self, page):
        self.p = page
        self.taps = []  # what was tapped, in order, for the native run

    def booted(self, timeout=30):
        self.p.wait_for("typeof Host !== 'undefined' && Host.state.booted", timeout, what="the game to start")

    def active(self, name):
        return self.p.eval("Host.active(%s)" % json.dumps(name))

    def wait_active(self, name, timeout=20):
        self.p.wait_for("Host.active(%s)" % json.dumps(name), timeout, what=name)

    def now(self):
        return self.p.eval("Host.time()")

    def wait(self, seconds):
        """Game seconds, as the script mode's `wait`."""
        end = self.now() + seconds
        self.p.wait_for("Host.time() >= %f" % end, seconds / SPEED + 10, interval=0.02, what="game time")

    def tap(self, name, record=True):
        pt = self.p.eval("JSON.stringify(Host.pointOf(%s))" % json.dumps(name))
        check(pt and pt != "null", "nothing to tap: " + name)
        pt = json.loads(pt)
        self.p.touch([(pt["cssX"], pt["cssY"])])
        if record:
            self.taps.append((name, self.now()))

    def stored(self):
        text = self.p.eval("localStorage.getItem(%s)" % json.dumps(PREFS_KEY))
        check(text, "the page stored no preferences")
        return json.loads(text)

    def to_stage_select(self, strength):
        self.wait_active("StartButton", 30)
        self.wait(0.5)
        self.tap("StartButton")
        self.wait(3)
        self.tap("SettingBtn")
        self.wait(0.5)
        self.tap("LvBtn%d" % strength)
        self.wait(0.3)
        # Every finished game opens squares, won or not, so both builds have progress to compare.
        self.tap("SetBtn0_0")
        self.wait(0.3)
        self.tap("BackBtn")
        self.wait(0.5)
        self.tap("StartBtn")
        self.wait(1)
        self.wait_active("SelectScene")

    def play_to_result(self):
        """The first cell the player may take, each turn, until the result screen."""
        self.tap("Stage0")
        self.wait(2)
        for _ in range(64):
            self.p.wait_for("Host.active('ResultScene') || [...Array(64).keys()].some(n => Host.tappable('Box' + n))",
                            60, interval=0.02, what="the player's turn or the result")
            if self.active("ResultScene"):
                break
            cell = self.p.eval("[...Array(64).keys()].find(n => Host.tappable('Box' + n))")
            self.tap("Box%d" % cell)
            # The move is taken; the cells take no taps until the player's next turn.
            self.wait(1)
        self.wait_active("ResultScene", 60)
        self.wait(1)


def native_run(game_exe, service_url, taps, work, tag):
    """The native headless build given the same seed and the same taps: its stored
    preferences and the CPU seconds the run took."""
    data = os.path.join(work, "native-" + tag)
    os.makedirs(data, exist_ok=True)
    # Each tap lands no earlier in the game than it did in the page (later is as good: the
    # screens wait for the player).
    lines = ["wait %.3f" % (taps[0][1] + 1)]
    for i, (name, at) in enumerate(taps):
        lines.append("tap " + name)
        if i + 1 < len(taps):
            lines.append("wait %.3f" % (taps[i + 1][1] - at + 0.5))
    lines.append("wait 10")
    script = os.path.join(work, "native-%s.txt" % tag)
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    proc = subprocess.Popen([game_exe, "--headless", "--seed", str(SEED), "--language", "ja", "--platform", "android",
                             "--data-dir", data, "--cache-dir", os.path.join(data, "cache"), "--service-url",
                             service_url, "--site-url", service_url, "--screen", "1080x1920", "--script", script],
                            stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, "native-%s.err" % tag), "w"))
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    check(proc.returncode == 0, "native run failed, see native-%s.err" % tag)
    with open(os.path.join(data, "prefs.json")) as f:
        return json.load(f), usage.ru_utime + usage.ru_stime


def progress_of(prefs):
    """What a game decides: the records and counters (the settings are compared too)."""
    return {kind: dict(sorted(prefs.get(kind, {}).items())) for kind in ("int", "float", "string")}


def text_of(page_html):
    body = re.sub(r"(?is)<(script|style)[^>]*>.*?</\1>", " ", page_html)
    return re.sub(r"\s+", " ", html.unescape(re.sub(r"<[^>]+>", " ", body))).strip()


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--game", required=True)
    a = ap.parse_args()
    if not cdp.find_chromium():
        print("chromium is not installed: skipped")
        return 77
    check(os.path.exists(os.path.join(a.www, "tamble-reversi.wasm")), "no browser build in " + a.www)

    work = tempfile.mkdtemp(prefix="tr-web-")
    server = Server(a.server, a.www, work)
    browser = cdp.Browser(os.path.join(work, "profile"))
    started = time.monotonic()
    try:
        page = cdp.Page(browser)
        game_url = "%s/play/?seed=%d&language=ja&speed=%d" % (server.url, SEED, SPEED)

        # The privacy page, in the game's own iframe.
        page.navigate(game_url)
        g = Game(page)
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
            g = Game(page)
            g.booted()
            g.to_stage_select(strength)
            g.play_to_result()
            web = g.stored()
            native, _ = native_run(a.game, server.url, g.taps, work, "lv%d" % strength)
            w, n = progress_of(web), progress_of(native)
            differ = ["%s %s: page %r, native %r" % (kind, k, w[kind].get(k), n[kind].get(k))
                      for kind in w for k in sorted(set(w[kind]) | set(n[kind])) if w[kind].get(k) != n[kind].get(k)]
            check(not differ, "strength %d: the page and the native build stored different values (taps: %s):\n%s"
                  % (strength, " ".join(t for t, _ in g.taps), "\n".join(differ)))
            moves = sum(t.startswith("Box") for t, _ in g.taps)
            print("strength %d: %d moves, opened %s, same progress as native" % (
                strength, moves, web["int"].get("recOpenCnt0")))

        # A reload keeps the progress.
        before = g.stored()
        page.cmd("Page.reload")
        g = Game(page)
        g.booted()
        g.wait_active("StartButton", 30)
        check(progress_of(g.stored()) == progress_of(before), "the reload lost progress")
        print("reload keeps the progress")

        # A second tab does not start a second game on the same storage; it starts when the
        # first one is gone.
        second = cdp.Page(browser)
        second.navigate(game_url)
        second.wait_for("document.getElementById('other-tab') && !document.getElementById('other-tab').hidden", 20,
                        what="the second tab's notice")
        check(not second.eval("Host.state.booted"), "a second tab started the game too")
        browser.send("Target.closeTarget", {"targetId": second.target})
        print("a second tab waits for the first")

        # No network: the service worker's copy starts and the alert shows.
        page.wait_for("navigator.serviceWorker.controller !== null", 30, what="the service worker")
        page.wait_for("caches.open('tamble-reversi').then(c => c.keys()).then(k => k.length > 100)", 60,
                      what="the offline copy")
        server.stop()
        page.cmd("Page.reload")
        g = Game(page)
        g.booted(30)
        g.wait_active("AlertNetwork", 30)
        print("offline start shows the no-network alert")
        print("browser tests took %.1f s" % (time.monotonic() - started))
        return 0
    except (Failure, cdp.CdpError) as e:
        print("FAILED: %s" % e)
        try:
            page.screenshot(os.path.join(work, "failure.png"))
            print("page log:\n" + "\n".join(page.eval("Host.state.lines.slice(-30)") or []))
            print("screenshot: " + os.path.join(work, "failure.png"))
        except Exception:
            pass
        return 1
    finally:
        browser.close()
        server.stop()
        if os.environ.get("TR_KEEP_WORK") is None:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
