#!/usr/bin/env python3
"""Lays out the browser build's served files under OUT: the built assets and the settings,
plus bundle.json, which the page's host reads once at start-up: the text of every
template and of the settings, the first bytes of every picture (the engine reads a PNG's
size from its header) and the size of every asset file. precache.json lists every file the
service worker keeps for offline starts."""
import argparse
import base64
import json
import os
import shutil

KEEP = (".png", ".json", ".ogg", ".wav")
HEAD_BYTES = 33  # signature and the header chunk


def copy_if_changed(src, dst):
    if os.path.exists(dst) and os.path.getsize(dst) == os.path.getsize(src) and \
            os.path.getmtime(dst) >= os.path.getmtime(src):
        return
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    shutil.copy2(src, dst)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--assets", required=True)
    ap.add_argument("--config", required=True)
    ap.add_argument("--font", required=True, help="the served web font, relative to OUT")
    ap.add_argument("--out", required=True)
    a = ap.parse_args()

    text, heads, sizes = {}, {}, {}
    for root, _, files in os.walk(a.assets):
        for name in sorted(files):
            if not name.endswith(KEEP):
                continue
            src = os.path.join(root, name)
            rel = os.path.relpath(src, a.assets).replace(os.sep, "/")
            if rel.startswith("scenes/") and name == "README.md":
                continue
            path = "/assets/" + rel
            if not name.endswith(".json"):  # templates travel inside the bundle
                copy_if_changed(src, os.path.join(a.out, "assets", rel))
            sizes[path] = os.path.getsize(src)
            with open(src, "rb") as f:
                data = f.read()
            if name.endswith(".json"):
                text[path] = data.decode("utf-8")
            elif name.endswith(".png"):
                heads[path] = base64.b64encode(data[:HEAD_BYTES]).decode("ascii")
    with open(a.config, encoding="utf-8") as f:
        text["/config/app.json"] = f.read()
    sizes["/config/app.json"] = len(text["/config/app.json"].encode("utf-8"))

    bundle = {"text": text, "heads": heads, "sizes": sizes}
    tmp = os.path.join(a.out, "bundle.json.tmp")
    with open(tmp, "w", encoding="utf-8") as f:
        json.dump(bundle, f, ensure_ascii=False, separators=(",", ":"), sort_keys=True)
    os.replace(tmp, os.path.join(a.out, "bundle.json"))

    # Everything the page may load, for the service worker (paths relative to the page).
    served = sorted(p[1:] for p in sizes if p.startswith("/assets/") and not p.endswith(".json"))
    served += [a.font]
    with open(os.path.join(a.out, "precache.json"), "w", encoding="utf-8") as f:
        json.dump(served, f, separators=(",", ":"))


if __name__ == "__main__":
    main()
