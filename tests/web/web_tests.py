"""The program's web page in headless Chromium (WebGL 2 on SwiftShader), served from 127.0.0.1
and driven through the DevTools protocol (devtools.py). One case a run, chosen by --case:

  canvas        the canvas is 300x300 CSS and drawing-buffer pixels, the title is the window's,
                and the picture's corners and the background around the model are exactly
                D3DCOLOR_XRGB(0,0,255)
  turning       two captures half a second apart differ, and the model covers the centre of both
  picture       the canvas matches tools/preview.py's rendering at the page's clock, with the
                tolerance, search and fault renderings of e2e.picture (tests/e2e/picture.py);
                saves a screenshot of the whole page
  missing_model the page served without Tiger.x: the failed start's one line in #output and as
                a console error, #ended says status 1, exitStatus is 1, no frame was drawn, and
                no other error, warning or exception than the browser's 404 for the file
  close         the close button and leaving the page (its beforeunload event) each end
                the program with status 0, the page says so, no frame is drawn after it and
                the console has no error, warning or exception
  hostile       each model of tests/e2e/hostile_models.py served as Tiger.x is refused with its
                one line and status 1, and nothing else reaches the console
  quiet         a normal run writes nothing and the console has no error, warning or exception
  keys          every row of the physical key table (platform/win32/keys.cpp), pressed and
                released on the page as a keyboard would, reaches the program as WM_KEYDOWN
                (WM_SYSKEYDOWN for Alt and F10), its WM_CHAR and WM_KEYUP with every lParam bit,
                as tests/win32 checks the same rows on the desktop; a key without a row gives
                nothing, its text included

The canvas is read with Page.captureScreenshot clipped to it, not canvas.toDataURL: the device
makes its context without preserveDrawingBuffer, so once a frame has been shown the drawing
buffer may already be cleared and toDataURL would read that, not the picture; the screenshot is
what the compositor shows, what a user sees.

Exit status: 0 passed, 1 failed, 77 (ctest's skip) when chromium or the built page is missing.
"""
import argparse
import math
import os
import shutil
import signal
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))
import devtools  # noqa: E402
import harness  # noqa: E402
import hostile_models  # noqa: E402
import picture  # noqa: E402
from harness import Failure, Skip, check  # noqa: E402

TITLE = "Quillfen 06: Varnelle"
BLUE = (0, 0, 255)
SIZE = 300
PAGE_FILES = ("index.html", "varnelle.js", "varnelle.wasm", "Tiger.x", "tiger_skin.bmp")
# The model never comes nearer the canvas's edges than 40 pixels at any angle (tools/preview.py,
# every sixteenth of a turn): a band of 24 pixels along each edge is background.
BORDER = 24
START_SECONDS = 60   # SwiftShader compiles the shaders in software; two cores may be busy
CLOSE_SECONDS = 5


class Page:
    """The page of a folder, open in a fresh browser."""

    def __init__(self, folder, chromium):
        self.server = devtools.Server(folder)
        self.browser = devtools.Browser(chromium)

    def __enter__(self):
        self.server.__enter__()
        try:
            self.browser.__enter__()
            self.browser.navigate(self.server.url)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        self.browser.__exit__(*exc)
        self.server.__exit__(*exc)
        return False

    def evaluate(self, expression):
        return self.browser.evaluate(expression)

    def state(self):
        return self.evaluate("window.varnelle ? window.varnelle.state : 'no window.varnelle'")

    def wait_running(self, frames=3):
        """Waits until the program has presented a few frames; fails at once if it ended."""
        def drawing():
            v = self.evaluate("window.varnelle ? [window.varnelle.state, window.varnelle.frames,"
                              " document.getElementById('output').textContent] : null")
            if v and v[0] == "ended":
                raise Failure(f"the program ended instead of drawing; #output: {v[2]!r}; "
                              f"console: {self.browser.messages()}")
            return v and v[0] == "running" and v[1] >= frames
        try:
            devtools.wait_until(f"the page to present {frames} frames", drawing, START_SECONDS)
        except Failure as failure:
            raise Failure(f"{failure}: {self.describe()}")

    def describe(self):
        """What the page shows now, for a failure's message."""
        v = self.evaluate("window.varnelle ? [window.varnelle.state, window.varnelle.frames] "
                          ": null")
        said = self.evaluate("(document.getElementById('output') || {}).textContent")
        return (f"window.varnelle {'is missing' if v is None else f'state {v[0]!r}, {v[1]} frames'}"
                f", #output {said!r}, console {troubles(self)!r}")

    def wait_ended(self, timeout):
        try:
            self.browser.wait_for("the program to end", "window.varnelle && "
                                  "window.varnelle.state === 'ended'", timeout)
        except Failure as failure:
            raise Failure(f"{failure}: {self.describe()}")

    def canvas_rect(self):
        return tuple(self.evaluate(
            "(() => { const r = document.getElementById('canvas').getBoundingClientRect();"
            " return [r.x, r.y, r.width, r.height]; })()"))

    def capture(self):
        """The canvas as shown: SIZE x SIZE RGB bytes."""
        w, h, rgb = self.browser.screenshot(self.canvas_rect())
        check((w, h) == (SIZE, SIZE), f"the canvas's screenshot is {w}x{h}, not {SIZE}x{SIZE}")
        return rgb

    def text(self, element):
        return self.evaluate(f"document.getElementById({element!r}).textContent")

    def save_page(self, path):
        """A screenshot of the page around the canvas and the close button, with as much of
        the page beyond them to the right and below as there is to the left and above."""
        right, bottom = self.evaluate(
            "(() => { let l = 1e9, t = 1e9, r = 0, b = 0; for (const id of ['canvas', 'close']) {"
            " const q = document.getElementById(id).getBoundingClientRect();"
            " l = Math.min(l, q.left); t = Math.min(t, q.top); r = Math.max(r, q.right);"
            " b = Math.max(b, q.bottom); } return [Math.ceil(r + l), Math.ceil(b + t)]; })()")
        w, h, rgb = self.browser.screenshot((0, 0, right, bottom))
        picture.save(path, rgb, w, h)


def troubles(page, allowed=()):
    """The console's errors, warnings and exceptions so far, less those allowed(message) is
    true of."""
    return [m for m in page.browser.messages()
            if (m[0] == "exception" or m[1] in ("error", "warning"))
            and not any(allow(m) for allow in allowed)]


def pixel(rgb, x, y):
    i = 3 * (y * SIZE + x)
    return tuple(rgb[i:i + 3])


def check_centre(rgb, what):
    c = SIZE // 2
    patch = [pixel(rgb, c + dx, c + dy) for dx in range(-4, 5) for dy in range(-4, 5)]
    covered = sum(1 for p in patch if p != BLUE)
    check(covered * 2 > len(patch),
          f"{what}: the centre shows background, not the model ({covered}/81 pixels not blue)")


def copy_page_without_model(page, folder):
    """Everything the page has (its icon too) but the model."""
    for name in os.listdir(page):
        source = os.path.join(page, name)
        if name != "Tiger.x" and os.path.isfile(source):
            shutil.copy(source, folder)


# -- the cases -------------------------------------------------------------------------------
def case_canvas(args):
    with Page(args.page, args.chromium) as page:
        page.wait_running()
        rect = page.canvas_rect()
        check(rect[2:] == (SIZE, SIZE), f"the canvas is {rect[2]}x{rect[3]} CSS pixels, "
                                        f"not {SIZE}x{SIZE}")
        buffer = page.evaluate("(() => { const c = document.getElementById('canvas');"
                               " return [c.width, c.height]; })()")
        check(tuple(buffer) == (SIZE, SIZE),
              f"the canvas's drawing buffer is {buffer[0]}x{buffer[1]}, not {SIZE}x{SIZE}")
        title = page.evaluate("document.title")
        check(title == TITLE, f"the page's title is {title!r}, not {TITLE!r}")
        rgb = page.capture()
        not_blue = [(x, y, pixel(rgb, x, y)) for y in range(SIZE) for x in range(SIZE)
                    if (x < BORDER or x >= SIZE - BORDER or y < BORDER or y >= SIZE - BORDER)
                    and pixel(rgb, x, y) != BLUE]
        check(not not_blue, f"{len(not_blue)} pixels of the background along the edges are not "
                            f"pure blue {BLUE}, the first {not_blue[:4]}")
        check_centre(rgb, "the first capture")


def case_turning(args):
    with Page(args.page, args.chromium) as page:
        page.wait_running()
        first = page.capture()
        time.sleep(0.5)
        second = page.capture()
        check_centre(first, "the first capture")
        check_centre(second, "the capture half a second later")
        differing = sum(1 for i in range(0, len(first), 3) if first[i:i + 3] != second[i:i + 3])
        check(differing > 0, "two captures half a second apart are the same: the model does "
                             "not turn (or the canvas is not updated)")
        print(f"{differing} pixels changed in half a second")


def case_picture(args):
    with Page(args.page, args.chromium) as page:
        page.wait_running(frames=10)
        os.makedirs(args.pictures, exist_ok=True)
        page.save_page(os.path.join(args.pictures, "web-page.png"))

        def now():
            return page.evaluate("window.varnelle.clock()")

        report = None
        for attempt in range(2):
            picture.wait_for_good_angle(now)
            before = now()
            rgb = page.capture()
            after = now()
            windows = {"the page's clock": (before - picture.LAG_MS, after)}
            screen = picture.Screen(CanvasShot(rgb), (0, 0, SIZE, SIZE))
            best = picture.best_match(screen, windows, args.assets)
            # A capture that took long lands away from the angle aimed at: once more.
            if picture.far_from_symmetric(picture.angle_at(best[1]), math.pi / 8) or attempt:
                break
        report = picture.report(screen, windows, best, args.assets, args.pictures)
        print(picture.summary(report))
        problem = picture.verdict(report)
        check(problem is None, problem + f" (pictures in {args.pictures})" if problem else "")
        check(page.state() == "running", "the program ended while its picture was checked")


class CanvasShot:
    """The canvas's capture, as picture.Screen reads a screenshot."""

    def __init__(self, rgb):
        self.rgb = rgb

    def region(self, rect):
        check(tuple(rect) == (0, 0, SIZE, SIZE), f"unexpected region {rect}")
        return self.rgb


def case_missing_model(args):
    with tempfile.TemporaryDirectory() as folder:
        copy_page_without_model(args.page, folder)
        with Page(folder, args.chromium) as page:
            page.wait_ended(START_SECONDS)
            lines = [line for line in page.text("output").split("\n") if line]
            check(len(lines) == 1, f"#output holds {len(lines)} lines, not the failed start's "
                                   f"one: {lines!r}")
            line = lines[0]
            check("Tiger.x" in line, f"the line does not name the file: {line!r}")
            errors = [text for kind, level, text in page.browser.messages()
                      if kind == "console" and level == "error"]
            check(any(text.strip() == line for text in errors),
                  f"the console has no error {line!r}; its errors: {errors!r}")
            ended = page.text("ended")
            expected = "The program has ended (exit status 1)."
            check(ended == expected, f"#ended says {ended!r}, not {expected!r}")
            status = page.evaluate("window.varnelle.exitStatus")
            check(status == 1, f"window.varnelle.exitStatus is {status!r}, not 1")
            frames = page.evaluate("window.varnelle.frames")
            check(frames == 0, f"{frames} frames were presented by a start that failed")
            # Besides the line, only the browser's own report of the request that found nothing.
            others = troubles(page, (
                lambda m: m[0] == "console" and m[2].strip() == line,
                lambda m: m[0] == "log" and " 404 " in m[2] and m[2].endswith("/Tiger.x)")))
            check(not others, f"the failed start also gave {others!r}")
            print(f"the one line: {line}")


def case_hostile(args):
    # The models whose sizes once took the desktop builds down (tests/e2e/hostile_models.py):
    # each refused with its one line in the page too, by our own inflater and a 32-bit loader.
    caps = hostile_models.Caps(0xFFFFFF, 0xFFFFFF, 32)  # the device's caps, wasm32's word size
    with tempfile.TemporaryDirectory() as folder:
        copy_page_without_model(args.page, folder)
        for model in hostile_models.models(caps):
            with open(os.path.join(folder, "Tiger.x"), "wb") as f:
                f.write(model.content)
            with Page(folder, args.chromium) as page:
                page.wait_ended(START_SECONDS)
                lines = [line for line in page.text("output").split("\n") if line]
                expected = 'varnelle: the model "Tiger.x" could not be loaded: ' + model.reason
                check(lines == [expected], f"{model.name}: #output holds {lines!r}, not "
                                           f"[{expected!r}]")
                status = page.evaluate("window.varnelle.exitStatus")
                check(status == 1, f"{model.name}: window.varnelle.exitStatus is {status!r}, not 1")
                others = troubles(page, (lambda m: m[0] == "console" and m[2].strip() == expected,))
                check(not others, f"{model.name}: the console also has {others!r}")
                print(f"{model.name}: {len(model.content)} bytes, refused")


def click_close_button(page):
    x, y = page.evaluate("(() => { const r = document.getElementById('close')"
                         ".getBoundingClientRect(); return [r.x + r.width / 2,"
                         " r.y + r.height / 2]; })()")
    page.browser.click(x, y)


def leave_page(page):
    # What the browser fires first when the page is being left (a reload, a link, the tab
    # closed). The page itself cannot be watched once it is gone, so the event is fired here
    # and the page kept.
    page.evaluate("window.dispatchEvent(new Event('beforeunload')), true")


# Every way a user closes the page's window, each in a fresh page. (Alt+F4 is the browser's:
# it closes the tab, which is leaving the page.)
CLOSES = (("the close button", click_close_button), ("leaving the page", leave_page))


def case_close(args):
    for how, close in CLOSES:
        with Page(args.page, args.chromium) as page:
            page.wait_running()
            close(page)
            page.wait_ended(CLOSE_SECONDS)
            status = page.evaluate("window.varnelle.exitStatus")
            check(status == 0, f"window.varnelle.exitStatus is {status!r} after {how}, not 0")
            ended = page.text("ended")
            expected = "The program has ended (exit status 0)."
            check(ended == expected, f"after {how}, #ended says {ended!r}, not {expected!r}")
            frames = page.evaluate("window.varnelle.frames")
            time.sleep(0.3)
            later = page.evaluate("window.varnelle.frames")
            check(later == frames, f"{later - frames} frames were presented after {how} ended "
                                   "the program")
            output = page.text("output")
            check(output == "", f"closing by {how} wrote {output!r}")
            check(not troubles(page), f"closing by {how} gave {troubles(page)!r}")
            print(f"{how}: ended with status 0")


def case_quiet(args):
    with Page(args.page, args.chromium) as page:
        page.wait_running()
        # Long enough for the first frames' shaders and a second's drawing.
        seen = page.evaluate("window.varnelle.frames")
        devtools.wait_until("30 more frames",
                            lambda: page.evaluate("window.varnelle.frames") >= seen + 30, 20)
        output = page.text("output")
        check(output == "", f"a normal run wrote {output!r}")
        messages = page.browser.messages()
        bad = troubles(page)
        check(not bad, f"the console has {len(bad)} errors, warnings or exceptions in a normal "
                       f"run: {bad!r}")
        others = [m for m in messages if m not in bad]
        print(f"console: {len(others)} other messages {others!r}")


# -- the keys --------------------------------------------------------------------------------
KEYS_SOURCE = os.path.join(HERE, "..", "..", "platform", "win32", "keys.cpp")
STATE_SOURCE = os.path.join(HERE, "..", "..", "platform", "win32", "win32_state.h")
WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP = 0x100, 0x101, 0x102, 0x104, 0x105
VK_MENU, VK_F10 = 0x12, 0x79


def c_value(text, names):
    """A table cell's value: a number, a character literal, a kVk name, or a name plus a number."""
    text = text.strip()
    if text.startswith("'"):
        body = text[1:-1]
        escapes = {"b": 8, "t": 9, "r": 13, "n": 10, "\\": 92, "'": 39, "0": 0}
        return escapes[body[1:]] if body.startswith("\\") else ord(body)
    if "+" in text:
        left, right = text.split("+")
        return c_value(left, names) + c_value(right, names)
    return names[text] if text in names else int(text, 0)


def key_table():
    """The rows of kPhysicalKeys as the source holds them: (code, virtual key, scan code,
    extended, character)."""
    import re
    with open(STATE_SOURCE) as f:
        names = {m.group(1): int(m.group(2), 16)
                 for m in re.finditer(r"(kVk\w+) = (0x[0-9A-Fa-f]+)", f.read())}
    with open(KEYS_SOURCE) as f:
        source = f.read()
    rows = re.findall(r'^\s*\{"(\w+)", (0x[0-9A-Fa-f]+), ([^,]+), (0x[0-9A-Fa-f]+), '
                      r'(true|false), (.+)\},$', source, re.M)
    check(len(rows) >= 98, f"only {len(rows)} rows read from {KEYS_SOURCE}")
    return [(code, c_value(vk, names), int(scan, 16), extended == "true", c_value(ch, names))
            for code, _usage, vk, scan, extended, ch in rows]


def key_messages(vk, scan, extended, character):
    """What Win32 makes of the key pressed once and released, no modifier held."""
    down = 1 | (scan << 16) | (extended << 24)
    up = down | (1 << 30) | (1 << 31)
    system = vk in (VK_MENU, VK_F10)
    made = [[WM_SYSKEYDOWN if system else WM_KEYDOWN, vk, down]]
    if character:
        made.append([WM_CHAR, character, down])
    made.append([WM_SYSKEYUP if system else WM_KEYUP, vk, up])
    return made


def key_event(kind, code, vk, character):
    """Input.dispatchKeyEvent's parameters for a key as a US keyboard sends it: a printable key
    with its text, the others by name."""
    printable = character >= 0x20
    params = {"type": kind, "code": code, "key": chr(character) if printable else code,
              "windowsVirtualKeyCode": vk, "nativeVirtualKeyCode": vk,
              "location": 3 if code.startswith("Numpad") else 2 if code.endswith("Right") else 0}
    if printable and kind == "keyDown":
        params["text"] = params["unmodifiedText"] = chr(character)
    return params


def case_keys(args):
    rows = key_table()
    with Page(args.page, args.chromium) as page:
        page.wait_running()
        # The program's keyboard messages, as the page's window system reports them; the
        # browser's own use of a key (Tab moving the focus, F5 reloading) is held back so that
        # each key reaches the program alone.
        page.evaluate("window.varnelleKeys = [], Module.varnelleMessage = function (m, w, l) {"
                      " window.varnelleKeys.push([m, w, l]); }, ['keydown', 'keyup']"
                      ".forEach(function (t) { window.addEventListener(t, function (e) {"
                      " e.preventDefault(); }, true); }), document.getElementById('canvas')"
                      ".focus(), true")
        expected = []
        for code, vk, scan, extended, character in rows:
            page.browser.send("Input.dispatchKeyEvent", key_event("keyDown", code, vk, character))
            page.browser.send("Input.dispatchKeyEvent", key_event("keyUp", code, vk, character))
            expected.append((code, key_messages(vk, scan, extended, character)))
        # A key the table lacks (the one between Z and Left Shift on a European keyboard) gives
        # nothing, and the text it types is not the character of A, whose key-down still waits.
        page.browser.send("Input.dispatchKeyEvent", key_event("keyDown", "KeyA", 0x41, ord("a")))
        page.browser.send("Input.dispatchKeyEvent", key_event("keyDown", "IntlBackslash", 0xE2,
                                                              ord("<")))
        page.browser.send("Input.dispatchKeyEvent", key_event("keyUp", "IntlBackslash", 0xE2,
                                                              ord("<")))
        page.browser.send("Input.dispatchKeyEvent", key_event("keyUp", "KeyA", 0x41, ord("a")))
        expected.append(("KeyA, then IntlBackslash", key_messages(0x41, 0x1E, False, ord("a"))))
        total = sum(len(made) for _, made in expected)
        try:
            devtools.wait_until(f"the program to be handed {total} keyboard messages",
                                lambda: page.evaluate("window.varnelleKeys.length") >= total, 20)
        except Failure:
            pass  # what did arrive says which keys are missing, below
        seen = page.evaluate("window.varnelleKeys")
        check(page.state() == "running", f"the program ended during the keys: {page.describe()}")
        # Each key's messages, in the order pressed: a key that gave none, or others, is named.
        wrong, at = [], 0
        for code, made in expected:
            got = seen[at:at + len(made)]
            if got == made:
                at += len(made)
                continue
            # Nothing of a key that gave no message is consumed: the next key is compared
            # against what did come.
            if not got or (got[0][2] & 0x01FF0000) != (made[0][2] & 0x01FF0000):
                wrong.append(f"{code}: no messages")
            else:
                wrong.append(f"{code}: {got} instead of {made}")
                at += len(made)
        check(not wrong, f"{len(wrong)} of {len(expected)} keys reached the program wrongly: "
                         + "; ".join(wrong))
        check(at == len(seen), f"more keyboard messages than the keys make: {seen[at:]}")
        print(f"{len(rows)} keys and one without a row, {total} messages, as on the desktop")


CASES = {
    "canvas": case_canvas,
    "hostile": case_hostile,
    "turning": case_turning,
    "picture": case_picture,
    "missing_model": case_missing_model,
    "close": case_close,
    "quiet": case_quiet,
    "keys": case_keys,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    parser.add_argument("--page", required=True, help="the built page's folder")
    parser.add_argument("--assets", required=True, help="the model the rendering is made of")
    parser.add_argument("--pictures", required=True, help="where the picture case saves")
    parser.add_argument("--chromium", default=devtools.CHROMIUM)
    args = parser.parse_args()
    # ctest ends a test that overran with SIGTERM first: leave through the cases' cleanup, which
    # kills the browser and stops the server.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    args.page, args.assets = os.path.abspath(args.page), os.path.abspath(args.assets)

    def body():
        if not os.access(args.chromium, os.X_OK):
            raise Skip(f"{args.chromium} is not installed (scripts/install-deps.sh --test)")
        if not os.path.isfile(os.path.join(args.page, "index.html")):
            raise Skip(f"no page in {args.page} (scripts/build-web.sh builds it)")
        missing = [n for n in PAGE_FILES if not os.path.isfile(os.path.join(args.page, n))]
        check(not missing, f"the page in {args.page} lacks {', '.join(missing)}")
        CASES[args.case](args)
    return harness.outcome(body)


if __name__ == "__main__":
    sys.exit(main())
