#!/usr/bin/env python3
"""Runs a script-mode script (wait, tap, key back, shot) against the browser build in
headless Chromium as a 1080 x 1920 phone: taps with no wait between them go into the game's
input queue together, so they land in one frame as in the native script mode. `shot FILE`
saves what the phone's screen shows (the canvas and any web page over it).

With --hold-checks the start-up checks' requests wait until the first shot, so that it
shows the title while they run (on loopback they would be answered before the page's
pictures and font are in).

usage: web_screenshots.py --url PAGE_URL --script FILE [--prefs PREFS_JSON] [--hold-checks]"""
import argparse
import base64
import json
import os
import sys
import tempfile
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import devtools  # noqa: E402


def parse(text):
    cmds = []
    for no, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if line:
            cmds.append((no, line.split()))
    return cmds


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--url", required=True)
    ap.add_argument("--script", required=True)
    ap.add_argument("--prefs", help="a prefs.json the page starts with")
    ap.add_argument("--speed", type=float, default=1)
    ap.add_argument("--hold-checks", action="store_true")
    a = ap.parse_args()
    if not devtools.find_chromium():
        print("chromium is not installed", file=sys.stderr)
        return 77
    with open(a.script) as f:
        cmds = parse(f.read())
    profile = tempfile.mkdtemp(prefix="tr-web-shots-")
    b = devtools.Browser(profile)
    try:
        p = devtools.Page(b)
        origin = "{0.scheme}://{0.netloc}".format(urllib.parse.urlparse(a.url))
        # The share copies to the (headless browser's own) clipboard and the game says so, as
        # the desktop pictures show; unpermitted, the copy fails and no notice shows.
        b.send("Browser.grantPermissions", {"origin": origin,
                                            "permissions": ["clipboardReadWrite", "clipboardSanitizedWrite"]})
        if a.prefs:
            with open(a.prefs) as f:
                prefs = f.read()
            p.navigate(origin + "/play/manifest.webmanifest")
            p.eval("localStorage.setItem('tamble-reversi:/data/prefs.json', %s)" % json.dumps(prefs))
        held = a.hold_checks
        if held:
            p.cmd("Fetch.enable", {"patterns": [{"urlPattern": "*/appli/*", "requestStage": "Request"}]})

        def release_checks():
            # Every request paused so far goes on; the domain off, none is paused again.
            p.cmd("Fetch.disable")
            while not b.events.empty():
                ev = b.events.get_nowait()
                if ev.get("method") == "Fetch.requestPaused" and ev.get("sessionId") == p.session:
                    try:
                        p.cmd("Fetch.continueRequest", {"requestId": ev["params"]["requestId"]})
                    except devtools.CdpError:
                        pass  # let go by the domain's end already

        sep = "&" if "?" in a.url else "?"
        p.navigate(a.url + sep + "nosw&speed=%g" % a.speed)
        p.wait_for("typeof Host !== 'undefined' && Host.state.booted", 30, what="the game to start")

        def game_time():
            return p.eval("Host.time()")

        burst = []

        def flush():
            if burst:
                t = game_time()
                p.eval("Host.tapAt(%s)" % json.dumps(burst))
                burst.clear()
                # The burst's frame, before anything else happens.
                p.wait_for("Host.time() > %f" % t, 10, interval=0.01)

        for no, words in cmds:
            op = words[0]
            if op == "tap" and len(words) == 2:
                pt = p.eval("JSON.stringify(Host.pointOf(%s))" % json.dumps(words[1]))
                if not pt or pt == "null":
                    print("script: line %d: tap %s: no active object" % (no, words[1]), file=sys.stderr)
                    continue
                pt = json.loads(pt)
                burst.append((pt["x"], pt["y"]))
                continue
            if op == "tap" and len(words) == 3:
                burst.append((float(words[1]), float(words[2])))
                continue
            flush()
            if op == "wait":
                end = game_time() + float(words[1])
                p.wait_for("Host.time() >= %f" % end, float(words[1]) / a.speed + 20, interval=0.02)
            elif op == "key" and words[1:] == ["back"]:
                for kind in ("keyDown", "keyUp"):
                    p.cmd("Input.dispatchKeyEvent", {"type": kind, "key": "Escape", "code": "Escape",
                                                     "windowsVirtualKeyCode": 27})
            elif op == "shot":
                # Pictures still on their way would be missing from the shot.
                p.wait_for("Host.imagesReady()", 20, what="the pictures")
                p.eval("new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
                data = p.cmd("Page.captureScreenshot", {"format": "png"})["data"]
                os.makedirs(os.path.dirname(os.path.abspath(words[1])), exist_ok=True)
                with open(words[1], "wb") as f:
                    f.write(base64.b64decode(data))
                if held:
                    release_checks()
                    held = False
            elif op == "quit":
                break
        flush()
        if held:
            release_checks()
        return 0
    finally:
        b.close()


if __name__ == "__main__":
    sys.exit(main())
