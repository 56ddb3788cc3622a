#!/usr/bin/env python3
"""A window at rest with a gamepad connected, side by side with SDL reading the pad itself.

    bench/pad_idle.py [--bin build/bench/pad_idle] [--rounds 5] [--seconds 10]

Runs bench/pad_idle.cpp on a private Xvfb, the two ways in turn, and prints the medians
of the rounds: CPU at rest (% of a core), wake-ups a second (context switches of every
thread) and the time from a press of the virtual pad to the game's key.
"""
import argparse
import os
import re
import statistics
import subprocess
import sys


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", "1200x1200x24", "-nolisten", "tcp"],
                            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    number = os.read(read, 64).decode().strip()
    os.close(read)
    return proc, ":" + number


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", default="build/bench/pad_idle")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--seconds", type=float, default=10)
    a = ap.parse_args()
    xvfb, display = start_xvfb()
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy")
    figures = {"ours": [], "sdl": []}
    pattern = re.compile(r"idle ([\d.]+) % of a core, ([\d.]+) wake-ups/s .*median ([\d.]+) ms, slowest ([\d.]+) ms")
    try:
        for _ in range(a.rounds):
            for mode, extra in (("ours", []), ("sdl", ["--sdl-polls"])):
                out = subprocess.run([a.bin, "--seconds", str(a.seconds)] + extra, env=env, capture_output=True,
                                     text=True, timeout=a.seconds + 60)
                m = pattern.search(out.stdout)
                if not m:
                    sys.exit(f"pad_idle failed: {out.stdout}{out.stderr}")
                figures[mode].append([float(x) for x in m.groups()])
    finally:
        xvfb.terminate()
    med = {k: [statistics.median(col) for col in zip(*v)] for k, v in figures.items()}
    print(f"medians of {a.rounds} rounds, {a.seconds:g} s at rest each")
    print(f"{'':28} {'CPU % of a core':>16} {'wake-ups/s':>11} {'press median ms':>16} {'slowest ms':>11}")
    for k, label in (("ours", "the loop reads the pad"), ("sdl", "SDL reads it every ms")):
        c, w, p, s = med[k]
        print(f"{label:28} {c:16.3f} {w:11.1f} {p:16.2f} {s:11.2f}")
    c0, w0 = med["ours"][0], med["ours"][1]
    c1, w1 = med["sdl"][0], med["sdl"][1]
    print(f"ratio ours/SDL: CPU {c0 / c1 if c1 else float('nan'):.4f}, wake-ups {w0 / w1 if w1 else float('nan'):.4f}")


if __name__ == "__main__":
    main()
