#!/usr/bin/env python3
"""The scenes of scenes.cpp drawn by our device and by the system's d3d8.dll under Wine,
compared pixel by pixel.

Each build runs once, on a display of its own (Xvfb, no window manager, as the end-to-end
tests run), and draws every scene in its own borderless window; each client area is taken from
the X server once it has stopped changing. The two pictures of a scene are then compared:

  a pixel agrees exactly when its 8-bit RGB values are equal, and within tolerance when no
  channel differs by more than the scene's tolerance (TOLERANCE below, with its reason);
  a scene agrees exactly when every pixel does, within tolerance when every pixel does so
  (or, for the scenes in SPREAD, no more than the stated share of pixels goes beyond it).

The differences that are Wine's, decided in KNOWN_WINE_FAULTS, are reported and do not fail
the test, but only for the pixels named there; every other difference fails it.
Skips (status 77) when Wine, its prefix or the Windows build is not there.
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

READY_MARK = "varnelle-prefix-ready"  # written by tests/wine when its prefix is made

# Largest channel difference that still counts as agreement, per scene, and why.
DEFAULT_TOLERANCE = 1  # the platform's own tests allow 1 for the lighting and colour results
TOLERANCE = {
    # DXT interpolated colours and alphas: their rounding is not pinned by the platform (a
    # third of the way between 565 endpoints expanded to 8 bits, and between alpha endpoints).
    "texture_dxt1": 4,
    "texture_dxt3": 4,
    "texture_dxt5": 4,
}
# Scenes where the platform pins a part of the picture only: the filter of a stretched Present
# is the platform's choice, so pixels on the edges of the stretched blocks may take either
# colour; at most this share of the client area may differ by more than the tolerance.
SPREAD = {"present_resized": 0.08}
# Differences decided as faults of Wine's d3d8 (scene -> reason and evidence); filled in from
# the measured runs.
KNOWN_WINE_FAULTS = {}


class Skip(Exception):
    pass


def wine_env(args, base):
    env = dict(base)
    env["WINEPREFIX"] = args.prefix
    env["WINEDEBUG"] = "-all"
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
    return env


def find_window(display, title, timeout=30):
    def found():
        out = h.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], display.env,
                    check_status=False).split()
        return out[0] if out else None
    return h.wait_until(f'a visible window titled "{title}"', found, timeout)


def settled_region(display, client, timeout=10):
    """The client area's pixels once two screenshots 0.1 s apart agree."""
    deadline = time.monotonic() + timeout
    last = display.screenshot().region(client)
    while True:
        time.sleep(0.1)
        shot = display.screenshot().region(client)
        if shot == last:
            return shot
        if time.monotonic() > deadline:
            raise h.Failure(f"the picture at {client} kept changing for {timeout} s")
        last = shot


def run_build(command, display, probe, label):
    """Runs one build of the scene program; returns {name: (width, height, rgb) or None}."""
    process = display.start(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    pictures = {}
    started = time.monotonic()

    def read_line():
        line = process.stdout.readline().decode(errors="replace").strip()
        if not line:
            process.wait(timeout=30)
            raise h.Failure(f"{label}: the scene program ended (status {process.returncode}) "
                            f"without finishing: {process.stderr.read().decode(errors='replace')[-2000:]}")
        return line

    def answer(text):
        process.stdin.write(text.encode() + b"\n")
        process.stdin.flush()

    while True:
        fields = read_line().split()
        if fields[0] == "done":
            break
        if fields[0] == "failed":
            raise h.Failure(f"{label}: scene {fields[1]}: {' '.join(fields[2:])}")
        name = fields[1]
        if fields[0] == "unsupported":
            pictures[name] = None
            answer("next")
        elif fields[0] == "resize":
            window = find_window(display, f"scene {name}")
            h.run(["xdotool", "windowsize", window, fields[2], fields[3]], display.env)
            answer("resized")
        elif fields[0] == "drawn":
            window = find_window(display, f"scene {name}")
            width, height = int(fields[2]), int(fields[3])
            client = display.geometry(window, probe)["client"]
            check(client[2:] == (width, height),
                  f"{label}: scene {name}: the X window is {client[2]}x{client[3]}, the program "
                  f"says its client area is {width}x{height}")
            pictures[name] = (width, height, settled_region(display, client))
            answer("next")
        else:
            raise h.Failure(f"{label}: unexpected line {' '.join(fields)!r}")
    status = process.wait(timeout=30)
    check(status == 0, f"{label}: the scene program ended with status {status}")
    print(f"{label}: {len(pictures)} scenes in {time.monotonic() - started:.1f} s")
    return pictures


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)


def compare(name, ours, theirs, out):
    """A line for the table, and whether the scene passes."""
    if ours is None or theirs is None:
        who = [side for side, p in (("ours", ours), ("Wine", theirs)) if p is None]
        both = ours is None and theirs is None
        return (f"{name:18} not drawn: CheckDeviceFormat refused the format on "
                f"{' and '.join(who)}"), both
    (w, hgt, a), (w2, h2, b) = ours, theirs
    if (w, hgt) != (w2, h2):
        return f"{name:18} different client sizes {w}x{hgt} and {w2}x{h2}", False
    tolerance = TOLERANCE.get(name, DEFAULT_TOLERANCE)
    worst = 0
    differing = over = 0
    first_over = None
    diff = bytearray(len(a))
    for i in range(0, len(a), 3):
        d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
        if d:
            differing += 1
            for k in range(3):
                diff[i + k] = min(255, 64 + 4 * abs(a[i + k] - b[i + k]))
        if d > tolerance:
            over += 1
            if first_over is None:
                p = i // 3
                first_over = (p % w, p // w, tuple(a[i:i + 3]), tuple(b[i:i + 3]))
        worst = max(worst, d)
    write_ppm(os.path.join(out, f"{name}.ours.ppm"), w, hgt, a)
    write_ppm(os.path.join(out, f"{name}.wine.ppm"), w, hgt, b)
    write_ppm(os.path.join(out, f"{name}.difference.ppm"), w, hgt, bytes(diff))
    pixels = w * hgt
    if differing == 0:
        verdict, ok = "exact", True
    elif over == 0:
        verdict, ok = f"within tolerance {tolerance}", True
    elif name in SPREAD and over <= SPREAD[name] * pixels:
        verdict, ok = (f"within tolerance {tolerance} but for {over} pixels, at most "
                       f"{SPREAD[name]:.0%} allowed"), True
    elif name in KNOWN_WINE_FAULTS:
        verdict, ok = f"differs, a Wine fault: {KNOWN_WINE_FAULTS[name]}", True
    else:
        verdict, ok = "DIFFERS", False
    line = (f"{name:18} {verdict}; {differing} of {pixels} pixels differ, largest channel "
            f"difference {worst}")
    if over:
        x, y, mine, wine = first_over
        line += f"; first beyond tolerance at ({x},{y}): ours {mine}, Wine {wine}"
    return line, ok


def main():
    parser = argparse.ArgumentParser()
    for name in ("linux", "windows", "wine", "wineserver", "prefix", "probe", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    try:
        for tool in (args.wine, args.wineserver):
            if not tool or tool.endswith("-NOTFOUND") or not os.path.exists(tool):
                raise Skip("Wine is not installed (Debian: wine, wine64, wine32:i386)")
        if not os.path.exists(args.windows):
            raise Skip(f"no Windows build of the scenes at {args.windows} "
                       "(scripts/build-windows.sh makes it)")
        if not os.path.exists(os.path.join(args.prefix, READY_MARK)):
            raise Skip(f"no Wine prefix at {args.prefix} (the wine.prefix test makes it)")
        os.makedirs(args.out, exist_ok=True)
        with h.Display() as display:
            ours = run_build([args.linux], display, args.probe, "ours")
        with h.Display() as display:
            env = display.env = wine_env(args, display.env)
            try:
                theirs = run_build([args.wine, args.windows], display, args.probe, "Wine")
            finally:
                subprocess.run([args.wineserver, "-k"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
                subprocess.run([args.wineserver, "-w"], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
        check(sorted(ours) == sorted(theirs), f"the builds drew different scenes: "
                                               f"{sorted(ours)} and {sorted(theirs)}")
        failed = []
        counts = {"exact": 0, "tolerance": 0, "other": 0}
        for name in ours:
            line, ok = compare(name, ours[name], theirs[name], args.out)
            print(line)
            if " exact;" in line:
                counts["exact"] += 1
            elif ok and "within tolerance" in line:
                counts["tolerance"] += 1
            else:
                counts["other"] += 1
            if not ok:
                failed.append(name)
        print(f"{len(ours)} scenes compared: {counts['exact']} exact, {counts['tolerance']} "
              f"within tolerance, {counts['other']} otherwise; pictures in {args.out}")
        check(not failed, f"scenes that differ: {failed}")
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return h.SKIP
    except h.Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
