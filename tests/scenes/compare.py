#!/usr/bin/env python3
"""The scenes of scenes.cpp drawn by our device and by the system's d3d8.dll under Wine,
compared pixel by pixel.

Each build runs once, on a display of its own (Xvfb, no window manager, as the end-to-end
tests run), and draws every scene in its own borderless window; each client area is taken from
the X server once it has stopped changing. The two pictures of a scene are then compared:

  a pixel agrees exactly when its 8-bit RGB values are equal, and within tolerance when no
  channel differs by more than TOLERANCE (below, with its reason); a scene agrees exactly when
  every pixel does, within tolerance when every pixel does so (in the stretched Present, every
  pixel away from a colour edge: the stretch filter is not pinned).

Each picture is also probed at the pixels whose value the platform pins (PINNED): where the two
differ, that says who is right.

A scene whose difference is decided as Wine's fault (KNOWN_WINE_FAULTS, with the reason) is
reported and does not fail the test; every other difference fails it.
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
# A scene whose window still shows one colour 3 s after the program presented it is drawn
# again from a new window, at most this many times (and so reported).
MAX_LOST = 2

# Largest channel difference that still counts as agreement: the platform's own tests allow 1
# for their lighting, blending and texture results. The DXT interpolated texels, whose rounding
# the platform does not pin, are held to it too: Wine and we were measured to agree on them
# exactly.
TOLERANCE = 1
# The filter of a stretched Present is the platform's choice (ours is nearest, Wine's d3d8 is
# linear): in that scene, pixels within EDGE pixels of a colour edge of our picture may differ
# by any amount; every other pixel is held to TOLERANCE.
STRETCHED = {"present_resized"}
EDGE = 2
# Differences decided as faults of Wine's d3d8: scene -> reason and evidence. None was found.
KNOWN_WINE_FAULTS = {}

RED, GREEN, BLUE, WHITE, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 255), (0, 0, 0)
YELLOW, GREY = (255, 255, 0), (32, 32, 32)
# What the platform pins, probed in both pictures: scene -> [(x, y, rgb, tolerance, fact)].
# A picture that misses one is wrong whatever the other shows: ours fails the test, Wine's is
# reported (and fails the test unless it is decided in KNOWN_WINE_FAULTS).
PINNED = {
    "clear": [
        (0, 0, (0x33, 0x66, 0x99), 0, "the clear colour"),
        (4, 6, (204, 34, 0), 0, "a clear rectangle includes x1, y1"),
        (19, 29, (204, 34, 0), 0, "... and what lies before x2, y2"),
        (20, 29, (0x33, 0x66, 0x99), 0, "... not x2"),
        (19, 30, (0x33, 0x66, 0x99), 0, "... nor y2"),
        (62, 62, (204, 34, 0), 0, "a second rectangle"),
    ],
    "unlit": [
        (16, 16, (204, 102, 51), 1, "no light: ambient x white AMBIENT"),
        (48, 16, (191, 255, 255), 1, "no light: ambient + emissive, clamped"),
        (16, 48, BLACK, 0, "the all-zero material is black"),
        (48, 48, (128, 64, 0), 1, "ambient x grey AMBIENT"),
    ],
    "material_alpha": [
        (8, 32, BLUE, 1, "diffuse alpha 0 leaves the background"),
        (23, 32, (64, 64, 191), 1, "diffuse alpha 0.25"),
        (38, 32, (128, 128, 128), 1, "diffuse alpha 0.5"),
        (53, 32, YELLOW, 1, "diffuse alpha 1"),
    ],
    "vertex_colours": [
        (11, 11, (0, 0, 191), 1, "default sources: ambient and emissive of the material"),
        (31, 11, (0, 0, 191), 1, "COLORVERTEX FALSE: the material"),
        (52, 11, RED, 1, "ambient and emissive from COLOR1"),
        (11, 31, (0, 0, 191), 1, "no vertex colour: the material"),
        (31, 31, (255, 0, 64), 1, "ambient from COLOR1, emissive from the material"),
        (52, 31, (48, 48, 96), 2, "the alpha is the vertex diffuse alpha"),
        (16, 52, (51, 102, 153), 0, "LIGHTING FALSE: the vertex colour"),
        (47, 52, WHITE, 0, "LIGHTING FALSE without a vertex colour: white"),
    ],
    "texture_a8r8g8b8": [
        (13, 1, (255, 128, 255), 1, "MODULATE of the texel and the lit colour"),
        (13, 33, (159, 80, 207), 1, "the alpha is the texel's (159), not the material's"),
    ],
    "texture_x8r8g8b8": [
        (13, 33, (255, 128, 255), 1, "X8R8G8B8 is opaque whatever its unused byte holds"),
    ],
    "texture_dxt1": [
        (13, 1, RED, 1, "565 endpoint 0xf800 reads as 0xff0000, modulated by (1, 0.5, 1)"),
        (17, 1, (0, 128, 0), 1, "0x07e0 reads as 0x00ff00"),
        (21, 1, (255, 128, 255), 1, "0xffff reads as 0xffffff"),
        (29, 1, BLACK, 0, "three-colour mode: index 3 is black"),
        (29, 33, (0, 0, 128), 1, "... and transparent"),
    ],
    "texture_dxt3": [
        (13, 33, (51, 0, 102), 1, "alpha nibble 3 reads as 51"),
    ],
    "texture_dxt5": [
        (21, 37, (0, 0, 128), 1, "both alphas 0xff: code 6 is alpha 0"),
    ],
    "untextured": [
        (48, 16, (51, 153, 255), 1, "no texture: the lit colour, not white"),
        (48, 48, (26, 77, 192), 1, "no texture: the material's diffuse alpha"),
    ],
    "cull_ccw": [
        (8, 10, RED, 0, "clockwise on the screen: drawn"),
        (40, 20, GREY, 0, "counter-clockwise: culled"),
        (45, 45, GREEN, 0, "CULLMODE NONE draws it"),
    ],
    "depth_d16": [
        (5, 5, GREEN, 0, "LESSEQUAL: an equal depth passes"),
        (50, 5, RED, 0, "a farther depth fails"),
        (30, 15, YELLOW, 0, "a nearer depth passes"),
        (15, 31, (255, 0, 255), 0, "a sloped quad where it is nearer"),
        (50, 31, RED, 0, "... and not where it is farther"),
        (10, 52, WHITE, 0, "depth 1 passes against the cleared 1"),
        (30, 52, GREY, 0, "z below 0 is clipped"),
        (50, 52, GREY, 0, "z above 1 is clipped"),
    ],
    "viewport": [
        (0, 12, YELLOW, 0, "x -1.5..0.5, y -0.5..0.5: from column 0, row H/4"),
        (47, 35, YELLOW, 0, "... to column 3W/4 - 1, row 3H/4 - 1"),
        (48, 20, GREY, 0, "... not column 3W/4"),
        (20, 11, GREY, 0, "... nor row H/4 - 1"),
        (20, 36, GREY, 0, "... nor row 3H/4"),
    ],
    "pixel_centres": [
        (2, 2, RED, 0, "left and top edges through sample points cover them"),
        (7, 7, RED, 0, "the last pixel inside"),
        (8, 5, BLACK, 0, "a right edge through sample points does not"),
        (5, 8, BLACK, 0, "a bottom edge does not"),
        (12, 5, BLACK, 0, "1/16 right moves the coverage one column"),
        (18, 5, GREEN, 0, "... on both sides"),
        (22, 5, BLUE, 0, "1/16 left does not move it"),
        (28, 5, BLACK, 0, "... on either side"),
        (5, 12, BLACK, 0, "1/16 down moves it one row"),
        (5, 18, YELLOW, 0, "... on both sides"),
        (15, 12, (0, 255, 255), 0, "1/16 up does not"),
        (15, 18, BLACK, 0, "... on either side"),
        (26, 16, WHITE, 0, "a shared diagonal through sample points: the triangle to its right"),
        (3, 25, (255, 128, 0), 0, "a one-pixel sliver around a sample column covers it"),
        (6, 25, (128, 255, 0), 0, "from a sample column to the next: the first only"),
        (7, 25, BLACK, 0, "... not the second"),
        (10, 25, BLACK, 0, "a sliver between sample columns covers none"),
    ],
    "present_resized": [
        (10, 10, RED, 0, "the back buffer stretched onto the whole new client area"),
        (85, 10, GREEN, 0, "..."),
        (10, 70, YELLOW, 0, "..."),
        (85, 70, BLUE, 0, "..."),
    ],
}



def settled_region(display, client, timeout=20, lost_after=3):
    """The client area's pixels once they show a picture and have not changed for half a
    second; None when they are still one colour after lost_after seconds (every scene has
    more than one: the frame never reached the window)."""
    started = time.monotonic()
    last, since = None, started
    while True:
        shot = display.screenshot().region(client)
        uniform = shot == shot[:3] * (len(shot) // 3)
        if uniform and time.monotonic() - started > lost_after:
            return None
        if shot != last or uniform:
            last, since = shot, time.monotonic()
        elif time.monotonic() - since >= 0.5:
            return shot
        if time.monotonic() - started > timeout:
            raise h.Failure(f"the picture at {client} kept changing for {timeout} s")
        time.sleep(0.1)


def run_build(command, display, probe, label):
    """Runs one build of the scene program; returns {name: (width, height, rgb) or None}."""
    process = display.start(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE)
    pictures = {}
    lost = []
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
            window = display.find_window(timeout=30, title=f"scene {name}")
            h.run(["xdotool", "windowsize", window, fields[2], fields[3]], display.env)
            answer("resized")
        elif fields[0] == "drawn":
            window = display.find_window(timeout=30, title=f"scene {name}")
            width, height = int(fields[2]), int(fields[3])
            client = display.geometry(window, probe)["client"]
            check(client[2:] == (width, height),
                  f"{label}: scene {name}: the X window is {client[2]}x{client[3]}, the program "
                  f"says its client area is {width}x{height}")
            picture = settled_region(display, client)
            if picture is None:
                lost.append(name)
                check(lost.count(name) <= MAX_LOST, f"{label}: scene {name}: the frame did not "
                                                    f"reach the window in {MAX_LOST + 1} tries")
                answer("again")
                continue
            pictures[name] = (width, height, picture)
            answer("next")
        else:
            raise h.Failure(f"{label}: unexpected line {' '.join(fields)!r}")
    status = process.wait(timeout=30)
    check(status == 0, f"{label}: the scene program ended with status {status}")
    print(f"{label}: {len(pictures)} scenes in {time.monotonic() - started:.1f} s; frames that "
          f"never reached the window, drawn again: {lost or 'none'}")
    return pictures


def near_edges(width, height, rgb):
    """For each pixel, whether a pixel within EDGE of it has another colour."""
    def at(x, y):
        i = (y * width + x) * 3
        return rgb[i:i + 3]
    result = []
    for y in range(height):
        for x in range(width):
            here = at(x, y)
            result.append(any(at(xx, yy) != here
                              for yy in range(max(0, y - EDGE), min(height, y + EDGE + 1))
                              for xx in range(max(0, x - EDGE), min(width, x + EDGE + 1))))
    return result


def compare(name, ours, theirs, out):
    """A line for the table, and whether the scene passes."""
    if ours is None or theirs is None:
        who = [side for side, p in (("ours", ours), ("Wine", theirs)) if p is None]
        both = ours is None and theirs is None
        return (f"{name:18} not drawn: CheckDeviceFormat refused the format on "
                f"{' and '.join(who)}"), both, "refused"
    (w, hgt, a), (w2, h2, b) = ours, theirs
    if (w, hgt) != (w2, h2):
        return f"{name:18} different client sizes {w}x{hgt} and {w2}x{h2}", False, "differs"
    tolerance = TOLERANCE
    edges = near_edges(w, hgt, a) if name in STRETCHED else None
    worst = 0
    differing = over = at_edges = 0
    first_over = None
    diff = bytearray(len(a))
    for i in range(0, len(a), 3):
        d = max(abs(a[i] - b[i]), abs(a[i + 1] - b[i + 1]), abs(a[i + 2] - b[i + 2]))
        if d:
            differing += 1
            for k in range(3):
                diff[i + k] = min(255, 64 + 4 * abs(a[i + k] - b[i + k]))
        if d > tolerance:
            if edges is not None and edges[i // 3]:
                at_edges += 1
            else:
                over += 1
                if first_over is None:
                    p = i // 3
                    first_over = (p % w, p // w, tuple(a[i:i + 3]), tuple(b[i:i + 3]))
        worst = max(worst, d)
    h.write_ppm(os.path.join(out, f"{name}.ours.ppm"), w, hgt, a)
    h.write_ppm(os.path.join(out, f"{name}.wine.ppm"), w, hgt, b)
    h.write_ppm(os.path.join(out, f"{name}.difference.ppm"), w, hgt, bytes(diff))
    pixels = w * hgt
    faults = []
    for side, picture in (("ours", a), ("Wine", b)):
        for x, y, rgb, tol, fact in PINNED.get(name, []):
            got = tuple(picture[(y * w + x) * 3:(y * w + x) * 3 + 3])
            if max(abs(g - e) for g, e in zip(got, rgb)) > tol:
                faults.append((side, f"({x},{y}) is {got}, not {rgb}: {fact}"))
    ours_wrong = [f for side, f in faults if side == "ours"]
    wine_wrong = [f for side, f in faults if side == "Wine"]
    category = "tolerance"
    if ours_wrong:
        category = "differs"
        verdict, ok = f"OURS BREAKS A PINNED FACT: {'; '.join(ours_wrong)}", False
    elif wine_wrong and name not in KNOWN_WINE_FAULTS:
        category = "differs"
        verdict, ok = f"WINE BREAKS A PINNED FACT (undecided): {'; '.join(wine_wrong)}", False
    elif differing == 0:
        verdict, ok, category = "exact", True, "exact"
    elif over == 0 and at_edges == 0:
        verdict, ok = f"within tolerance {tolerance}", True
    elif over == 0:
        verdict, ok = (f"within tolerance {tolerance} but for {at_edges} pixels within {EDGE} "
                       f"of a colour edge (the stretch filter)"), True
    elif name in KNOWN_WINE_FAULTS:
        category = "wine"
        verdict, ok = f"differs, a Wine fault: {KNOWN_WINE_FAULTS[name]}", True
    else:
        category = "differs"
        verdict, ok = "DIFFERS", False
    probes = len(PINNED.get(name, []))
    if probes and not faults:
        verdict += f" ({probes} pinned probes hold in both)"
    line = (f"{name:18} {verdict}; {differing} of {pixels} pixels differ, largest channel "
            f"difference {worst}")
    if over:
        x, y, mine, wine = first_over
        line += f"; first beyond tolerance at ({x},{y}): ours {mine}, Wine {wine}"
    return line, ok, category


def main():
    parser = argparse.ArgumentParser()
    for name in ("linux", "windows", "wine", "wineserver", "prefix", "probe", "out"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    for name in ("linux", "windows", "prefix", "probe", "out"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    def run():
        for tool in (args.wine, args.wineserver):
            if not tool or tool.endswith("-NOTFOUND") or not os.path.exists(tool):
                raise h.Skip("Wine is not installed (Debian: wine, wine64, wine32:i386)")
        if not os.path.exists(args.windows):
            raise h.Skip(f"no Windows build of the scenes at {args.windows} "
                       "(scripts/build-windows.sh makes it)")
        if not os.path.exists(os.path.join(args.prefix, READY_MARK)):
            raise h.Skip(f"no Wine prefix at {args.prefix} (the wine.prefix test makes it)")
        os.makedirs(args.out, exist_ok=True)
        with h.Display() as display:
            ours = run_build([args.linux], display, args.probe, "ours")
        with h.Display() as display:
            env = display.env = h.wine_env(args.prefix, display.env, "-all")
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
        counts = {"exact": 0, "tolerance": 0, "wine": 0, "refused": 0, "differs": 0}
        for name in ours:
            line, ok, category = compare(name, ours[name], theirs[name], args.out)
            print(line)
            counts[category] += 1
            if not ok:
                failed.append(name)
        print(f"{len(ours)} scenes compared: {counts['exact']} exact, {counts['tolerance']} "
              f"within tolerance, {counts['wine']} Wine faults, {counts['refused']} refused by "
              f"CheckDeviceFormat, {counts['differs']} differing; pictures in {args.out}")
        check(not failed, f"scenes that differ: {failed}")

    return h.outcome(run)


if __name__ == "__main__":
    sys.exit(main())
