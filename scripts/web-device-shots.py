#!/usr/bin/env python3
"""The browser build's page on three devices, from headless Chromium, into
docs/screenshots/web/: a tablet (768 x 1024 CSS pixels at 2x, covered edge to edge), a 20:9
phone with a notch and a home indicator (412 x 915 at 2.625x, safe-area insets 32 px at the
top and 24 at the bottom), and that phone turned on its side (the upright game as large as
it fits, the hint to turn it back in the margin). Each shows the start menu and a game three
moves in; the pictures are the whole page as the device shows it, at its device pixels.

usage: scripts/web-device-shots.py BUILD WEB_BUILD [OUT]   (OUT: docs/screenshots/web)"""
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
from devtools import SEED, Game, Page, Server, Browser  # noqa: E402

SPEED = 8
# name, CSS width and height, pixel ratio, safe-area insets (top, right, bottom, left)
DEVICES = [
    ("tablet", 768, 1024, 2, (0, 0, 0, 0)),
    ("phone_20x9_insets", 412, 915, 2.625, (32, 0, 24, 0)),
    ("phone_20x9_landscape", 915, 412, 2.625, (0, 0, 24, 32)),
]


def main():
    if len(sys.argv) < 3:
        raise SystemExit(__doc__)
    build, web = sys.argv[1], sys.argv[2]
    out = sys.argv[3] if len(sys.argv) > 3 else os.path.join(HERE, "..", "docs", "screenshots", "web")
    os.makedirs(out, exist_ok=True)
    work = tempfile.mkdtemp(prefix="tr-web-shots-")
    server = Server(os.path.join(build, "halvern-server"), os.path.join(web, "www"), work)
    browser = Browser(os.path.join(work, "profile"))
    written = []
    try:
        for name, w, h, dpr, (top, right, bottom, left) in DEVICES:
            page = Page(browser, w, h, dpr)
            page.cmd("Emulation.setSafeAreaInsetsOverride",
                     {"insets": {"top": top, "right": right, "bottom": bottom, "left": left}})
            page.navigate("%s/play/?nosw&seed=%d&speed=%d&language=ja" % (server.url, SEED, SPEED))
            g = Game(page, SPEED)
            g.booted()
            g.wait_active("StartButton", 30)
            g.wait(1)
            g.tap("StartButton")
            g.wait(3.5)
            page.wait_for("Host.imagesReady()", 30, what="the pictures")
            page.screenshot(os.path.join(out, name + "_start_menu.png"))
            written.append(os.path.join(out, name + "_start_menu.png"))
            g.tap("StartBtn")
            g.wait(1)
            g.tap("Stage0")
            g.wait(2)
            for _ in range(3):
                page.wait_for("[...Array(64).keys()].some(n => Host.tappable('Box' + n))", 60, interval=0.05)
                g.tap("Box%d" % page.eval("[...Array(64).keys()].find(n => Host.tappable('Box' + n))"))
                g.wait(1)
            page.wait_for("[...Array(64).keys()].some(n => Host.tappable('Box' + n))", 60, interval=0.05)
            g.wait(0.5)
            page.wait_for("Host.imagesReady()", 30, what="the pictures")
            page.screenshot(os.path.join(out, name + "_game.png"))
            written.append(os.path.join(out, name + "_game.png"))
            print("%s: %dx%d CSS pixels at %gx: %s" % (name, w, h, dpr, page.eval(
                "(() => { const c = document.getElementById('game'); return c.width + 'x' + c.height; })()")))
            # Every device starts afresh, and one tab at a time owns the game's storage.
            page.navigate("about:blank")
            page.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            browser.send("Target.closeTarget", {"targetId": page.target})
    finally:
        browser.close()
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    # As the other screenshots are kept: quantised, a quarter of the size, no visible loss.
    if shutil.which("pngquant"):
        subprocess.run(["pngquant", "--quality=70-95", "--speed=3", "--strip", "--force", "--ext", ".png"] + written,
                       check=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
