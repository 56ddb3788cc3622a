#!/usr/bin/env python3
"""The include graph between the folders under src/, checked against docs/ARCHITECTURE.md.

The folder order is that page's first table (top to bottom); the includes allowed to go up
are its "Calls that go up" table. Prints the graph (folder -> folder: count) with --graph,
every include behind it with -v; exits 1 when an include goes up without being listed, or
when a backend (platform/sdl, platform/web) is included from outside app/ and platform/.
"""
import os
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "src")
DOC = os.path.join(ROOT, "docs", "ARCHITECTURE.md")
BACKENDS = ("platform/sdl", "platform/web")


def folder(path):
    """app/web/x.cpp -> app; platform/sdl/x.h -> platform/sdl; game/x.h -> game."""
    parts = path.split("/")
    if parts[0] == "platform" and len(parts) > 2:
        return "platform/" + parts[1]
    return parts[0]


def read_doc():
    order, allowed, table = [], set(), None
    for line in open(DOC, encoding="utf-8"):
        if line.startswith("## "):
            table = "folders" if "top to bottom" in line else "up" if "go up" in line else None
            continue
        cells = [c.strip() for c in line.strip().strip("|").split("|")] if line.startswith("|") else []
        if len(cells) < 2 or set(cells[0]) <= set("-: "):
            continue
        names = re.findall(r"`([^`]+)`", cells[0])
        if table == "folders" and names and names[0].startswith("src/"):
            order.append(names[0][len("src/"):].strip("/"))
        elif table == "up" and names:
            targets = re.findall(r"`([^`]+)`", cells[1])
            if targets:
                allowed.add((names[0], targets[0]))
    return order, allowed


def includes():
    for dirpath, _, files in os.walk(SRC):
        for name in sorted(files):
            if not name.endswith((".h", ".cpp")):
                continue
            path = os.path.relpath(os.path.join(dirpath, name), SRC)
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for line in f:
                    m = re.match(r'\s*#\s*include\s+"([^"]+)"', line)
                    if m and os.path.exists(os.path.join(SRC, m.group(1))):
                        yield path, m.group(1)


def main():
    order, allowed = read_doc()
    rank = {f: i for i, f in enumerate(order)}
    graph = defaultdict(list)
    faults = []
    for path, inc in includes():
        a, b = folder(path), folder(inc)
        if a == b:
            continue
        graph[(a, b)].append(f"{path} -> {inc}")
        if b in BACKENDS:
            if a != "app" and not a.startswith("platform"):
                faults.append(f"{path} includes the backend header {inc}")
            continue
        if a in BACKENDS or b.startswith("platform"):
            continue
        if a not in rank or b not in rank:
            faults.append(f"{path} -> {inc}: folder {a if a not in rank else b} is not in {DOC}")
        elif rank[b] < rank[a] and (path, inc) not in allowed:
            faults.append(f"{path} includes {inc}, which lies above it, and the call is not listed")
    if "--graph" in sys.argv or "-v" in sys.argv:
        for (a, b), edges in sorted(graph.items(), key=lambda e: (rank.get(e[0][0], -1), e[0][1])):
            up = a in rank and b in rank and rank[b] < rank[a]
            print(f"{a} -> {b}: {len(edges)}{'  (up)' if up else ''}")
            if "-v" in sys.argv:
                for e in edges:
                    print("    " + e)
    for f in faults:
        print("include_graph: " + f, file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
