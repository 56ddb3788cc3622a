#!/usr/bin/env python3
"""The browser build's web font: the IPA font cut down to what runtime text can need, as
WOFF2. The desktop keeps the whole font.

What stays:
  - every character of JIS X 0208, both kanji levels (6,355 kanji) with its kana, symbols,
    Latin, Greek and Cyrillic: the set every Japanese text system has long been able to
    write, so a news notice or alert from the service, which may carry any Japanese text,
    finds its characters here;
  - ASCII and Latin-1, general punctuation, the CJK symbols and punctuation, both kana
    blocks whole and the half- and full-width forms;
  - every character the game's own texts use (templates, settings, the game's and the
    server's sources), wherever it lies.
A character outside all of these is drawn in the browser's own font, as before the web
font has arrived.

usage: web_font.py --font TTF --out WOFF2 --texts PATH... (folders are read through)"""
import argparse
import os
import sys

from fontTools import subset
from fontTools.ttLib import TTFont

BLOCKS = [
    (0x0020, 0x007E),  # ASCII
    (0x00A0, 0x00FF),  # Latin-1
    (0x2000, 0x206F),  # general punctuation
    (0x3000, 0x30FF),  # CJK symbols and punctuation, hiragana, katakana
    (0xFF00, 0xFFEF),  # half- and full-width forms
]
TEXT_FILES = (".json", ".cpp", ".h", ".html", ".txt", ".js")


def jis_x_0208():
    """Each character of JIS X 0208, through its EUC-JP codes (rows 1 to 84)."""
    chars = set()
    for row in range(0xA1, 0xF5):
        for cell in range(0xA1, 0xFF):
            try:
                chars.add(bytes([row, cell]).decode("euc_jp"))
            except UnicodeDecodeError:
                pass  # an unassigned code
    return chars


def text_chars(paths):
    chars = set()
    for top in paths:
        files = [top] if os.path.isfile(top) else [
            os.path.join(root, name) for root, _, names in os.walk(top) for name in names]
        for path in files:
            if path.endswith(TEXT_FILES):
                with open(path, encoding="utf-8", errors="ignore") as f:
                    chars.update(c for c in f.read() if ord(c) >= 0x80)
    return chars


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--font", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--texts", nargs="*", default=[])
    a = ap.parse_args()

    wanted = {ord(c) for c in jis_x_0208() | text_chars(a.texts)}
    for lo, hi in BLOCKS:
        wanted.update(range(lo, hi + 1))
    font = TTFont(a.font)
    have = font.getBestCmap()
    kept = {c for c in wanted if c in have}

    opts = subset.Options()
    opts.flavor = "woff2"
    opts.layout_features = ["*"]  # proportional widths, vertical forms: as the whole font draws
    opts.name_IDs = ["*"]         # the licence and copyright names travel with the font
    opts.name_languages = ["*"]
    opts.notdef_outline = True
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=kept)
    sub.subset(font)
    tmp = a.out + ".tmp"
    os.makedirs(os.path.dirname(os.path.abspath(a.out)), exist_ok=True)
    font.flavor = "woff2"
    font.save(tmp)
    os.replace(tmp, a.out)
    print("%s: %d of the font's %d characters, %d bytes (the whole font %d bytes)" % (
        a.out, len(kept), len(have), os.path.getsize(a.out), os.path.getsize(a.font)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
