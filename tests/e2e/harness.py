"""What the end-to-end tests share: a display of their own (Xvfb, optionally with openbox on
it), the program started on it, finding its window, reading the screen, and stopping.

Every wait has a deadline, so a hang fails the test instead of blocking the run. Only the
processes started here are ever stopped, by their own handles.
"""
import os
import subprocess
import sys
import tempfile
import time

TITLE = "Quillfen 06: Varnelle"
CLASS = "Quillfen"
SCREEN = (800, 600)
BLUE = (0, 0, 255)
SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def run(args, env, timeout=10, check_status=True):
    """Runs a tool to completion and returns its standard output."""
    try:
        done = subprocess.run(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                              timeout=timeout)
    except subprocess.TimeoutExpired:
        raise Failure(f"{args[0]} did not finish within {timeout} s")
    if check_status and done.returncode != 0:
        raise Failure(f"{' '.join(args[:3])} failed ({done.returncode}): "
                      f"{done.stderr.decode(errors='replace').strip()}")
    return done.stdout.decode(errors="replace")


def wait_until(what, predicate, timeout, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout} s waiting for {what}")
        time.sleep(interval)


class Display:
    """An Xvfb on a display number it picks itself (so parallel tests never collide),
    optionally with openbox managing it."""

    def __init__(self, window_manager=False, rc_file=None, xvfb_args=()):
        self.processes = []
        self.window_manager = window_manager
        self.rc_file = rc_file
        self.xvfb_args = list(xvfb_args)
        self.env = None

    def __enter__(self):
        read_end, write_end = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0",
             f"{SCREEN[0]}x{SCREEN[1]}x24", "-nolisten", "tcp", "-noreset"] + self.xvfb_args,
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        self.processes.append(xvfb)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n"):
            if time.monotonic() > deadline or xvfb.poll() is not None:
                os.close(read_end)
                self.__exit__(None, None, None)
                raise Failure("Xvfb did not start")
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
        os.close(read_end)
        env = dict(os.environ)
        env.pop("WAYLAND_DISPLAY", None)
        env["DISPLAY"] = ":" + number.decode().strip()
        # The user's own SDL settings must not change what is tested.
        for name in list(env):
            if name.startswith("SDL_"):
                env.pop(name)
        self.env = env
        if self.window_manager:
            args = ["openbox"]
            if self.rc_file:
                args += ["--config-file", self.rc_file]
            self.processes.append(subprocess.Popen(args, env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
            wait_until("openbox to manage the screen", self._manager_running, 15)
        return self

    def _manager_running(self):
        out = run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], self.env, check_status=False)
        return "window id" in out

    def __exit__(self, *exc):
        for p in reversed(self.processes):
            if p.poll() is None:
                p.terminate()
                try:
                    p.wait(timeout=5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        return False

    def start(self, args, **kwargs):
        """Starts a helper process that lives as long as the display."""
        p = subprocess.Popen(args, env=self.env, **kwargs)
        self.processes.append(p)
        return p

    # -- windows -------------------------------------------------------------------------
    def find_window(self, timeout=20, title=TITLE):
        """The visible top-level window of that title (the program's), as an X id string."""
        def found():
            out = run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"], self.env,
                      check_status=False).split()
            return out[0] if out else None
        return wait_until(f'a visible window titled "{title}"', found, timeout)

    def visible_top_levels(self):
        """The mapped children of the root: frames, the window manager's menus."""
        return set(run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""],
                       self.env, check_status=False).split())

    def geometry(self, window, probe):
        """{'client': (x, y, w, h), 'outer': (x, y, w, h)} in screen pixels."""
        out = run([probe, "geometry", window], self.env)
        result = {}
        for line in out.splitlines():
            name, *numbers = line.split()
            result[name] = tuple(int(n) for n in numbers)
        return result

    def prop(self, window, name):
        return run(["xprop", "-id", window, name], self.env).strip()

    # -- pixels --------------------------------------------------------------------------
    def screenshot(self):
        raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=self.env,
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=20).stdout
        check(len(raw) == SCREEN[0] * SCREEN[1] * 3,
              f"screenshot has {len(raw)} bytes, not {SCREEN[0] * SCREEN[1] * 3}")
        return Shot(raw)


def write_ppm(path, width, height, rgb):
    with open(path, "wb") as f:
        f.write(b"P6\n%d %d\n255\n" % (width, height))
        f.write(rgb)


def wine_env(prefix, base, debug):
    """base with the Wine prefix and WINEDEBUG set, for the Windows builds under Wine."""
    env = dict(base)
    env["WINEPREFIX"] = prefix
    env["WINEDEBUG"] = debug
    # No .NET or HTML engine installers when the prefix is made, no menu entries for the user.
    env["WINEDLLOVERRIDES"] = "mscoree,mshtml=;winemenubuilder.exe=d"
    return env


class Shot:
    def __init__(self, raw):
        self.raw = raw

    def pixel(self, x, y):
        i = (y * SCREEN[0] + x) * 3
        return tuple(self.raw[i:i + 3])

    def region(self, rect):
        x, y, w, h = rect
        return b"".join(self.raw[((y + r) * SCREEN[0] + x) * 3:((y + r) * SCREEN[0] + x + w) * 3]
                        for r in range(h))


def check_picture(shot, client, what):
    """Blue in every corner of the client area, the model over its centre."""
    x, y, w, h = client
    for cx, cy in ((x, y), (x + w - 1, y), (x, y + h - 1), (x + w - 1, y + h - 1)):
        check(shot.pixel(cx, cy) == BLUE,
              f"{what}: corner ({cx},{cy}) is {shot.pixel(cx, cy)}, not pure blue")
    mx, my = x + w // 2, y + h // 2
    patch = [shot.pixel(mx + dx, my + dy) for dx in range(-4, 5) for dy in range(-4, 5)]
    covered = sum(1 for p in patch if p != BLUE)
    check(covered * 2 > len(patch),
          f"{what}: the centre ({mx},{my}) shows background, not the model ({covered}/81 not blue)")


def wait_for_picture(display, client, what, timeout=10):
    """Waits until check_picture passes (a loaded machine may take a while to draw the first
    frames after a map, resize or move); fails with its last complaint."""
    deadline = time.monotonic() + timeout
    while True:
        try:
            check_picture(display.screenshot(), client, what)
            return
        except Failure:
            if time.monotonic() > deadline:
                raise
            time.sleep(0.1)


def check_moving(display, client, what):
    first = display.screenshot().region(client)
    time.sleep(0.5)
    second = display.screenshot().region(client)
    check(first != second, f"{what}: two screenshots half a second apart are the same")


class Program:
    """The program running on a display, its output collected."""

    def __init__(self, display, program, cwd):
        self.stderr = tempfile.TemporaryFile()
        self.process = display.start([program], cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)
        self.started = time.monotonic()

    def alive(self):
        return self.process.poll() is None

    def wait(self, timeout, what):
        try:
            return self.process.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program did not end within {timeout} s after {what}")

    def error_output(self):
        self.stderr.seek(0)
        return self.stderr.read().decode(errors="replace")


class Skip(Exception):
    """What a case needs is not here: reported to ctest as skipped, never as passed."""


def outcome(body, on_failure=None):
    """Runs body(); prints and returns its result for ctest: 0 passed, 1 failed, SKIP."""
    try:
        body()
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return SKIP
    except Failure as failure:
        print(f"FAILED: {failure}")
        if on_failure is not None:
            on_failure()
        return 1
    print("passed")
    return 0


def main(cases):
    """Runs the case named by --case; exit status 0, 1 (failure) or SKIP."""
    import argparse
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(cases))
    parser.add_argument("--program", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--rc", required=True)
    args = parser.parse_args()
    for name in ("program", "assets", "probe", "rc"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    if not os.path.exists(os.path.join(args.assets, "Tiger.x")):
        print(f"SKIPPED: {args.assets}/Tiger.x does not exist yet (the model is made by the "
              "asset script)")
        return SKIP
    try:
        cases[args.case](args)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit("run e2e_tests.py, not this module")
