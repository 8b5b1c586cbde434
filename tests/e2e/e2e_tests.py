#!/usr/bin/env python3
"""The whole program on a display of its own, as a user meets it.

Cases (one ctest each, --case NAME):
  window        no window manager: title, class, place and size, the picture, it moves, a close
                request ends it with status 0 within 2 s
  missing_model no Tiger.x: no window is ever mapped, status 1 at once, one line on stderr
  missing_model_wm
                the same under openbox, which asks for the frame of the hidden window
  frame         openbox: the outer frame is 300x300 at (100,100), the client area is what the
                frame leaves, the picture fills exactly that, the title bar shows the title
  close_button / alt_f4 / window_menu
                openbox: each way of closing ends the program with status 0 within 2 s
  manipulate    openbox: minimise, restore, resize (the picture is stretched over the new client
                area), move, cover and uncover; it keeps drawing and still closes cleanly
  input_flood   thousands of synthetic key and pointer events while it runs; it keeps drawing
                and closes at once afterwards
  picture / picture_wm
                without and with openbox's frame: the screenshot matches tools/preview.py's
                rendering at the angle of the clock when it was taken, and is far from the
                renderings of an untextured, mirrored, upside-down, wrongly culled and wrongly
                turning model (see picture.py)
"""
import os
import subprocess
import sys
import tempfile
import time

import harness as h
import picture
from harness import check

CLOSE_SECONDS = 2


def start(args, display):
    program = h.Program(display, args.program, args.assets)
    try:
        window = display.find_window()
    except h.Failure:
        status = program.process.poll()
        raise h.Failure(f"no window appeared (program status {status}): "
                        f"{program.error_output().strip()}")
    return program, window


def close_and_expect_zero(program, what):
    ended = program.wait(CLOSE_SECONDS, what)
    check(ended == 0, f"status {ended} after {what}, not 0; stderr: {program.error_output().strip()}")


def case_window(args):
    with h.Display() as display:
        program, window = start(args, display)
        check(f'"{h.TITLE}"' in display.prop(window, "WM_NAME"), "WM_NAME is not the title")
        wm_class = display.prop(window, "WM_CLASS")
        check(f'"{h.CLASS}"' in wm_class, f"WM_CLASS is {wm_class}")
        geometry = display.geometry(window, args.probe)
        # With no window manager there is no frame: the client is the whole 300x300.
        check(geometry["client"] == (100, 100, 300, 300), f"window geometry {geometry}")
        h.wait_for_picture(display, geometry["client"], "first frames")
        h.check_moving(display, geometry["client"], "running")
        h.run([args.probe, "close", window], display.env)
        close_and_expect_zero(program, "a close request")


def case_missing_model(args, window_manager=False):
    rc = args.rc if window_manager else None
    with h.Display(window_manager=window_manager, rc_file=rc) as display, \
            tempfile.TemporaryDirectory() as empty:
        watcher = display.start([args.probe, "watch-maps", "30"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        check(watcher.stdout.readline().strip() == b"ready", "the map watcher did not start")
        started = time.monotonic()
        program = h.Program(display, args.program, empty)
        status = program.wait(10, "starting without a model")
        took = time.monotonic() - started
        watcher.stdin.close()
        maps = watcher.stdout.read().decode().split("\n")
        watcher.wait(timeout=10)
        mapped = [line for line in maps if line.startswith("mapped")]
        check(not mapped, f"windows were mapped: {mapped}")
        check(status == 1, f"status {status}, not 1")
        check(took < CLOSE_SECONDS, f"took {took:.2f} s to give up")
        lines = program.error_output().splitlines()
        check(len(lines) == 1, f"stderr has {len(lines)} lines, not 1: {lines}")


def frame_of(display, window, args):
    geometry = display.geometry(window, args.probe)
    extents = display.prop(window, "_NET_FRAME_EXTENTS")
    check("=" in extents, f"no frame extents: {extents}")
    left, right, top, bottom = (int(v) for v in extents.split("=")[1].split(","))
    return geometry, (left, right, top, bottom)


def case_frame(args):
    with h.Display(window_manager=True, rc_file=args.rc) as display:
        program, window = start(args, display)
        geometry, (left, right, top, bottom) = frame_of(display, window, args)
        check(geometry["outer"] == (100, 100, 300, 300),
              f"outer frame {geometry['outer']}, not 300x300 at (100,100)")
        check(top > 0, "no title bar")
        expected_client = (100 + left, 100 + top, 300 - left - right, 300 - top - bottom)
        check(geometry["client"] == expected_client,
              f"client {geometry['client']}, not the outer size less the frame {expected_client}")
        h.wait_for_picture(display, geometry["client"], "under openbox")
        shot = display.screenshot()
        # Just outside the client area is the frame, not picture: the back buffer covers the
        # client area and no more.
        x, y, w, hgt = geometry["client"]
        check(shot.pixel(x + w // 2, y - 1) != h.BLUE, "blue above the client area")
        check(shot.pixel(x + w // 2, y + hgt) != h.BLUE, "blue below the client area")
        # The title is drawn in the middle of the title bar (light text on the theme's
        # gradient); the bar's left end, past the icon, has none.
        def light(px):
            return min(px) > 200
        middle = sum(light(shot.pixel(px, py)) for px in range(175, 225) for py in range(103, 117))
        empty = sum(light(shot.pixel(px, py)) for px in range(125, 155) for py in range(103, 117))
        check(middle >= 20 and empty == 0,
              f"no title text in the title bar ({middle} light pixels mid-bar, {empty} at the end)")
        h.run([args.probe, "close", window], display.env)
        close_and_expect_zero(program, "a close request")


def close_by(args, how):
    with h.Display(window_manager=True, rc_file=args.rc) as display:
        program, window = start(args, display)
        geometry = display.geometry(window, args.probe)
        # Closing a program still starting up is another matter: wait until it draws.
        h.wait_for_picture(display, geometry["client"], "before closing")
        ox, oy, ow, _ = geometry["outer"]
        if how == "button":
            # The theme's close button: the rightmost of the title bar.
            h.run(["xdotool", "mousemove", str(ox + ow - 11), str(oy + 9), "click", "1"],
                  display.env)
        elif how == "alt_f4":
            h.run(["xdotool", "windowactivate", "--sync", window], display.env)
            h.run(["xdotool", "key", "alt+F4"], display.env)
        else:
            h.run(["xdotool", "windowactivate", "--sync", window], display.env)
            before = display.visible_top_levels()
            h.run(["xdotool", "key", "alt+space"], display.env)
            h.wait_until("the window menu to open",
                         lambda: len(display.visible_top_levels() - before) > 0, 10)
            h.run(["xdotool", "key", "c"], display.env)  # the menu's _Close
        close_and_expect_zero(program, f"closing by {how}")


def case_manipulate(args):
    with h.Display(window_manager=True, rc_file=args.rc) as display:
        program, window = start(args, display)

        def still_fine(what):
            check(program.alive(), f"the program ended after {what}: {program.error_output()}")
            geometry = display.geometry(window, args.probe)
            h.wait_for_picture(display, geometry["client"], what)
            h.check_moving(display, geometry["client"], what)
            return geometry

        h.run(["xdotool", "windowminimize", "--sync", window], display.env)
        time.sleep(0.5)
        check(program.alive(), "the program ended when minimised")
        h.run(["wmctrl", "-i", "-a", window], display.env)
        h.wait_until("the window to come back", lambda: window in h.run(
            ["xdotool", "search", "--onlyvisible", "--name", f"^{h.TITLE}$"], display.env,
            check_status=False).split(), 5)
        time.sleep(0.5)
        still_fine("restoring")

        h.run(["xdotool", "windowsize", "--sync", window, "420", "360"], display.env)
        time.sleep(0.5)
        geometry = still_fine("a resize")
        check(geometry["client"][2:] == (420, 360), f"client after resize {geometry['client']}")

        h.run(["xdotool", "windowmove", "--sync", window, "250", "150"], display.env)
        time.sleep(0.5)
        geometry = still_fine("a move")
        check(geometry["client"][:2] != (101, 120), "the window did not move")

        cx, cy, cw, ch = geometry["client"]
        cover = display.start(["xlogo", "-geometry", f"{cw}x{ch}+{cx}+{cy}"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1.0)
        cover.terminate()
        cover.wait(timeout=5)
        h.run(["xdotool", "windowactivate", "--sync", window], display.env)
        time.sleep(0.5)
        still_fine("being covered and uncovered")

        h.run(["wmctrl", "-i", "-c", window], display.env)
        close_and_expect_zero(program, "a close request after all that")


def case_input_flood(args):
    with h.Display() as display:
        program, window = start(args, display)
        geometry = display.geometry(window, args.probe)
        h.wait_for_picture(display, geometry["client"], "before the flood")
        x, y, w, hgt = geometry["client"]
        commands = []
        for i in range(1500):
            commands += ["mousemove", str(x + (i * 7) % w), str(y + (i * 13) % hgt)]
            if i % 10 == 0:
                commands += ["click", str(1 + (i // 10) % 3)]
        # Plain keys only: nothing that means something to the program or a window manager.
        commands += ["key", "--delay", "0"] + ["a", "s", "d", "f", "j", "k", "l", "space"] * 250
        flood = display.start(["xdotool"] + commands, stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        h.check_moving(display, geometry["client"], "during the flood")
        try:
            flood.wait(timeout=120)
        except subprocess.TimeoutExpired:
            raise h.Failure("xdotool did not finish the flood")
        check(program.alive(), "the program ended during the flood")
        h.check_moving(display, geometry["client"], "after the flood")
        h.run([args.probe, "close", window], display.env)
        close_and_expect_zero(program, "a close request after the flood")


def case_picture(args, window_manager=False):
    rc = args.rc if window_manager else None
    with h.Display(window_manager=window_manager, rc_file=rc) as display:
        program, window = start(args, display)
        # The back buffer is the client area as it was when the device was made; it is not
        # resized here, so the screen shows it pixel for pixel.
        client = display.geometry(window, args.probe)["client"]
        h.wait_for_picture(display, client, "first frames")
        report = picture.compare(display, client, args.assets,
                                 os.environ.get("VARNELLE_E2E_PICTURES"))
        print(f"client {client}: {picture.summary(report)}")
        problem = picture.verdict(report)
        check(problem is None, problem)
        check(program.alive(), "the program ended while its picture was checked")
        h.run([args.probe, "close", window], display.env)
        close_and_expect_zero(program, "a close request")


CASES = {
    "window": case_window,
    "missing_model": case_missing_model,
    "missing_model_wm": lambda args: case_missing_model(args, window_manager=True),
    "frame": case_frame,
    "close_button": lambda args: close_by(args, "button"),
    "alt_f4": lambda args: close_by(args, "alt_f4"),
    "window_menu": lambda args: close_by(args, "menu"),
    "manipulate": case_manipulate,
    "input_flood": case_input_flood,
    "picture": case_picture,
    "picture_wm": lambda args: case_picture(args, window_manager=True),
}

if __name__ == "__main__":
    sys.exit(h.main(CASES))
