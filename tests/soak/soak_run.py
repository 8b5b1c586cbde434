#!/usr/bin/env python3
"""Runs the program for a given number of frames under Xvfb and openbox, closes it through the
window manager and checks that resident memory stayed flat. Prints the first figure, taken once
the warm-up frames are drawn, and the last."""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

# Growth allowed between the first and the last figure. A leak of even a few bytes per frame
# over 100,000 frames exceeds it; allocator and driver noise stays well below it.
ALLOWED_GROWTH_KIB = 2048
# The software rasteriser grows its arenas over the first few thousand frames (about 3 MiB,
# then never again); the first figure is taken after that.
WARM_UP_FRAMES = 10000


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--frames", type=int, default=100000)
    args = parser.parse_args()

    folder = tempfile.mkdtemp(prefix="varnelle-soak-")
    for entry in os.listdir(args.assets):
        source = os.path.join(args.assets, entry)
        if os.path.isfile(source):
            shutil.copy(source, folder)
    display = harness.Display(window_manager=True).__enter__()
    env = display.env
    program = subprocess.Popen([args.program], cwd=folder, env=env, stdout=subprocess.PIPE,
                               text=True)
    first = last = None
    closed_at = None
    exit_line = None
    started = time.time()
    try:
        for line in program.stdout:
            words = line.split()
            if words[0] == "exit":
                exit_line = int(words[1])
                continue
            frames, rss = int(words[1]), int(words[3])
            if first is None and frames >= WARM_UP_FRAMES:
                first = (frames, rss)
            last = (frames, rss)
            if frames >= args.frames and closed_at is None:
                closed_at = time.time()
                subprocess.run(["wmctrl", "-c", "Quillfen 06: Varnelle"], env=env)
            if time.time() - started > 1100:
                print("the run took too long")
                program.kill()
                return 1
        status = program.wait(timeout=30)
    finally:
        display.__exit__(None, None, None)
        shutil.rmtree(folder, ignore_errors=True)

    elapsed = time.time() - started
    if first is None or last is None:
        print(f"the program never drew {WARM_UP_FRAMES} frames")
        return 1
    print(f"first: {first[1]} KiB resident after {first[0]} frames")
    print(f"last:  {last[1]} KiB resident after {last[0]} frames ({elapsed:.0f} s in all)")
    ok = True
    if last[0] < args.frames:
        print(f"only {last[0]} frames were drawn")
        ok = False
    if last[1] - first[1] > ALLOWED_GROWTH_KIB:
        print(f"resident memory grew by {last[1] - first[1]} KiB")
        ok = False
    if status != 0 or exit_line != 0:
        print(f"exit status {status}")
        ok = False
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
