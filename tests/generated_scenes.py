#!/usr/bin/env python3
"""The committed screen templates are what their generators write: each generator runs
into a temporary folder (removed whatever happens) and every file it writes must match
the one in assets/scenes byte for byte. A mismatch means a template was edited by hand
or a generator was changed without being rerun."""
import difflib
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCENES = os.path.join(ROOT, "assets", "scenes")
GENERATORS = ["tools/gen_game_scene.py", "tools/gen_progress_scenes.py"]


def main():
    failed = False
    with tempfile.TemporaryDirectory(prefix="tr-scenes-") as out:
        for gen in GENERATORS:
            run = subprocess.run([sys.executable, os.path.join(ROOT, gen), out], capture_output=True, text=True)
            if run.returncode != 0:
                print("%s failed:\n%s" % (gen, run.stderr))
                failed = True
        written = sorted(os.listdir(out))
        if not written:
            print("the generators wrote nothing")
            return 1
        for name in written:
            with open(os.path.join(out, name), encoding="utf-8") as f:
                fresh = f.read()
            committed_path = os.path.join(SCENES, name)
            if not os.path.exists(committed_path):
                print("assets/scenes/%s is not committed; rerun the generators" % name)
                failed = True
                continue
            with open(committed_path, encoding="utf-8") as f:
                committed = f.read()
            if fresh != committed:
                failed = True
                diff = difflib.unified_diff(committed.splitlines(), fresh.splitlines(),
                                            "assets/scenes/" + name, "generated", lineterm="", n=1)
                print("\n".join(list(diff)[:40]))
        print("checked " + ", ".join(written))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
