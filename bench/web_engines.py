#!/usr/bin/env python3
"""The first screen in each of the three browser engines phones run: bytes over the wire and
time from the start of the page's load until the title's start control shows, medians of
cold loads (nothing cached, no service worker: `?nosw`), the page served by halvern-server on
loopback. Chromium over the DevTools protocol, Firefox ESR over WebDriver BiDi, WebKitGTK's
MiniBrowser over WebDriver on a private Xvfb (the drivers of tests/web/).

Bytes are the page's own account (Resource Timing's transferSize of the page and of every
file fetched until then; an engine that gives no transferSize for a file is counted at its
body's size and said so), time is performance.now() when the start control is first seen
(looked for every 2 ms in the page). The start-up checks' four requests are included.

usage: web_engines.py --www DIR --server HALVERN_SERVER [--engines chromium,firefox,webkit] [--loads 5]"""
import argparse
import os
import shutil
import statistics
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import devtools  # noqa: E402
from devtools import Server  # noqa: E402

START_CONTROL = ("new Promise(r => { const f = () => (typeof Host !== 'undefined' && Host.state.booted && "
                 "Host.active('StartButton')) ? r(performance.now()) : setTimeout(f, 2); f(); })")
# Bytes until now: (over the wire, files without a transferSize, their body bytes).
WIRE = ("(() => { const es = performance.getEntriesByType('navigation').concat(performance.getEntriesByType('resource'));"
        " let wire = 0, unknown = 0, body = 0;"
        " for (const e of es) { if (e.transferSize > 0) wire += e.transferSize;"
        " else { unknown++; body += e.encodedBodySize || e.decodedBodySize || 0; } }"
        " return [wire, unknown, body, es.length]; })()")


def chromium_loads(server, work, loads):
    b = devtools.Browser(os.path.join(work, "chromium"))
    try:
        p = devtools.Page(b)
        p.cmd("Network.enable")
        p.cmd("Network.setCacheDisabled", {"cacheDisabled": True})
        out = []
        for _ in range(loads):
            p.navigate("about:blank")
            p.cmd("Storage.clearDataForOrigin", {"origin": server.url, "storageTypes": "all"})
            p.navigate(server.url + "/play/?nosw")
            out.append((p.eval(START_CONTROL, timeout=60), p.eval(WIRE)))
        return out
    finally:
        b.close()


def fresh_browser_loads(server, work, loads, open_browser, page_of):
    """Each load in a browser of its own, started afresh: nothing cached, nothing stored."""
    out = []
    for i in range(loads):
        b = open_browser(os.path.join(work, "browser-%d" % i))
        try:
            p = page_of(b)
            p.navigate(server.url + "/play/?nosw")
            out.append((p.eval(START_CONTROL, timeout=60), p.eval(WIRE)))
        finally:
            b.close()
    return out


def firefox_loads(server, work, loads):
    import bidi
    return fresh_browser_loads(server, work, loads, lambda d: bidi.Firefox(d, language="ja"), bidi.FirefoxPage)


def webkit_loads(server, work, loads):
    # MiniBrowser's automation sessions keep nothing between them either.
    import webdriver
    return fresh_browser_loads(server, work, loads,
                               lambda d: webdriver.WebKit(d, language="en-US", width=450, height=800),
                               webdriver.WebKitPage)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--engines", default="chromium,firefox,webkit")
    ap.add_argument("--loads", type=int, default=5)
    a = ap.parse_args()
    work = tempfile.mkdtemp(prefix="tr-web-engines-")
    server = Server(a.server, a.www, work)
    try:
        for engine in a.engines.split(","):
            runs = {"chromium": chromium_loads, "firefox": firefox_loads, "webkit": webkit_loads}[engine](
                server, work, a.loads)
            times = [t for t, _ in runs]
            wire = [w[0] + w[2] for _, w in runs]
            unknown = max(w[1] for _, w in runs)
            files = statistics.median(w[3] for _, w in runs)
            print("%-8s start control %4.0f ms (median of %d, %.0f-%.0f), %.2f MB over the wire in %d files%s" % (
                engine, statistics.median(times), len(runs), min(times), max(times), statistics.median(wire) / 1e6,
                files, (", %d of them with no transferSize, counted at their body's size" % unknown) if unknown else ""))
            sys.stdout.flush()
    finally:
        server.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
