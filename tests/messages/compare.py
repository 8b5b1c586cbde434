#!/usr/bin/env python3
"""Window messages on our layer against Wine's user32: the recorder (recorder.cpp) built for
Linux and for Windows, each run on an Xvfb of its own (with openbox, or with no window manager)
and driven from outside through the same scenario (xdotool's XTest input, the window manager's
requests), its log normalised (normalise below) and the two sequences compared. Every
difference must have its row in decisions.py; an undecided one fails the case.

  compare.py --window-manager bare|openbox [--scenario NAME ...] --linux RECORDER
             --windows RECORDER.exe --wine WINE --wineserver WINESERVER --prefix PREFIX
             --probe X11_PROBE --rc OPENBOX_RC --out DIR

The logs and the normalised sequences of the last run are left in DIR (NAME.ours.log,
NAME.wine.log, NAME.diff). Skips (status 77) when Wine, its prefix or the Windows build is not
there. Only the processes started here are stopped; the prefix's Wine server is ended after
each Wine run, as tests/wine does.
"""
import argparse
import difflib
import os
import re
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

sys.path.insert(0, HERE)
import decisions  # noqa: E402
from names import NAME_OF  # noqa: E402

READY_MARK = "varnelle-prefix-ready"  # what tests/wine's prefix case leaves once made
# How long the log must stay unchanged, ending idle, before the next step: Wine's X11 driver
# handles an event a little after the server has it, and the window manager's answer to a
# request comes later still.
SETTLE_SECONDS = 0.6
STEP_TIMEOUT = 20


# -- the scenarios -------------------------------------------------------------------------
# Each is a list of steps after the window has been shown and has settled; a step is a function
# of the run, and the log is let settle after each. Unless the scenario's last step ends the
# recorder itself, a close request (WM_DELETE_WINDOW, as a window manager's close button sends)
# ends it.

def key(*names):
    return lambda run: run.xdotool("key", "--delay", "80", *names)


def hold(name, seconds):
    def step(run):
        run.xdotool("keydown", name)
        time.sleep(seconds)
        run.xdotool("keyup", name)
    return step


def resize(run):
    run.xdotool("windowsize", run.window, "250", "200")


def minimise(run):
    run.xdotool("windowminimize", run.window)


def restore(run):
    run.xdotool("windowactivate", run.window)


def focus_away_and_back(run):
    other = run.display.start(["xlogo", "-geometry", "100x100+500+400"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    logo = h.wait_until("xlogo's window", lambda: run.find("^xlogo$"), 10)
    run.focus(logo)
    run.settle()
    run.focus(run.window)
    run.settle()
    other.terminate()
    other.wait(timeout=5)


def mouse_over(run):
    # A fixed place inside the client area: the two sides' client areas need not be the same
    # size (whose frame it is differs), and the client position is compared.
    client = run.client()
    run.xdotool("mousemove", str(client[0] + 40), str(client[1] + 30))


def focus_window(run):
    run.focus(run.window)


def click(button):
    return lambda run: run.xdotool("click", str(button))


SCENARIOS = {
    # Start, show, idle, close.
    "start": [],
    # Another window takes the keyboard focus, then the window gets it back.
    "focus": [focus_away_and_back],
    # A letter, a letter held until it repeats, a digit, keypad 5, an extended key, F10, Alt alone, then Alt+F4 (under openbox
    # the window manager takes Alt+F4 and asks the window to close).
    "keys": [focus_window, key("a"), hold("b", 0.8), key("5"), key("KP_5"), key("Right"), key("F10"), key("Alt_L"),
             key("alt+F4")],
    # Onto the client area, the three buttons, a wheel notch each way.
    "mouse": [focus_window, mouse_over, click(1), click(2), click(3), click(4), click(5)],
    # The window manager gives the window a new size (openbox only).
    "resize": [resize],
    # The window manager minimises the window, then restores it (openbox only).
    "minimise": [minimise, restore],
}
# What needs a window manager to mean anything.
NEEDS_WINDOW_MANAGER = {"resize", "minimise"}
# Scenarios whose last step closes the window (without a window manager, Alt+F4 reaches the
# window and its default processing closes it; with openbox, openbox closes it).
ENDS_ITSELF = {"keys"}


def settle(side, text_now, ended):
    """Waits until the recorder has been idle, its log (text_now()) unchanged, for
    SETTLE_SECONDS, or has ended (ended()) with the loop's end."""
    deadline = time.monotonic() + STEP_TIMEOUT
    last, since = None, time.monotonic()
    while True:
        text = text_now()
        if text != last:
            last, since = text, time.monotonic()
        elif text.endswith(("idle\n", "end\n")) and time.monotonic() - since >= SETTLE_SECONDS:
            return
        if ended() and text.endswith("end\n"):
            return
        if time.monotonic() > deadline:
            raise h.Failure(f"{side}: the recorder did not settle within {STEP_TIMEOUT} s")
        time.sleep(0.05)


class Run:
    """One recorder on one display, from its start to its end."""

    def __init__(self, display, args, side, folder):
        self.display = display
        self.args = args
        self.side = side
        self.log = os.path.join(folder, "messages.log")
        if side == "wine":
            command = [args.wine, args.windows]
        else:
            command = [args.linux]
        self.process = display.start(command, cwd=folder, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.DEVNULL)
        self.window = None

    def text(self):
        try:
            with open(self.log, errors="replace") as f:
                return f.read()
        except FileNotFoundError:
            return ""

    def settle(self):
        settle(self.side, self.text, lambda: self.process.poll() is not None)

    def xdotool(self, *words):
        h.run(["xdotool"] + list(words), self.display.env)

    def find(self, pattern):
        out = h.run(["xdotool", "search", "--onlyvisible", "--name", pattern], self.display.env,
                    check_status=False).split()
        return out[0] if out else None

    def focus(self, window):
        if self.display.window_manager:
            self.xdotool("windowactivate", "--sync", window)
        else:
            self.xdotool("windowfocus", "--sync", window)

    def client(self):
        return self.display.geometry(self.window, self.args.probe)["client"]

    def close(self):
        h.run([self.args.probe, "close", self.window], self.display.env)

    def wait_end(self):
        try:
            status = self.process.wait(timeout=STEP_TIMEOUT)
        except subprocess.TimeoutExpired:
            raise h.Failure(f"{self.side}: the recorder did not end within {STEP_TIMEOUT} s")
        check(status == 0, f"{self.side}: the recorder ended with status {status}")
        check(self.text().endswith("end\n"), f"{self.side}: the log does not end with the loop's end")


def record(args, side, scenario):
    """Runs the scenario on a display of its own; returns the recorder's log."""
    wm = args.window_manager == "openbox"
    with h.Display(window_manager=wm, rc_file=args.rc) as display, \
            tempfile.TemporaryDirectory() as folder:
        if side == "wine":
            display.env = h.wine_env(args.prefix, display.env, "-all")
        try:
            run = Run(display, args, side, folder)
            run.window = h.wait_until("the recorder's window", lambda: run.find(f"^{h.TITLE}$"), 30)
            run.settle()
            for step in SCENARIOS[scenario]:
                step(run)
                run.settle()
            if scenario not in ENDS_ITSELF:
                run.close()
            run.wait_end()
            return run.text()
        finally:
            if side == "wine":
                subprocess.run([args.wineserver, "-k"], env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
                subprocess.run([args.wineserver, "-w"], env=display.env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)


# -- normalising ---------------------------------------------------------------------------
# The one place where fields that legitimately differ between two runs are made alike:
# - handles: the recorder's window is W, none 0, any other handle H (the desktop, a window of
#   another program, a device context, a keyboard layout): handle values are each system's own;
# - screen positions: where the desktop puts the window, and so every screen coordinate, is the
#   window manager's choice and not the same on two displays one after the other: the
#   positions of WM_MOVE, WM_NCHITTEST, WM_MOUSEWHEEL and WINDOWPOS x, y become "pos";
# - pointers (WM_GETMINMAXINFO, WM_NCCALCSIZE, WM_CREATE, the WINDOWPOS messages' lParam,
#   WM_GETTEXT's buffer): an address; what they point to is in the recorder's fields;
# - idle lines: how many batches the input arrives in is timing, not behaviour (each peek is
#   still compared, as the queued call it dispatches);
# - a held key's repeats: how many the X server's autorepeat gives in the time the key is
#   held is its timer's, so a repeat that is the same as the one before it, with all it causes
#   (its character included), counts once (the first repeat still differs from the press in its
#   lParam, and is compared).
SCREEN_POSITION = {"WM_MOVE", "WM_NCHITTEST", "WM_MOUSEWHEEL", "WM_CONTEXTMENU"}
POINTER_LPARAM = {"WM_GETMINMAXINFO", "WM_NCCALCSIZE", "WM_CREATE", "WM_NCCREATE",
                  "WM_WINDOWPOSCHANGING", "WM_WINDOWPOSCHANGED", "WM_GETTEXT", "WM_SETTEXT"}
HANDLE_WPARAM = {"WM_SETCURSOR", "WM_MOUSEACTIVATE", "WM_SETFOCUS", "WM_KILLFOCUS",
                 "WM_CONTEXTMENU", "WM_ERASEBKGND"}
HANDLE_LPARAM = {"WM_ACTIVATE", "WM_NCACTIVATE", "WM_IME_SELECT"}
WINDOWPOS_POSITION = re.compile(r" x=-?\d+ y=-?\d+")
RECT = re.compile(r" rect=\S+")


class Line:
    """One normalised record, compared by its text."""

    def __init__(self, text):
        self.text = text


def normalise(log):
    lines = []
    window = None
    handles = {"0": "0"}

    def handle(value):
        if value in handles:
            return handles[value]
        return "W" if value == window else "H"

    for raw in log.splitlines():
        words = raw.split()
        if not words or words[0] == "idle":
            continue
        if words[0] == "window":
            window = words[1]
            handles[window] = "W"
            continue
        if words[0] == "call":
            if window is None:
                window = words[3]  # the creation messages come before CreateWindowExA returns
                handles[window] = "W"
            depth, kind, hwnd, message, wparam, lparam = words[1:7]
            fields = " ".join(words[7:])
            name = NAME_OF.get(int(message, 16), f"0x{message}")
            if name in HANDLE_WPARAM:
                wparam = handle(wparam)
            if name in HANDLE_LPARAM:
                lparam = handle(lparam)
            if name in SCREEN_POSITION:
                lparam = "pos"
            if name in POINTER_LPARAM:
                lparam = "ptr"
            fields = WINDOWPOS_POSITION.sub(" pos", " " + fields).strip()
            fields = RECT.sub(" rect", " " + fields).strip()
            text = f"call {depth} {kind} {handle(hwnd)} {name} {wparam} {lparam} {fields}".strip()
        elif words[0] == "ret":
            depth, message, result = words[1:4]
            name = NAME_OF.get(int(message, 16), f"0x{message}")
            text = f"ret {depth} {name} {result}"
        elif words[0] == "peek":
            hwnd, message, wparam, lparam = words[1:5]
            name = NAME_OF.get(int(message, 16), f"0x{message}")
            if name in SCREEN_POSITION:
                lparam = "pos"
            text = f"peek {handle(hwnd)} {name} {wparam} {lparam}"
        else:
            text = raw
        lines.append(Line(text))
    return collapse_repeats(lines)


def is_repeat(line):
    words = line.text.split()
    return (words[0] == "peek" and words[2] in ("WM_KEYDOWN", "WM_SYSKEYDOWN")
            and int(words[4], 16) & 0x40000000 != 0)


def collapse_repeats(lines):
    """Drops each key repeat that is the same as the one just before, with what it causes up to
    the next peek of anything but the character it makes."""
    blocks, block = [], []
    for line in lines:
        words = line.text.split()
        if words[0] == "peek" and words[2] not in ("WM_CHAR", "WM_SYSCHAR") and block:
            blocks.append(block)
            block = []
        block.append(line)
    blocks.append(block)
    kept = []
    for i, b in enumerate(blocks):
        if i > 0 and is_repeat(b[0]) and [l.text for l in b] == [l.text for l in blocks[i - 1]]:
            continue
        kept.extend(b)
    return kept


# -- comparing -----------------------------------------------------------------------------

def compare(scenario, window_manager, ours, wine, rows=decisions.ROWS, sides=("wine", "ours")):
    """The differences between the two normalised sequences that no decision covers, and the
    decisions that were used, as (undecided lines, decided lines). wine is the reference
    sequence and ours the one held against it, their sides named as rows names them."""
    undecided, decided = [], []
    matcher = difflib.SequenceMatcher(a=[l.text for l in wine], b=[l.text for l in ours],
                                      autojunk=False)
    for tag, i1, i2, j1, j2 in matcher.get_opcodes():
        if tag == "equal":
            continue
        left, right = wine[i1:i2], ours[j1:j2]
        if tag == "replace":
            # Line against line: a line of Wine's and one of ours in the same stretch are
            # decided together where a row says the two may differ there.
            unpaired_right = list(right)
            unpaired_left = []
            for w in left:
                for o in unpaired_right:
                    row = decisions.find_pair(w, o, scenario, window_manager, rows)
                    if row is not None:
                        decided.append((row, f"{sides[0]}: {w.text} / {sides[1]}: {o.text}"))
                        unpaired_right.remove(o)
                        break
                else:
                    unpaired_left.append(w)
            left, right = unpaired_left, unpaired_right
        for side, lines in ((sides[0], left), (sides[1], right)):
            for line in lines:
                row = decisions.find(side, line, scenario, window_manager, rows)
                if row is None:
                    undecided.append(f"only {side}: {line.text}")
                else:
                    decided.append((row, f"only {side}: {line.text}"))
    return undecided, decided


def write(path, text):
    with open(path, "w") as f:
        f.write(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--scenario", action="append", choices=sorted(SCENARIOS))
    parser.add_argument("--window-manager", required=True, choices=["bare", "openbox"])
    for name in ("linux", "windows", "wine", "wineserver", "prefix", "probe", "rc", "out"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--dump", action="store_true", help="print both normalised sequences")
    args = parser.parse_args()
    for name in ("linux", "windows", "prefix", "probe", "rc", "out"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    scenarios = args.scenario or list(SCENARIOS)
    if args.window_manager == "bare":
        scenarios = [s for s in scenarios if s not in NEEDS_WINDOW_MANAGER]
    missing = [what for what, path in (("Wine", args.wine), ("the Wine server", args.wineserver),
                                       ("the Windows recorder", args.windows))
               if not path or not os.path.exists(path)]
    if not os.path.exists(os.path.join(args.prefix, READY_MARK)):
        missing.append(f"the Wine prefix {args.prefix} (the wine.prefix case makes it)")
    if missing:
        print(f"SKIPPED: no {', no '.join(missing)}")
        return h.SKIP
    os.makedirs(args.out, exist_ok=True)
    failures = []
    for scenario in scenarios:
        try:
            logs = {side: record(args, side, scenario) for side in ("ours", "wine")}
        except h.Failure as failure:
            failures.append(f"{scenario}: {failure}")
            print(f"{scenario}: FAILED: {failure}")
            continue
        failure = hold_against(args.out, scenario, args.window_manager, logs, ("wine", "ours"),
                               ("Wine's", "ours"), decisions.ROWS, args.dump)
        if failure:
            failures.append(failure)
    return finish(failures)


def hold_against(out, scenario, window_manager, logs, sides, labels, rows, dump, name=None):
    """Writes both logs (logs[side], sides the reference's and the other's), their difference,
    and prints what the comparison found; returns the failure, or None. The decisions are
    those of scenario; the files and lines are named name (by default the scenario)."""
    name = name or scenario
    for side, log in logs.items():
        write(os.path.join(out, f"{name}.{side}.log"), log)
    reference, other = normalise(logs[sides[0]]), normalise(logs[sides[1]])
    diff = "\n".join(difflib.unified_diff([l.text for l in reference], [l.text for l in other],
                                          sides[0], sides[1], lineterm="", n=3))
    write(os.path.join(out, f"{name}.diff"), diff + "\n")
    if dump:
        for side, lines in zip(sides, (reference, other)):
            print(f"== {name}: {side}\n" + "\n".join(l.text for l in lines))
    undecided, decided = compare(scenario, window_manager, other, reference, rows, sides)
    names = sorted({row.name for row, _ in decided})
    print(f"{name}: {len(other)} lines {labels[1]}, {len(reference)} {labels[0]}; "
          f"{len(decided)} decided differences ({', '.join(names) or 'none'}), "
          f"{len(undecided)} undecided")
    if not undecided:
        return None
    print("\n".join("  " + u for u in undecided))
    print(f"  (the whole difference: {os.path.join(out, name + '.diff')})")
    return f"{name}: {len(undecided)} undecided differences"


def finish(failures):
    if failures:
        print("FAILED: " + "; ".join(failures))
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
