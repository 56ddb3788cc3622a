#!/usr/bin/env python3
"""The home-screen icon as a maskable one: the app icon's art drawn smaller, inside the
circle every launcher's mask keeps (40 % of the side from the centre), on a background
that runs to the edges, since the mask may cut anywhere outside that circle.

usage: web_maskable.py --icon dist/tamble-reversi.svg --out maskable.svg"""
import argparse
import math
import re

SAFE_RADIUS = 0.40  # of the side
BACKGROUND = "#5E9C48"


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--icon", required=True)
    ap.add_argument("--out", required=True)
    a = ap.parse_args()
    with open(a.icon, encoding="utf-8") as f:
        svg = f.read()
    m = re.search(r"<svg\b[^>]*\bviewBox=\"0 0 (\d+(?:\.\d+)?) (\d+(?:\.\d+)?)\"[^>]*>(.*)</svg>", svg, re.S)
    if not m or m.group(1) != m.group(2):
        raise SystemExit("%s: not a square SVG with a viewBox from 0 0" % a.icon)
    side, body = float(m.group(1)), m.group(3)
    # The whole square of the art inside the safe circle: its corners on it at most.
    scale = SAFE_RADIUS * side / (side / 2 * math.sqrt(2))
    c = side / 2
    with open(a.out, "w", encoding="utf-8") as f:
        f.write('<svg xmlns="http://www.w3.org/2000/svg" width="%g" height="%g" viewBox="0 0 %g %g">\n'
                '<rect width="%g" height="%g" fill="%s"/>\n'
                '<g transform="translate(%g %g) scale(%.4f) translate(%g %g)">%s</g>\n</svg>\n'
                % (side, side, side, side, side, side, BACKGROUND, c, c, scale, -c, -c, body))


if __name__ == "__main__":
    main()
