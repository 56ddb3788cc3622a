#!/usr/bin/env python3
"""The page on phones and tablets, in headless Chromium through the DevTools protocol, the
page served by halvern-server on loopback:

  - a tablet (768 x 1024 CSS pixels at 2x) is covered edge to edge, at its device pixels; a
    20:9 phone with a notch and a home indicator, inside its safe-area insets;
  - on a slow phone network (400 kbit/s, 400 ms), no frame shows a screen whose pictures
    have not come: from the title through the start menu and the stage select to a game;
  - a resize, a turn to landscape and back during a game: after each the canvas is drawn at
    its CSS size times the pixel ratio, on its side with a hint to turn back, and the game
    goes on to its result by touch, in the same page;
  - Escape and the browser's Back inside the web page panel are the back key, for a page of
    the game's own server and for one of another origin: on Android the game quits and the
    page offers to start again; after a restart, Back is the back key again; on iOS the
    back key does nothing;
  - a game that quits lets the storage go at once: a second tab waiting for it starts;
  - the service worker keeps each build apart: with build N installed and N+1 served, the
    next start runs N from its cache and N+1 is kept beside it; the start after that (a new
    tab, no network) runs N+1, and N's cache is gone; a game started again after a quit
    runs the build kept meanwhile; with a server that takes the connection and never
    answers, the game starts from the cache within 5 s.

usage: phone_test.py --www DIR --server HALVERN_SERVER --game TAMBLE_REVERSI
Exits 77 (skipped) only when Chromium is not installed."""
import json
import os
import re
import shutil
import socket
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from devtools import SEED, CdpError, Failure, Game, Page, Server, Session, check, game_args  # noqa: E402

SPEED = 4


class Tab:
    """One page at a time: the game's storage belongs to one tab, so the one before closes."""

    def __init__(self, session):
        self.session = session
        self.page = None

    def open(self, query, width=360, height=640, scale=3):
        if self.page:
            self.session.browser.send("Target.closeTarget", {"targetId": self.page.target})
        self.page = Page(self.session.browser, width, height, scale)
        self.page.navigate("%s/play/?nosw&seed=%d&speed=%d&%s" % (self.session.server.url, SEED, SPEED, query))
        g = Game(self.page, SPEED)
        g.booted()
        return self.page, g


def rect_of(p, selector):
    return json.loads(p.eval("JSON.stringify(document.querySelector(%s).getBoundingClientRect())" % json.dumps(selector)))


def canvas_at_device_pixels(p, what):
    """The canvas is drawn at its CSS size times the pixel ratio: no stretch."""
    c = json.loads(p.eval("(() => { const c = document.getElementById('game'), r = c.getBoundingClientRect();"
                          " return JSON.stringify({w: c.width, h: c.height, cw: r.width, ch: r.height,"
                          " dpr: devicePixelRatio}) })()"))
    check(abs(c["cw"] * c["dpr"] - c["w"]) <= 1 and abs(c["ch"] * c["dpr"] - c["h"]) <= 1,
          "%s: a canvas of %dx%d shown at %.2fx%.2f CSS pixels at %gx" % (what, c["w"], c["h"], c["cw"], c["ch"], c["dpr"]))
    return c


def tablet(tab):
    p, g = tab.open("language=fr", 768, 1024, 2)
    g.wait_active("StartButton", 30)
    c = canvas_at_device_pixels(p, "tablet")
    r = rect_of(p, "#game")
    check((c["w"], c["h"]) == (1536, 2048), "the tablet's game is %dx%d, not 1536x2048" % (c["w"], c["h"]))
    check(abs(r["left"]) < 0.5 and abs(r["top"]) < 0.5 and abs(r["right"] - 768) < 0.5 and abs(r["bottom"] - 1024) < 0.5,
          "the tablet is not covered edge to edge: %r" % r)
    check(p.eval("document.getElementById('turn').hidden"), "an upright tablet shows the hint to turn it")
    print("tablet: 1536x2048 edge to edge")

    p, g = tab.open("language=fr", 412, 915, 2.625)
    insets = {"top": 32, "bottom": 24, "left": 0, "right": 0}
    p.cmd("Emulation.setSafeAreaInsetsOverride", {"insets": insets})
    g.wait_active("StartButton", 30)
    p.wait_for("Math.abs(document.getElementById('game').getBoundingClientRect().top - 32) < 0.5", 10,
               what="the game below the notch")
    c = canvas_at_device_pixels(p, "20:9 phone")
    r = rect_of(p, "#game")
    check(abs(r["bottom"] - (915 - 24)) < 0.5 and abs(r["left"]) < 0.5 and abs(r["right"] - 412) < 0.5,
          "the 20:9 phone's game is not inside its insets: %r" % r)
    check(c["h"] == round((915 - 32 - 24) * 2.625), "the 20:9 phone's game is %dx%d" % (c["w"], c["h"]))
    print("20:9 phone: %dx%d inside its safe-area insets" % (c["w"], c["h"]))


def metrics(p, width, height, scale, landscape=False):
    p.cmd("Emulation.setDeviceMetricsOverride",
          {"width": width, "height": height, "deviceScaleFactor": scale, "mobile": True,
           "screenOrientation": {"type": "landscapePrimary" if landscape else "portraitPrimary",
                                 "angle": 90 if landscape else 0}})


def one_move(p, g):
    """The player's move on the first cell that takes one, and the turn that follows."""
    p.wait_for("[...Array(64).keys()].some(n => Host.tappable('Box' + n))", 60, what="the player's turn")
    cell = p.eval("[...Array(64).keys()].find(n => Host.tappable('Box' + n))")
    g.tap("Box%d" % cell)
    g.wait(1)
    check(not p.eval("Host.tappable('Box%d')" % cell), "the move on Box%d was not taken" % cell)


def resize_during_game(tab):
    p, g = tab.open("language=fr&platform=android")
    g.to_stage_select(0)
    g.tap("Stage0")
    g.wait(2)
    one_move(p, g)
    loads = p.eval("performance.getEntriesByType('navigation').length + ':' + Host.state.booted")
    for what, (w, h, scale, landscape) in (("a resize (412x915 at 2.625x)", (412, 915, 2.625, False)),
                                           ("a turn to landscape", (915, 412, 2.625, True)),
                                           ("a turn back", (412, 915, 2.625, False))):
        metrics(p, w, h, scale, landscape)
        # Upright the game is the whole page; on its side, the page's full height.
        want = round(w * scale) if not landscape else None
        p.wait_for("Math.abs(document.getElementById('game').height - %d) <= 1" % round(h * scale), 10,
                   what="the game at its new size after " + what)
        g.wait(0.5)
        c = canvas_at_device_pixels(p, what)
        if want:
            check(abs(c["w"] - want) <= 1, "%s: the game is %d pixels wide, not %d" % (what, c["w"], want))
        check(p.eval("document.getElementById('turn').hidden") != landscape,
              "%s: the hint to turn back %s" % (what, "is missing" if landscape else "shows"))
        check(p.eval("Host.active('GameScene')"), "the game is gone after " + what)
        one_move(p, g)
        print("%s: canvas %dx%d at %.2fx%.2f CSS pixels, the game goes on" % (what, c["w"], c["h"], c["cw"], c["ch"]))
    g.play_to_result()
    check(p.eval("performance.getEntriesByType('navigation').length + ':' + Host.state.booted") == loads,
          "the page started again during the game")
    print("resized and turned during a game: it went on to its result in the same page")


def open_panel(p, g):
    g.wait_active("PrivacyButton", 30)
    g.tap("PrivacyButton", record=False)
    p.wait_for("(() => { const f = document.querySelector('iframe.webview');"
               " return f && !f.hidden && f.getBoundingClientRect().top < innerHeight * 0.3 })()", 20,
               what="the web page panel")
    g.wait(1)
    r = rect_of(p, "iframe.webview")
    # A touch on the page in the panel: from here on, keys go to it.
    p.touch([(r["left"] + r["width"] / 2, r["top"] + r["height"] / 2)])
    g.wait(0.3)
    check(p.eval("document.activeElement.tagName") == "IFRAME" or p.eval("document.activeElement === document.body"),
          "the focus is nowhere after a touch in the panel")


def escape(p):
    for kind in ("keyDown", "keyUp"):
        p.cmd("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape", "windowsVirtualKeyCode": 27})


def back(p):
    """The browser's Back: to the history entry before this one."""
    h = p.cmd("Page.getNavigationHistory")
    check(h["currentIndex"] > 0, "no history entry to go back to")
    p.cmd("Page.navigateToHistoryEntry", {"entryId": h["entries"][h["currentIndex"] - 1]["id"]})


def quits_to_restart(p, what):
    p.wait_for("document.getElementById('restart') && !document.getElementById('restart').hidden", 10,
               what="the restart page after " + what)
    check(p.eval("location.pathname") == "/play/", "%s left the game's page for %s" % (what, p.eval("location.href")))


def restart(p):
    r = rect_of(p, "#restart-button")
    p.eval("document.__trLeaving = true")
    p.touch([(r["left"] + r["width"] / 2, r["top"] + r["height"] / 2)])
    p.wait_for("!document.__trLeaving", 20, what="the page started again")
    g = Game(p, SPEED)
    g.booted()
    return g


def panel_back(tab, server_url):
    other = server_url.replace("127.0.0.1", "localhost")
    for where, query in (("the game's server", ""), ("another origin", "&site=" + other)):
        p, g = tab.open("language=fr&platform=android" + query)
        open_panel(p, g)
        escape(p)
        quits_to_restart(p, "Escape in the panel (%s)" % where)
        g = restart(p)
        open_panel(p, g)
        back(p)
        quits_to_restart(p, "Back in the panel (%s), after a restart" % where)
        print("panel of %s: Escape and Back are the back key, before and after a restart" % where)
    g = restart(p)
    g.wait_active("StartButton", 30)
    back(p)
    quits_to_restart(p, "a second Back after a restart")

    p, g = tab.open("language=fr&platform=ios")
    open_panel(p, g)
    escape(p)
    for _ in range(2):
        back(p)
        g.wait(1)
    check(not p.eval("Host.state.ended") and p.eval("location.pathname") == "/play/",
          "on iOS the back key ended the game or left the page")
    print("on iOS, Escape and Back in the panel do nothing")


def shown(p, g, name, timeout):
    """The screen with `name` is there and drawn with all its pictures."""
    g.wait_active(name, timeout)
    p.wait_for("Host.state.pendingImages === 0", timeout, what="the pictures of the screen with " + name)
    g.wait(0.5)


def slow_network(tab):
    p = Page(tab.session.browser)
    if tab.page:
        tab.session.browser.send("Target.closeTarget", {"targetId": tab.page.target})
    tab.page = p
    p.cmd("Network.enable")
    p.cmd("Network.clearBrowserCache")
    p.cmd("Network.setCacheDisabled", {"cacheDisabled": True})
    # The web font (1.8 MB, 40 s at this speed) is no picture: kept out, for a shorter test.
    p.cmd("Network.setBlockedURLs", {"urls": ["*/fonts/*"]})
    p.cmd("Network.emulateNetworkConditions", {"offline": False, "latency": 400,
                                               "downloadThroughput": 400 * 1000 / 8, "uploadThroughput": 400 * 1000 / 8})
    started = time.monotonic()
    p.navigate("%s/play/?nosw&seed=%d&speed=%d&language=fr" % (tab.session.server.url, SEED, SPEED), timeout=60)
    g = Game(p, SPEED)
    g.booted(120)
    steps = []
    for tap, name in ((None, "StartButton"), ("StartButton", "StartBtn"), ("StartBtn", "Stage0"), ("Stage0", "Box0")):
        if tap:
            g.tap(tap, record=False)
        t = time.monotonic()
        shown(p, g, name, 180)
        steps.append("%s %.1f s" % (name, time.monotonic() - t))
    missing = p.eval("Host.state.missingPictureFrames")
    check(missing == 0, "%d frames were drawn with pictures that had not come" % missing)
    p.cmd("Network.emulateNetworkConditions", {"offline": False, "latency": 0, "downloadThroughput": -1,
                                               "uploadThroughput": -1})
    print("slow network: every screen drawn only with its pictures (%s; %.0f s in all)"
          % (", ".join(steps), time.monotonic() - started))


def quit_frees_storage(tab):
    first, g = tab.open("language=fr&platform=android")
    g.wait_active("StartButton", 30)
    second = Page(tab.session.browser)
    try:
        second.navigate(first.eval("location.href"))
        second.wait_for("!document.getElementById('other-tab').hidden", 20, what="the second tab's notice")
        first.cmd("Page.bringToFront")  # keys go to the tab in front
        escape(first)
        quits_to_restart(first, "Escape")
        t = time.monotonic()
        Game(second, SPEED).booted(10)
        print("a game that quits lets the storage go: the waiting tab started %.1f s after" % (time.monotonic() - t))
    finally:
        tab.session.browser.send("Target.closeTarget", {"targetId": second.target})


def build_copy(www, work, name):
    """A copy of the build that says which build its host is of, with an id of its own
    (as a build of other files has), in the page and the service worker."""
    dst = os.path.join(work, name)
    shutil.copytree(www, dst)
    with open(os.path.join(dst, "sw.js"), encoding="utf-8") as f:
        worker = f.read()
    old = re.search(r'const BUILD = "([^"]+)";', worker).group(1)
    new = (old + name)[-16:]
    for rel, extra in (("sw.js", ""), ("index.html", ""), ("host/state.js", '\nglobalThis.hostOfBuild = "%s";\n' % new)):
        path = os.path.join(dst, rel)
        with open(path, encoding="utf-8") as f:
            text = f.read().replace(old, new) + extra
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
    return dst, new


class Stalled:
    """A server that takes every connection and never answers."""

    def __init__(self, port):
        self.sock = socket.socket()
        self.sock.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.sock.bind(("127.0.0.1", port))
        self.sock.listen(64)
        self.held = []
        threading.Thread(target=self._take, daemon=True).start()

    def _take(self):
        while True:
            try:
                self.held.append(self.sock.accept()[0])
            except OSError:
                return

    def stop(self):
        self.sock.close()
        for c in self.held:
            c.close()


def start(p, url, what, timeout=30):
    t = time.monotonic()
    p.navigate(url, timeout)
    Game(p, SPEED).booted(timeout)
    ran = p.eval("JSON.stringify([Host.build, globalThis.hostOfBuild])")
    page, host = json.loads(ran)
    check(page == host, "%s: the page of build %s ran the host of %s" % (what, page, host))
    return page, time.monotonic() - t


def serve(s, a, www, port):
    s.server.stop()
    s.server = Server(a.server, www, s.work, port)


def new_tab(tab):
    """A new tab once the one before is gone (the game opened again, not beside itself)."""
    if tab.page:
        gone = tab.page.target
        tab.session.browser.send("Target.closeTarget", {"targetId": gone})
        deadline = time.monotonic() + 10
        while any(t["targetId"] == gone for t in tab.session.browser.send("Target.getTargets")["targetInfos"]):
            check(time.monotonic() < deadline, "the tab before did not close")
            time.sleep(0.05)
    tab.page = Page(tab.session.browser)
    return tab.page


def caches_are(p, builds, what):
    want = sorted("tamble-reversi-" + b for b in builds)
    expected = json.dumps(json.dumps(want, separators=(",", ":")))  # as JSON.stringify writes it
    try:
        p.wait_for("caches.keys().then(k => JSON.stringify(k.sort()) === %s)" % expected, 90, what=what)
    except CdpError:
        raise Failure("%s: the caches are %r" % (what, p.eval("caches.keys()")))


def service_worker(tab, a):
    s = tab.session
    builds = {name: build_copy(a.www, s.work, name) for name in ("n", "n1", "n2")}
    (n_dir, n), (n1_dir, n1), (n2_dir, n2) = builds["n"], builds["n1"], builds["n2"]
    port = int(s.server.url.rsplit(":", 1)[1])
    serve(s, a, n_dir, port)
    url = "%s/play/?seed=%d&speed=%d&language=fr&platform=android" % (s.server.url, SEED, SPEED)
    waiting = "navigator.serviceWorker.getRegistration().then(r => !!r && r.waiting !== null && r.waiting.state === 'installed')"

    p = new_tab(tab)
    check(start(p, url, "build N")[0] == n, "the page is not build N")
    p.wait_for("navigator.serviceWorker.controller !== null", 30, what="the service worker")
    caches_are(p, [n], "build N kept, alone")

    # Build N+1 served: this start is still N, from its cache; N+1 is fetched beside it.
    serve(s, a, n1_dir, port)
    check(start(p, url, "N+1 served")[0] == n, "with N installed and N+1 served, the next start is not N")
    p.wait_for(waiting, 90, what="build N+1 installed beside N")
    caches_are(p, [n, n1], "the two builds kept")
    print("service worker: N installed and N+1 served: the start runs N, N+1 kept beside it")

    # No network: the start after that (a new tab: the game opened again) runs N+1, whatever
    # the address's query, and N is gone.
    s.server.stop()
    p = new_tab(tab)
    check(start(p, url + "&another=query", "offline")[0] == n1, "the start after N+1 came is not N+1")
    Game(p, SPEED).wait_active("AlertNetwork", 30)
    caches_are(p, [n1], "N's cache deleted")
    print("service worker: the start after runs N+1 with no network, N's cache deleted")

    # Build N+2 kept while N+1 runs; the game quits and is started again: N+2.
    serve(s, a, n2_dir, port)
    check(start(p, url, "N+2 served")[0] == n1, "with N+1 installed and N+2 served, the start is not N+1")
    p.wait_for(waiting, 90, what="build N+2 installed beside N+1")
    g = Game(p, SPEED)
    g.wait_active("StartButton", 30)
    escape(p)
    quits_to_restart(p, "Escape")
    g = restart(p)
    ran = json.loads(p.eval("JSON.stringify([Host.build, globalThis.hostOfBuild])"))
    check(ran == [n2, n2], "started again after a quit, the game runs %r, not N+2" % ran)
    caches_are(p, [n2], "N+1's cache deleted")
    print("service worker: started again after a quit, the game runs the build kept meanwhile")

    # A network that takes the connection and never answers.
    s.server.stop()
    stalled = Stalled(port)
    try:
        build, took = start(p, url, "stalled network", 15)
        check(build == n2, "the stalled start ran build %s" % build)
        check(took < 5, "with a stalled network the game took %.1f s to start" % took)
        print("service worker: with a server that never answers, the game started in %.1f s" % took)
    finally:
        stalled.stop()


def main():
    a = game_args(__doc__)
    session = Session(a, "tr-phone-")
    tab = Tab(session)
    started = time.monotonic()
    try:
        slow_network(tab)
        tablet(tab)
        resize_during_game(tab)
        panel_back(tab, session.server.url)
        quit_frees_storage(tab)
        service_worker(tab, a)
        print("phone tests took %.1f s" % (time.monotonic() - started))
        return 0
    except (Failure, CdpError) as e:
        print("FAILED: %s" % e)
        try:
            tab.page.screenshot(os.path.join(session.work, "failure.png"))
            print("page log:\n" + "\n".join(tab.page.eval("Host.state.lines.slice(-30)") or []))
            print("screenshot: " + os.path.join(session.work, "failure.png"))
        except Exception:
            pass
        return 1
    finally:
        session.close()


if __name__ == "__main__":
    sys.exit(main())
