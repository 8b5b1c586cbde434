#!/usr/bin/env python3
"""Window messages on the page against our layer on the desktop: the recorder (recorder.cpp)
built for the page (build-web/recorder/, by the web build) runs in headless Chromium, driven
through the DevTools protocol (tests/web/devtools.py) with the keys and mouse of compare.py's
scenarios as a browser can give them; the recorder built for Linux runs the same scenario on an
Xvfb of its own without a window manager, as compare.py runs it. Both logs are normalised by
compare.normalise and compared by compare.compare; every difference must have its row in
decisions.PAGE_ROWS, and an undecided one fails the case.

  compare_page.py [--scenario NAME ...] --linux RECORDER --page RECORDER_PAGE_DIR
                  --chromium CHROMIUM --probe X11_PROBE --rc OPENBOX_RC --out DIR

The logs and the difference of the last run are left in DIR (NAME.desktop.log, NAME.page.log,
NAME.diff). Skips (status 77) when chromium or the recorder's page is missing.
"""
import argparse
import os
import signal
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "web"))
import compare  # noqa: E402
import decisions  # noqa: E402
import web_tests  # noqa: E402
from compare import h  # noqa: E402

PAGE_FILES = ("index.html", "messages_recorder.js", "messages_recorder.wasm")
START_SECONDS = 60
# The recorder's log in the page's file system; '' until the recorder has opened it.
LOG_TEXT = ("(() => { try { return new TextDecoder().decode(Module.FS.readFile("
            "'/messages.log')); } catch (e) { return ''; } })()")
# Input.dispatchKeyEvent's modifier bits.
ALT = 1


# -- the scenarios, as the page is given them ----------------------------------------------
# compare.SCENARIOS' steps in the browser's terms: the same keys (named by their DOM code, the
# rest of each key taken from the physical key table), the same place in the client area, the
# same buttons and wheel notches. A scenario that does not end itself ends with the page's
# close button, the page's stand-in for the window manager's close request.

class PageRun:
    """The recorder's page in a fresh browser, from its start to its end."""

    def __init__(self, page):
        self.page = page
        self.keys = {row[0]: row for row in web_tests.key_table()}

    def text(self):
        return self.page.evaluate(LOG_TEXT) or ""

    def ended(self):
        return self.page.evaluate("varnelle.state") == "ended"

    def settle(self):
        compare.settle("page", self.text, self.ended)

    def key_event(self, kind, code, modifiers=0, repeat=False):
        _, vk, _, _, character = self.keys[code]
        params = web_tests.key_event(kind, code, vk, character)
        params["modifiers"] = modifiers
        if repeat:
            params["autoRepeat"] = True
        self.page.browser.send("Input.dispatchKeyEvent", params)

    def client(self):
        return self.page.canvas_rect()

    def mouse(self, kind, **params):
        x, y = self.client()[:2]
        params.update({"type": kind, "x": x + 40, "y": y + 30})
        self.page.browser.send("Input.dispatchMouseEvent", params)

    def close(self, how):
        how(self.page)


def key(*codes):
    """Each key pressed and released, as xdotool's key does. A browser reports Alt's own
    key-down with the Alt modifier already held, its key-up without."""
    def step(run):
        for code in codes:
            run.key_event("keyDown", code, ALT if code.startswith("Alt") else 0)
            time.sleep(0.08)
            run.key_event("keyUp", code)
    return step


def keypad(code):
    """A keypad key as xdotool types its keysym on an Xvfb whose NumLock is off: NumLock
    pressed, the key pressed, NumLock released, the key released."""
    def step(run):
        run.key_event("keyDown", "NumLock")
        run.key_event("keyDown", code)
        run.key_event("keyUp", "NumLock")
        run.key_event("keyUp", code)
    return step


def alt_with(code):
    def step(run):
        run.key_event("keyDown", "AltLeft", ALT)
        run.key_event("keyDown", code, ALT)
        run.key_event("keyUp", code, ALT)
        run.key_event("keyUp", "AltLeft")
    return step


def hold(code, seconds):
    # A browser reports a held key as key-downs marked as repeats, at the keyboard's rate
    # (about 30 a second after a delay); the comparison counts a run of repeats once.
    def step(run):
        run.key_event("keyDown", code)
        time.sleep(0.5)
        end = time.monotonic() + seconds - 0.5
        while time.monotonic() < end:
            run.key_event("keyDown", code, repeat=True)
            time.sleep(0.033)
        run.key_event("keyUp", code)
    return step


def focus_canvas(run):
    run.page.evaluate("document.getElementById('canvas').focus(), true")


def focus_away_and_back(run):
    # Another page of the browser takes the focus, as another window does on the desktop (the
    # page's window gets its blur), and the recorder's page is brought back to the front (its
    # focus). A page behind another gets no animation frames, so the recorder, waiting for
    # one, handles the blur only once it is in front again: what the browser reports is waited
    # for instead of the recorder's log meanwhile.
    browser = run.page.browser
    other = browser.call("Target.createTarget", {"url": "about:blank"})["targetId"]
    browser.wait_for("the recorder's page to lose the focus", "!document.hasFocus()",
                     compare.STEP_TIMEOUT)
    browser.send("Page.bringToFront")
    browser.wait_for("the recorder's page to have the focus again", "document.hasFocus()",
                     compare.STEP_TIMEOUT)
    run.settle()
    browser.call("Target.closeTarget", {"targetId": other})


def mouse_over(run):
    run.mouse("mouseMoved", button="none", buttons=0)


# The DOM's button names and the buttons bit each holds down.
BUTTONS = {1: ("left", 1), 2: ("middle", 4), 3: ("right", 2)}


def click(button):
    def step(run):
        if button in BUTTONS:
            name, bit = BUTTONS[button]
            run.mouse("mousePressed", button=name, buttons=bit, clickCount=1)
            run.mouse("mouseReleased", button=name, buttons=0, clickCount=1)
        else:
            # X's buttons 4 and 5 are a wheel notch away from the user and towards them.
            run.mouse("mouseWheel", button="none", deltaX=0, deltaY=-120 if button == 4 else 120)
    return step


# Each scenario's steps; a scenario that does not end itself ends by the close button.
SCENARIOS = {
    "start": [],
    "focus": [focus_away_and_back],
    "keys": [focus_canvas, key("KeyA"), hold("KeyB", 0.8), key("Digit5"), keypad("Numpad5"),
             key("ArrowRight"), key("F10"), key("AltLeft"), alt_with("F4")],
    "mouse": [focus_canvas, mouse_over, click(1), click(2), click(3), click(4), click(5)],
}
assert set(SCENARIOS) == set(compare.SCENARIOS) - compare.NEEDS_WINDOW_MANAGER
# The page's other close, leaving the page, held against the desktop's start and close.
LEAVE = "leave"
SCENARIOS[LEAVE] = []


def desktop_scenario(scenario):
    return "start" if scenario == LEAVE else scenario


def record_page(args, scenario):
    """Runs the scenario on the recorder's page; returns the recorder's log."""
    with web_tests.Page(args.page, args.chromium) as page:
        run = PageRun(page)
        def made():
            if run.ended():
                raise h.Failure(f"page: the recorder ended before its window was made; "
                                f"console: {page.browser.messages()}")
            return "\nwindow " in run.text()
        h.wait_until("the recorder's window", made, START_SECONDS)
        run.settle()
        for step in SCENARIOS[scenario]:
            step(run)
            run.settle()
        if scenario not in compare.ENDS_ITSELF:
            run.close(web_tests.leave_page if scenario == LEAVE else web_tests.click_close_button)
        try:
            page.wait_ended(compare.STEP_TIMEOUT)
        except h.Failure as failure:
            raise h.Failure(f"page: {failure}; its log ends {run.text()[-300:]!r}")
        status = page.evaluate("varnelle.exitStatus")
        h.check(status == 0, f"page: the recorder ended with status {status}")
        text = run.text()
        h.check(text.endswith("end\n"), "page: the log does not end with the loop's end")
        return text


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    for name in ("linux", "page", "chromium", "probe", "rc", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--dump", action="store_true", help="print both normalised sequences")
    args = parser.parse_args()
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    for name in ("linux", "page", "probe", "rc", "out"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    args.window_manager = "bare"  # the desktop side, as compare.record reads it
    if not os.access(args.chromium, os.X_OK):
        print(f"SKIPPED: {args.chromium} is not installed (scripts/install-deps.sh --test)")
        return h.SKIP
    missing = [n for n in PAGE_FILES if not os.path.isfile(os.path.join(args.page, n))]
    if missing:
        print(f"SKIPPED: no recorder page in {args.page} (scripts/build-web.sh builds it): "
              f"{', '.join(missing)} missing")
        return h.SKIP
    os.makedirs(args.out, exist_ok=True)
    failures = []
    for scenario in args.scenario or list(SCENARIOS):
        try:
            logs = {"desktop": compare.record(args, "ours", desktop_scenario(scenario)),
                    "page": record_page(args, scenario)}
        except h.Failure as failure:
            failures.append(f"{scenario}: {failure}")
            print(f"{scenario}: FAILED: {failure}")
            continue
        failure = compare.hold_against(args.out, desktop_scenario(scenario), "bare", logs,
                                       ("desktop", "page"), ("the desktop's", "the page's"),
                                       decisions.PAGE_ROWS, args.dump, name=scenario)
        if failure:
            failures.append(failure)
    return compare.finish(failures)


if __name__ == "__main__":
    sys.exit(main())
