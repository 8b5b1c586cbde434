#!/usr/bin/env python3
"""The Windows builds under Wine, each on a display of its own as the end-to-end tests run the
Linux build (their harness is reused).

Cases (one ctest each, --case NAME, for the Windows build tree given by --build):
  prefix        makes the Wine prefix in the Linux build tree, once; later runs reuse it
  window        the window appears with its title, shows the model turning over pure blue, and a
                close request (WM_DELETE_WINDOW) ends the program with status 0
  missing_model no Tiger.x: no window is ever mapped, status 1, its one line on stderr
  sizes         the models whose sizes once took the loader down (tests/e2e/hostile_models.py):
                each gives status 1 and its one line, with Wine's Direct3D 8's caps
  frame_match   one frame of the Windows build against the Linux build's frame at the same
                model angle, pixel by pixel (the tolerance is below, and in docs/testing.md)
  units         the D3DX8 unit tests built for Windows, run under Wine
  package       the build's zip holds one folder with the .exe, Tiger.x and its texture; the .exe
                imports system DLLs only; unpacked, it runs from that folder and closes with 0

Every case skips (status 77) when Wine or the Windows build is not there. Only the processes
started here are stopped; the Wine server of the private prefix is shut down after each case.

Wine's error channel (and Direct3D 8's warnings, which name the call that refused) goes to the
program's stderr: the checks of stderr leave those lines out, and a failing case prints them.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
import hostile_models  # noqa: E402
from harness import check  # noqa: E402

# What Windows itself provides; msvcrt.dll is MinGW's C runtime, part of every Windows.
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "winmm.dll", "d3d8.dll", "msvcrt.dll"}
# Our D3DX8 says why on Windows too; the folder is not named there.
MODEL_START = 'varnelle: the model "Tiger.x" could not be loaded: '
MODEL_LINE = MODEL_START + 'there is no file "Tiger.x" in the current folder'
READY_MARK = "varnelle-prefix-ready"
# What Wine's Direct3D 8 reports in D3DCAPS8 (Wine 8.0): its MaxVertexIndex and
# MaxPrimitiveCount, which the loader's limits come from.
WINE_MAX_VERTEX_INDEX = 0xFFFFFF
WINE_MAX_PRIMITIVE_COUNT = 0x555555
# How far before the screenshot the frame on screen may have been drawn. Wine's Direct3D
# presents from a thread of its own: about 150 ms behind on 15 cores, 530 ms on two (where a
# 500 ms search once missed it). Every millisecond of it is compared, about 3 ms each.
SEARCH_MS = 3000
# What Wine writes on a debug channel: "<thread id>:<class>:<channel>:<function> <text>".
WINE_DEBUG_LINE = re.compile(r"^[0-9a-f]{4}:(err|warn|fixme|trace):")

# The frame comparison's tolerance: a pixel matches when no channel differs by more than
# PIXEL_TOLERANCE; at most MISMATCH_LIMIT of the client area's pixels may fail that. Those are
# single pixels inside the model, where a point-sampled texel or an edge shared by two
# triangles falls the other way (docs/testing.md has the measured figures).
PIXEL_TOLERANCE = 8
MISMATCH_LIMIT = 0.001


class Skip(Exception):
    pass


def wine_env(args, base):
    # Errors only, and d3d8's warnings: when Direct3DCreate8 or CreateDevice refuses, these are
    # what says why (the system's Direct3D records no reason of its own). A normal run writes a
    # handful of lines, none per frame.
    return h.wine_env(args.prefix, base, "-all,err+all,warn+d3d8")


def stop_wineserver(args, env):
    """Ends the prefix's Wine server (and so everything still running in the prefix, all of it
    started by this case) and waits until it is gone."""
    if os.path.exists(os.path.join(args.prefix, READY_MARK)):
        subprocess.run([args.wineserver, "-k"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)
        subprocess.run([args.wineserver, "-w"], env=env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL, timeout=30)


class WineProgram(h.Program):
    """A Windows program started through wine; its status is the program's. Its stderr is the
    program's own lines (error_output) and Wine's debug lines (wine_output), apart."""

    started_here = []  # every program of this case, for the report of a failure

    def __init__(self, display, args, exe, cwd):  # noqa: super's start is not wanted here
        self.stderr = tempfile.TemporaryFile()
        self.process = display.start([args.wine, exe], cwd=cwd, stdout=subprocess.DEVNULL,
                                     stderr=self.stderr)
        self.started = time.monotonic()
        self.exe = exe
        WineProgram.started_here.append(self)

    def _all_lines(self):
        return super().error_output().splitlines(keepends=True)

    def error_output(self):
        return "".join(line for line in self._all_lines() if not WINE_DEBUG_LINE.match(line))

    def wine_output(self):
        return "".join(line for line in self._all_lines() if WINE_DEBUG_LINE.match(line))


def print_wine_output():
    for program in WineProgram.started_here:
        lines = program.wine_output()
        print(f"Wine's debug lines for {program.exe} (status {program.process.poll()}):")
        print(lines.rstrip() if lines else "  none")


def program_of(args):
    exe = os.path.join(args.build, "varnelle.exe")
    if not os.path.exists(exe):
        raise Skip(f"no Windows build at {args.build} (scripts/build-windows.sh makes it)")
    return exe


class WineDisplay(h.Display):
    """The harness's display, with the Wine prefix in the environment of what it starts."""

    def __init__(self, args):
        super().__init__()
        self.args = args

    def __enter__(self):
        super().__enter__()
        self.env = wine_env(self.args, self.env)
        return self

    def __exit__(self, *exc):
        try:
            stop_wineserver(self.args, self.env)
        finally:
            super().__exit__(*exc)
        return False


def start_program(display, args, exe, cwd):
    program = WineProgram(display, args, exe, cwd)
    try:
        window = display.find_window(timeout=60)
    except h.Failure:
        raise h.Failure(f"no window appeared (program status {program.process.poll()}): "
                        f"{program.error_output().strip()}")
    return program, window


def close(display, args, program, window):
    h.run([args.probe, "close", window], display.env)
    status = program.wait(15, "a close request")
    check(status == 0, f"status {status} after a close request, not 0; stderr: "
                       f"{program.error_output().strip()}")


def case_prefix(args):
    env = wine_env(args, os.environ)
    env.pop("DISPLAY", None)
    if os.path.exists(os.path.join(args.prefix, READY_MARK)):
        print(f"the prefix {args.prefix} is ready")
        return
    # A prefix without the mark is a boot that did not finish: start again.
    shutil.rmtree(args.prefix, ignore_errors=True)
    started = time.monotonic()
    h.run([args.wine, "wineboot", "-i"], env, timeout=240)
    subprocess.run([args.wineserver, "-w"], env=env, timeout=60)
    open(os.path.join(args.prefix, READY_MARK), "w").close()
    print(f"made the prefix {args.prefix} in {time.monotonic() - started:.1f} s")


def case_window(args):
    exe = program_of(args)
    with WineDisplay(args) as display:
        program, window = start_program(display, args, exe, args.assets)
        check(f'"{h.TITLE}"' in display.prop(window, "WM_NAME"), "WM_NAME is not the title")
        client = display.geometry(window, args.probe)["client"]
        h.wait_for_picture(display, client, "first frames", timeout=30)
        h.check_moving(display, client, "running")
        close(display, args, program, window)
        errors = [line for line in program.error_output().splitlines()
                  if line.startswith("varnelle:")]
        check(not errors, f"a normal run reported {errors}")
        print(f"client area {client}")


def case_missing_model(args):
    exe = program_of(args)
    with WineDisplay(args) as display, tempfile.TemporaryDirectory() as empty:
        watcher = display.start([args.probe, "watch-maps", "60"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE)
        check(watcher.stdout.readline().strip() == b"ready", "the map watcher did not start")
        program = WineProgram(display, args, exe, empty)
        status = program.wait(60, "starting without a model")
        watcher.stdin.close()
        maps = watcher.stdout.read().decode().split("\n")
        watcher.wait(timeout=10)
        # Wine's Direct3D maps windows of its own for its GL contexts: 1x1 override-redirect
        # ones (no window manager would show them) that it puts at (-1,-1), off the screen, and
        # drawables inside the program's window, hidden while that window is. A window that
        # counts is one a user could see: managed (not override-redirect when it was mapped)
        # and either viewable on the screen, or gone before it could be looked at (on a loaded
        # machine the watcher looks late) and never seen in any other state.
        mapped = [line.split() for line in maps if line.startswith("mapped")]
        known = {fields[1] for fields in mapped if fields[2] != "gone"}
        seen = [" ".join(fields) for fields in mapped if "override-redirect" not in fields
                and (fields[2] == "on-screen" or (fields[2] == "gone" and fields[1] not in known))]
        check(not seen, f"windows were mapped where they can be seen: {seen}")
        helpers = len(mapped)
        check(status == 1, f"status {status}, not 1")
        lines = program.error_output().splitlines()
        check(lines == [MODEL_LINE], f"stderr is {lines}, not the one line {MODEL_LINE!r}")
        print(f"Wine's own GL windows mapped (off the screen, override-redirect or hidden): {helpers}")


def pe_bits(exe):
    """32 or 64: the machine a PE executable is built for."""
    with open(exe, "rb") as f:
        head = f.read(4096)
    at = int.from_bytes(head[0x3C:0x40], "little")
    machine = int.from_bytes(head[at + 4:at + 6], "little")
    check(head[at:at + 4] == b"PE\0\0" and machine in (0x14C, 0x8664), f"{exe} is not a PE program")
    return 64 if machine == 0x8664 else 32


def case_sizes(args):
    exe = program_of(args)
    caps = hostile_models.Caps(WINE_MAX_VERTEX_INDEX, WINE_MAX_PRIMITIVE_COUNT, pe_bits(exe))
    with WineDisplay(args) as display, tempfile.TemporaryDirectory() as folder:
        for case in hostile_models.models(caps):
            with open(os.path.join(folder, "Tiger.x"), "wb") as f:
                f.write(case.content)
            program = WineProgram(display, args, exe, folder)
            status = program.wait(120, f"loading {case.name}")
            lines = program.error_output().splitlines()
            expected = MODEL_START + case.reason
            check(status == 1, f"{case.name}: status {status}, not 1; stderr {lines}")
            check(lines == [expected], f"{case.name}: stderr is {lines}, not the one line {expected!r}")
            print(f"{case.name}: {len(case.content)} bytes, refused")


def case_frame_match(args):
    exe = program_of(args)
    out_dir = os.path.join(os.path.dirname(args.prefix),
                           "frames-" + os.path.basename(os.path.normpath(args.build)))
    os.makedirs(out_dir, exist_ok=True)
    with WineDisplay(args) as display:
        program, window = start_program(display, args, exe, args.assets)
        client = display.geometry(window, args.probe)["client"]
        h.wait_for_picture(display, client, "first frames", timeout=30)
        # Wine's timeGetTime counts milliseconds of CLOCK_MONOTONIC; the Linux frame is drawn at
        # whatever clock value the reference is given, so our own clock plays no part. The frame
        # on screen was drawn a little before the screenshot was taken.
        before = int(time.monotonic() * 1000)
        shot = display.screenshot()
        after = int(time.monotonic() * 1000)
        close(display, args, program, window)
        _, _, width, height = client
        windows_frame = shot.region(client)
        windows_path = os.path.join(out_dir, "windows.rgb")
        with open(windows_path, "wb") as f:
            f.write(windows_frame)
        linux_path = os.path.join(out_dir, "linux.rgb")
        plain = {k: v for k, v in display.env.items() if not k.startswith("WINE")}
        result = h.run([args.reference, args.assets, str(width), str(height), windows_path,
                        str(before - SEARCH_MS), str(after), linux_path], plain, timeout=240)
    fields = result.split()
    check(len(fields) == 12 and fields[0] == "best", f"the reference printed {result!r}")
    stats = dict(zip(fields[0::2], (int(v) for v in fields[1::2])))
    with open(linux_path, "rb") as f:
        linux_frame = f.read()
    h.write_ppm(os.path.join(out_dir, "windows.ppm"), width, height, windows_frame)
    h.write_ppm(os.path.join(out_dir, "linux.ppm"), width, height, linux_frame)
    diff = bytes(min(255, abs(a - b) * 4) for a, b in zip(windows_frame, linux_frame))
    h.write_ppm(os.path.join(out_dir, "difference.ppm"), width, height, diff)
    pixels = width * height
    print(f"client {width}x{height}; the Windows frame was drawn at {stats['best']} ms "
          f"(screenshot {before}..{after} ms); largest channel difference {stats['max']}; "
          f"pixels differing by more than 8: {stats['over8']}, 32: {stats['over32']}, "
          f"64: {stats['over64']} of {pixels}; frames in {out_dir}")
    check(stats["best"] > before - SEARCH_MS, "the best angle is at the edge of the search: the "
                                              "two clocks do not agree")
    mismatched = stats[f"over{PIXEL_TOLERANCE}"]
    check(mismatched <= MISMATCH_LIMIT * pixels,
          f"{mismatched} pixels differ by more than {PIXEL_TOLERANCE} in some channel, more than "
          f"{MISMATCH_LIMIT:.1%} of {pixels}")


def case_units(args):
    program_of(args)
    folder = os.path.join(args.build, "tests", "wine", "units")
    tests = sorted(f for f in os.listdir(folder) if f.endswith(".exe")) \
        if os.path.isdir(folder) else []
    if not tests:
        raise Skip(f"the Windows build at {args.build} has no unit tests (configured without "
                   "VARNELLE_TESTS)")
    env = wine_env(args, os.environ)
    env.pop("DISPLAY", None)
    failed = []
    try:
        for name in tests:
            # Wine's lines go with the tests' own output, printed when a test fails.
            done = subprocess.run([args.wine, os.path.join(folder, name), "--gtest_brief=1"],
                                  env=env, cwd=folder, stdout=subprocess.PIPE,
                                  stderr=subprocess.STDOUT, timeout=600)
            output = done.stdout.decode(errors="replace")
            summary = [line for line in output.splitlines() if line.startswith("[  ")]
            print(f"{name}: status {done.returncode}")
            print("\n".join(summary[-6:]))
            if done.returncode != 0:
                failed.append(name)
                print(output)
    finally:
        stop_wineserver(args, env)
    check(not failed, f"failed under Wine: {failed}")


def case_package(args):
    exe = program_of(args)
    if not args.objdump or args.objdump.endswith("-NOTFOUND"):
        raise Skip("no MinGW objdump")
    dump = h.run([args.objdump, "-p", exe], os.environ, timeout=60)
    imported = {name.lower() for name in re.findall(r"DLL Name: (\S+)", dump)}
    check(imported, "objdump lists no imported DLLs")
    check(imported <= SYSTEM_DLLS, f"imports DLLs Windows does not provide: {imported - SYSTEM_DLLS}")
    check("d3d8.dll" in imported, f"d3d8.dll is not bound at load time: {sorted(imported)}")
    zips = [f for f in os.listdir(args.build) if f.startswith("varnelle-") and f.endswith(".zip")]
    check(len(zips) == 1, f"expected one package in {args.build}, found {zips}")
    with tempfile.TemporaryDirectory() as unpacked:
        with zipfile.ZipFile(os.path.join(args.build, zips[0])) as archive:
            names = sorted(n for n in archive.namelist() if not n.endswith("/"))
            top = zips[0][:-len(".zip")]
            expected = sorted(f"{top}/{n}" for n in ("varnelle.exe", "Tiger.x", "tiger_skin.bmp"))
            check(names == expected, f"the package holds {names}, not {expected}")
            archive.extractall(unpacked)
        folder = os.path.join(unpacked, top)
        with WineDisplay(args) as display:
            program, window = start_program(display, args, os.path.join(folder, "varnelle.exe"),
                                            folder)
            client = display.geometry(window, args.probe)["client"]
            h.wait_for_picture(display, client, "the unpacked program", timeout=30)
            close(display, args, program, window)
    print(f"imports {sorted(imported)}; package {names}")


CASES = {
    "prefix": case_prefix,
    "window": case_window,
    "missing_model": case_missing_model,
    "sizes": case_sizes,
    "frame_match": case_frame_match,
    "units": case_units,
    "package": case_package,
}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--case", required=True, choices=sorted(CASES))
    for name in ("build", "wine", "wineserver", "prefix", "assets", "probe", "reference"):
        parser.add_argument("--" + name, required=True)
    parser.add_argument("--objdump", default="")
    args = parser.parse_args()
    for name in ("build", "prefix", "assets", "probe", "reference"):
        setattr(args, name, os.path.abspath(getattr(args, name)))
    try:
        for tool in (args.wine, args.wineserver):
            if not tool or tool.endswith("-NOTFOUND") or not os.path.exists(tool):
                raise Skip("Wine is not installed (Debian: wine, wine64, wine32:i386)")
        if args.case != "prefix" and not os.path.exists(os.path.join(args.prefix, READY_MARK)):
            raise Skip(f"no Wine prefix at {args.prefix} (the wine.prefix case makes it)")
        if not os.path.exists(os.path.join(args.assets, "Tiger.x")):
            raise Skip(f"{args.assets}/Tiger.x does not exist")
        CASES[args.case](args)
    except Skip as skip:
        print(f"SKIPPED: {skip}")
        return h.SKIP
    except h.Failure as failure:
        print(f"FAILED: {failure}")
        print_wine_output()
        return 1
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
