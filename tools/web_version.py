#!/usr/bin/env python3
"""Stamps a browser build with its content: the page and the service worker get a build id
made from every file the page serves, and the service worker the list of the files it
keeps, so each build is kept in a cache of its own and a new one is seen as new.

usage: web_version.py --www DIR --page web/index.html --worker web/sw.js FILE...
FILE: the page's own files as served (relative to DIR); the assets come from precache.json."""
import argparse
import hashlib
import json
import os
import re

PAGE, WORKER = "index.html", "sw.js"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--www", required=True)
    ap.add_argument("--page", required=True, help="the page's source")
    ap.add_argument("--worker", required=True, help="the service worker's source")
    ap.add_argument("files", nargs="*")
    a = ap.parse_args()
    with open(a.page, encoding="utf-8") as f:
        page = f.read()
    with open(a.worker, encoding="utf-8") as f:
        worker = f.read()
    with open(os.path.join(a.www, "precache.json"), encoding="utf-8") as f:
        assets = json.load(f)
    files = sorted(set(a.files) - {PAGE, WORKER})
    kept = ["./"] + files + [p for p in assets if p not in files]

    h = hashlib.sha256()
    for text in (page, worker):
        h.update(text.encode("utf-8") + b"\0")
    for rel in kept[1:]:
        with open(os.path.join(a.www, rel), "rb") as f:
            h.update(rel.encode("utf-8") + b"\0" + hashlib.sha256(f.read()).digest())
    build = h.hexdigest()[:16]

    page, n = re.subn(r'(<meta name="tr-build" content=")[^"]*(">)', r"\g<1>" + build + r"\g<2>", page)
    if n != 1:
        raise SystemExit("%s: no tr-build meta" % a.page)
    worker, n1 = re.subn(r'^const BUILD = "[^"]*";', 'const BUILD = "%s";' % build, worker, flags=re.M)
    worker, n2 = re.subn(r"^const FILES = \[\];", "const FILES = %s;" % json.dumps(kept), worker, flags=re.M)
    if n1 != 1 or n2 != 1:
        raise SystemExit("%s: no BUILD or FILES line" % a.worker)
    for name, text in ((PAGE, page), (WORKER, worker)):
        with open(os.path.join(a.www, name), "w", encoding="utf-8") as f:
            f.write(text)
    print("build %s: %d files kept for starts without a network" % (build, len(kept)))


if __name__ == "__main__":
    main()
