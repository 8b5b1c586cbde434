"""The picture on the screen against an independent rendering of the model.

The program turns the model by timeGetTime() * 0.001 radians (the product rounded to float).
A screenshot shows a frame presented shortly before the capture, so the test reads the clock
right before and right after taking it and looks for the rendering that matches best among the
angles of every millisecond in [before - LAG_MS, after]. tools/preview.py draws those renderings
in software, with Direct3D 8's rules and never through our device.

The clock: timeGetTime counts milliseconds since boot. Which Linux clock stands for that
(CLOCK_MONOTONIC, or CLOCK_BOOTTIME that also counts suspended time) is the platform's choice,
so both are read; where they disagree by more than a frame, each one's window is searched and
the better match says which clock the program reads.

How two pictures are compared: a pixel differs when any of its channels is more than
LEVELS apart; the mismatch is the number of differing pixels over the number of pixels that
show the model (anything but the blue background) in either picture. The best rendering must
stay within TOLERANCE. That absorbs what a GL rasteriser may do differently from the rules
written down in preview.py: edges snapped to its sub-pixel grid, texel choices where u * size
lands on a whole number, depth ties where parts of the model meet.

Then the faults that would still pass a weaker check are drawn too, each searched over the
same window of angles: no texture, the picture mirrored, the picture upside down, the other
faces culled, the angle negated (turning the wrong way). Each one's best match must be
at least FAULT_FACTOR times the real mismatch and above FAULT_FLOOR: the check is shown, on
this very screenshot, to be able to tell every one of them from the right picture.

A cat is symmetric about its own middle, so its mirror image is the cat turned the other way:
seen from the front or from behind, a mirrored or a backwards-turning cat looks right. The
screenshot is therefore taken when the angle is near an odd multiple of pi/4, as far as can be
from those views (and from the side views, where a model lying across the view would have the
same trouble): there a mirror or a negated angle turns it by about 90 degrees.

Measured with Mesa's llvmpipe, over 22 runs with and without a frame: the best match differs
in at most 0.13% of the model's pixels; the rendering one millisecond off in 0.7% to 1%, half
a pixel off in 8% to 11%; the faults in 59% to 100%.
"""
import math
import os
import struct
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "tools"))
import preview  # noqa: E402

LEVELS = 48          # per channel, out of 255
TOLERANCE = 0.02     # fraction of the model's pixels allowed to differ
FAULT_FACTOR = 3.0   # each fault's best match is at least this many times worse...
FAULT_FLOOR = 0.25   # ...and at least this bad
LAG_MS = 300         # how long before the capture the frame on screen may have been drawn
STEPS_MS = (16, 4, 1)  # every 16th millisecond, then every 4th and every one near the best
BACKGROUND = bytes(preview.BACKGROUND)

CLOCKS = [("CLOCK_MONOTONIC", time.CLOCK_MONOTONIC)]
if hasattr(time, "CLOCK_BOOTTIME"):
    CLOCKS.append(("CLOCK_BOOTTIME", time.CLOCK_BOOTTIME))


def clock_ms(clock):
    """What timeGetTime would return now on this clock: whole milliseconds, low 32 bits."""
    return (time.clock_gettime_ns(clock) // 1000000) & 0xFFFFFFFF


def read_clocks():
    return {name: clock_ms(clock) for name, clock in CLOCKS}


def angle_at(ms):
    return struct.unpack("<f", struct.pack("<f", ms * 0.001))[0]


def distinct_clocks(readings):
    """The clocks worth searching: one of each group that reads within a frame of another."""
    kept = []
    for name, _ in CLOCKS:
        if all(abs(readings[name] - readings[other]) > 20 for other in kept):
            kept.append(name)
    return kept


class Screen:
    """The client area of a screenshot, with what is needed to compare renderings to it."""

    def __init__(self, shot, client):
        x, y, self.width, self.height = client
        self.pixels = shot.region(client)
        stride = 3 * self.width
        self.rows = [self.pixels[r * stride:(r + 1) * stride] for r in range(self.height)]
        self.covered_rows = [sum(1 for i in range(0, stride, 3) if row[i:i + 3] != BACKGROUND)
                             for row in self.rows]

    def mismatch(self, rendering):
        """(differing pixels, model pixels): see the module's comment."""
        stride = 3 * self.width
        differing = covered = 0
        for r, row in enumerate(self.rows):
            other = rendering[r * stride:(r + 1) * stride]
            if other == row:
                covered += self.covered_rows[r]
                continue
            for i in range(0, stride, 3):
                a, b = row[i:i + 3], other[i:i + 3]
                if a == b:
                    if a != BACKGROUND:
                        covered += 1
                    continue
                covered += 1
                if (abs(a[0] - b[0]) > LEVELS or abs(a[1] - b[1]) > LEVELS
                        or abs(a[2] - b[2]) > LEVELS):
                    differing += 1
        return differing, covered


def fraction(counts):
    differing, covered = counts
    return differing / covered if covered else 1.0


class Search:
    """Finds, for one way of drawing, the millisecond in a window whose rendering matches the
    screen best."""

    def __init__(self, screen, assets, draw):
        self.screen, self.assets, self.draw = screen, assets, draw
        self.scores = {}  # angle -> mismatch counts; several milliseconds may share an angle

    def score(self, ms):
        angle = angle_at(ms)
        if angle not in self.scores:
            picture = self.draw(self.assets, angle, self.screen.width, self.screen.height)
            self.scores[angle] = self.screen.mismatch(picture)
        return fraction(self.scores[angle])

    def best(self, first, last):
        """(mismatch, ms) of the best rendering for the milliseconds first..last."""
        found = min((self.score(ms), ms) for ms in range(first, last + 1, STEPS_MS[0]))
        for wider, step in zip(STEPS_MS, STEPS_MS[1:]):
            centre = found[1]
            found = min([found] + [(self.score(ms), ms) for ms in range(
                max(first, centre - wider), min(last, centre + wider) + 1, step)])
        return found


_RIGHT = {}


def draw_right(assets, angle, w, h):
    key = (assets, angle, w, h)
    if key not in _RIGHT:
        _RIGHT[key] = preview.render_pixels(assets, angle, w, h)
    return _RIGHT[key]


# Each fault as preview.py draws it; the names say what a user would see.
FAULTS = {
    "untextured": lambda assets, a, w, h: preview.render_pixels(assets, a, w, h, textured=False),
    "mirrored": lambda assets, a, w, h: preview.flip_horizontally(
        draw_right(assets, a, w, h), w, h),
    "upside down": lambda assets, a, w, h: preview.flip_vertically(
        draw_right(assets, a, w, h), w, h),
    "culled the wrong way": lambda assets, a, w, h: preview.render_pixels(assets, a, w, h,
                                                                          cull="cw"),
    "turning the wrong way": lambda assets, a, w, h: preview.render_pixels(assets, -a, w, h),
}


def far_from_symmetric(angle, slack):
    """True when angle is at least slack away from every multiple of pi/4 that is even, i.e.
    the model shows neither its front, back nor a side squarely."""
    phase = math.fmod(angle, math.pi / 2)
    if phase < 0:
        phase += math.pi / 2
    return slack <= phase <= math.pi / 2 - slack


def wait_for_good_angle(now_ms):
    """Sleeps until the model, turning on the clock now_ms() reads, is at pi/4 (mod pi/2), a
    little early for the capture that follows."""
    phase = math.fmod(angle_at(now_ms()), math.pi / 2)
    target = math.pi / 4 - 0.05
    time.sleep(math.fmod(target - phase + math.pi, math.pi / 2))


def capture(display, client, clock):
    """A screenshot and the window of milliseconds, per clock, that its frame may show."""
    wait_for_good_angle(lambda: clock_ms(clock))
    before = read_clocks()
    shot = display.screenshot()
    after = read_clocks()
    windows = {name: (before[name] - LAG_MS, after[name]) for name in distinct_clocks(before)}
    return Screen(shot, client), windows


def best_match(screen, windows, assets):
    """(mismatch, ms, clock name) of the rendering that matches the screen best, over the
    window of milliseconds of each clock in windows."""
    right = Search(screen, assets, draw_right)
    return sorted((right.best(*window) + (n,)) for n, window in windows.items())[0]


def compare(display, client, assets, pictures=None):
    """Takes the screenshot and returns a report: the best match with its clock, millisecond
    and mismatch, then each fault's best mismatch. Writes the screenshot and the renderings
    into the folder `pictures` when given."""
    clock = dict(CLOCKS)
    name = CLOCKS[0][0]
    for attempt in range(2):
        screen, windows = capture(display, client, clock[name])
        mismatch, ms, found = best_match(screen, windows, assets)
        if far_from_symmetric(angle_at(ms), math.pi / 8) or attempt == 1:
            break
        name = found  # the angle was aimed with a clock the program does not read: again
    return report(screen, windows, (mismatch, ms, found), assets, pictures)


def report(screen, windows, best, assets, pictures=None):
    """The report on a screen whose best match is best (from best_match): each fault searched
    over the same window, the pictures written into the folder `pictures` when given."""
    mismatch, ms, found = best
    result = {"clock": found, "ms": ms, "window": windows[found], "angle": angle_at(ms),
              "mismatch": mismatch, "faults": {}}
    for fault, draw in FAULTS.items():
        result["faults"][fault] = Search(screen, assets, draw).best(*windows[found])
    if pictures:
        os.makedirs(pictures, exist_ok=True)
        w, h = screen.width, screen.height
        save(os.path.join(pictures, "screen.png"), screen.pixels, w, h)
        save(os.path.join(pictures, "rendering.png"), draw_right(assets, angle_at(ms), w, h), w, h)
        for fault, (_, fault_ms) in result["faults"].items():
            save(os.path.join(pictures, fault.replace(" ", "_") + ".png"),
                 FAULTS[fault](assets, angle_at(fault_ms), w, h), w, h)
    return result


def summary(report):
    """One line: the best match, where it was found, and each fault's."""
    faults = ", ".join(f"{name} {mismatch:.1%}" for name, (mismatch, _)
                       in report["faults"].items())
    return (f"best match {report['mismatch']:.2%} at {report['clock']} "
            f"{report['ms']} ms (window {report['window'][0]}..{report['window'][1]}), "
            f"angle {report['angle']:.4f} rad; faults: {faults}")


def verdict(report):
    """None when the report passes: the angle away from the symmetric views, the best match
    within TOLERANCE and every fault far enough from it; otherwise what is wrong."""
    if not far_from_symmetric(report["angle"], math.pi / 8):
        return (f"the angle {report['angle']:.4f} rad could not be aimed away from the model's "
                "symmetric views")
    if report["mismatch"] > TOLERANCE:
        return (f"the screen differs from the rendering in {report['mismatch']:.1%} of the "
                f"model's pixels (at most {TOLERANCE:.0%} allowed; more than "
                f"{LEVELS} levels in a channel counts), best at {report['clock']} "
                f"{report['ms']} ms in the window {report['window']}")
    for name, (mismatch, ms) in report["faults"].items():
        bound = max(FAULT_FLOOR, FAULT_FACTOR * report["mismatch"])
        if mismatch < bound:
            return (f"a model {name} would match the screen within {mismatch:.1%} (at {ms} ms), "
                    f"too close to the right picture's {report['mismatch']:.1%} "
                    f"(at least {bound:.1%} needed)")
    return None


def save(path, pixels, w, h):
    preview.write_png(path, [[tuple(pixels[3 * (y * w + x):3 * (y * w + x) + 3])
                              for x in range(w)] for y in range(h)])
