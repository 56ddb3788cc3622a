#!/usr/bin/env python3
"""Lighthouse's accessibility score of the game's page (Lighthouse 12.2.3, its mobile
settings), in headless Chromium: the title as a page load, and the title and the board as
they are once shown, in Japanese and in English. The page is served by halvern-server on
loopback; Lighthouse runs in node from bench/lighthouse/ (installed there once with
`npm ci --prefix bench/lighthouse`, which the lock file pins).

Prints a table of the scores and the failing audits; exits 1 when a page scores under 100.

usage: lighthouse.py --www DIR --server HALVERN_SERVER [--languages ja,en] [--out DIR]"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "web"))
import devtools  # noqa: E402

RUNNER = os.path.join(HERE, "lighthouse", "lighthouse.mjs")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--www", required=True)
    ap.add_argument("--server", required=True)
    ap.add_argument("--languages", default="ja,en")
    ap.add_argument("--out", help="where the reports' JSON go (a temporary folder by default)")
    a = ap.parse_args()
    chromium = devtools.find_chromium()
    node = shutil.which("node")
    if not chromium or not node or not os.path.isdir(os.path.join(HERE, "lighthouse", "node_modules", "lighthouse")):
        print("needs chromium, node and `npm ci --prefix bench/lighthouse`: skipped")
        return 77
    work = tempfile.mkdtemp(prefix="tr-lighthouse-")
    server = devtools.Server(a.server, a.www, work)
    rows, low = [], False
    try:
        for lang in a.languages.split(","):
            out = subprocess.run([node, RUNNER, "--url", server.url + "/play/", "--chromium", chromium,
                                  "--language", lang, "--out", a.out or work],
                                 capture_output=True, text=True, timeout=600)
            if out.returncode != 0:
                print(out.stdout + out.stderr)
                return 1
            for line in out.stdout.splitlines():
                if line.startswith("{"):
                    r = json.loads(line)
                    rows.append((lang, r["name"], r["score"], r["failing"]))
                    low = low or r["score"] < 100
    finally:
        server.stop()
        if not os.environ.get("TR_KEEP_WORK"):
            shutil.rmtree(work, ignore_errors=True)
    print("%-8s %-18s %5s  %s" % ("language", "page", "score", "failing audits"))
    for lang, name, score, failing in rows:
        print("%-8s %-18s %5d  %s" % (lang, name, score, "; ".join(failing) or "-"))
    return 1 if low else 0


if __name__ == "__main__":
    sys.exit(main())
