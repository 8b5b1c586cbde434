#!/usr/bin/env python3
"""Installs the build into a fresh prefix and uses it as a desktop would: the entry must pass
desktop-file-validate and name the installed program, its model folder and its icon, and the
program started as the entry says (from the entry's Path folder) must map its window, draw the
textured model, and exit cleanly when the window is closed through the window manager.

Exits 77 (reported as skipped) when the program has not been built.
"""
import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time

SKIP = 77
TITLE = "Quillfen 06: Varnelle"


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def read_entry(path):
    """The [Desktop Entry] group as a dict, values with the string escapes undone."""
    values = {}
    group = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                group = line.strip("[]")
                continue
            if group == "Desktop Entry" and "=" in line:
                key, value = line.split("=", 1)
                values[key.strip()] = unescape_string(value.strip())
    return values


def unescape_string(value):
    out, i = [], 0
    table = {"s": " ", "n": "\n", "t": "\t", "r": "\r", "\\": "\\"}
    while i < len(value):
        c = value[i]
        if c == "\\" and i + 1 < len(value) and value[i + 1] in table:
            out.append(table[value[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def split_exec(value):
    """Exec's arguments: double quotes group, and inside them a backslash escapes " ` $ \\."""
    args, current, quoted, i, have = [], [], False, 0, False
    while i < len(value):
        c = value[i]
        if quoted:
            if c == "\\" and i + 1 < len(value) and value[i + 1] in '"`$\\':
                current.append(value[i + 1])
                i += 2
                continue
            if c == '"':
                quoted = False
            else:
                current.append(c)
        elif c == '"':
            quoted, have = True, True
        elif c == " ":
            if current or have:
                args.append("".join(current))
            current, have = [], False
        else:
            current.append(c)
        i += 1
    if current or have:
        args.append("".join(current))
    return args


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    check(head[:8] == b"\x89PNG\r\n\x1a\n" and head[12:16] == b"IHDR", f"{path} is not a PNG")
    return struct.unpack(">II", head[16:24])


def start_display():
    """An Xvfb of our own on a display number it picks, with openbox on it."""
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "640x480x24",
                             "-nolisten", "tcp"], pass_fds=(write_end,),
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        while not number.endswith(b"\n"):
            chunk = pipe.read(1)
            if not chunk:
                break
            number += chunk
    check(number.strip().isdigit(), "Xvfb did not start")
    env = dict(os.environ, DISPLAY=":" + number.decode().strip())
    env.pop("WAYLAND_DISPLAY", None)
    wm = subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(0.5)
    return env, [wm, xvfb]


def find_window(env, timeout, program):
    deadline = time.time() + timeout
    while time.time() < deadline:
        found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{TITLE}$"],
                               env=env, capture_output=True, text=True)
        ids = found.stdout.split()
        if ids:
            return ids[0]
        if program.poll() is not None:
            return None
        time.sleep(0.1)
    return None


def window_pixels(env, window):
    """The window's client area as (width, height, rgb bytes), through ImageMagick."""
    shot = subprocess.run(["import", "-window", window, "-depth", "8", "ppm:-"], env=env, capture_output=True)
    check(shot.returncode == 0, "could not take a screenshot: " + shot.stderr.decode(errors="replace"))
    data = shot.stdout
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        start = pos
        while not data[pos:pos + 1].isspace():
            pos += 1
        fields.append(data[start:pos])
    check(fields[0] == b"P6" and fields[3] == b"255", "unexpected screenshot format")
    w, h = int(fields[1]), int(fields[2])
    return w, h, data[pos + 1:pos + 1 + w * h * 3]


def run_from_entry(entry, prefix):
    env, helpers = start_display()
    program = None
    try:
        argv = split_exec(entry["Exec"])
        program = subprocess.Popen(argv, cwd=entry["Path"], env=env, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, stdin=subprocess.DEVNULL)
        window = find_window(env, 30, program)
        if window is None:
            out, err = program.communicate(timeout=10) if program.poll() is not None else (b"", b"")
            raise Failure(f"no window titled {TITLE!r} was shown; exit status {program.poll()}, "
                          f"stderr: {err.decode(errors='replace').strip()}")
        time.sleep(1.0)
        w, h, rgb = window_pixels(env, window)
        pixels = w * h
        blue = orange = 0
        for i in range(0, len(rgb), 3):
            r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
            if r < 40 and g < 40 and b > 200:
                blue += 1
            elif r > 140 and 40 < g < 190 and b < 90 and r > g + 40:
                orange += 1
        # The blue background fills most of the view; orange fur shows only when the texture
        # was found next to the model in the installed folder.
        check(blue > pixels // 3, f"the window is not mostly blue ({blue} of {pixels} pixels)")
        check(orange > pixels // 200, f"no orange fur in the window ({orange} of {pixels} pixels): "
              "was the texture installed beside the model?")
        closed = subprocess.run(["wmctrl", "-c", TITLE], env=env, capture_output=True)
        check(closed.returncode == 0, "wmctrl could not close the window")
        try:
            out, err = program.communicate(timeout=15)
        except subprocess.TimeoutExpired:
            raise Failure("the program did not exit after its window was closed")
        errors = [line for line in err.decode(errors="replace").splitlines() if line.startswith("varnelle:")]
        check(not errors, "the program reported: " + "; ".join(errors))
        check(program.returncode == 0, f"exit status {program.returncode} after closing the window")
        print(f"ran from {entry['Path']}: window {w}x{h}, {blue} blue and {orange} orange pixels, exit 0")
    finally:
        if program is not None and program.poll() is None:
            program.kill()
            program.wait()
        for p in helpers:
            p.terminate()
            try:
                p.wait(timeout=5)
            except subprocess.TimeoutExpired:
                p.kill()
                p.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cmake", required=True)
    parser.add_argument("--build", required=True)
    parser.add_argument("--program", required=True)
    parser.add_argument("--source", required=True)
    args = parser.parse_args()

    if not os.path.exists(args.program):
        print(f"skipped: {args.program} has not been built")
        return SKIP
    for tool in ("desktop-file-validate", "Xvfb", "openbox", "xdotool", "wmctrl", "import", "objcopy"):
        if shutil.which(tool) is None:
            print(f"FAILED: {tool} is missing (scripts/install-deps.sh installs it)")
            return 1

    # A space in the prefix makes the entry quote its Exec line.
    prefix = tempfile.mkdtemp(prefix="varnelle install ")
    try:
        done = subprocess.run([args.cmake, "--install", args.build, "--prefix", prefix],
                              capture_output=True, text=True)
        check(done.returncode == 0, "cmake --install failed:\n" + done.stdout + done.stderr)

        installed = {
            "bin/varnelle": None,
            "share/varnelle/Tiger.x": os.path.join(args.source, "assets", "Tiger.x"),
            "share/varnelle/tiger_skin.bmp": os.path.join(args.source, "assets", "tiger_skin.bmp"),
            "share/icons/hicolor/32x32/apps/varnelle.png": os.path.join(args.source, "packaging", "varnelle.png"),
            "share/applications/varnelle.desktop": None,
        }
        for relative, original in installed.items():
            path = os.path.join(prefix, relative)
            check(os.path.isfile(path), f"{relative} was not installed")
            if original:
                with open(path, "rb") as a, open(original, "rb") as b:
                    check(a.read() == b.read(), f"{relative} differs from {original}")
        check(os.access(os.path.join(prefix, "bin/varnelle"), os.X_OK), "the program is not executable")
        check(png_size(os.path.join(prefix, "share/icons/hicolor/32x32/apps/varnelle.png")) == (32, 32),
              "the theme icon is not 32x32")

        # The icon resource travels inside the executable, byte for byte the icon file.
        section = os.path.join(prefix, "icon.section")
        done = subprocess.run(["objcopy", "-O", "binary", "--only-section=.rsrc.MAINICON",
                               os.path.join(prefix, "bin/varnelle"), section], capture_output=True, text=True)
        check(done.returncode == 0, "objcopy failed: " + done.stderr)
        with open(section, "rb") as a, open(os.path.join(args.source, "packaging", "MAINICON.ico"), "rb") as b:
            check(a.read() == b.read(), "the executable's .rsrc.MAINICON section is not MAINICON.ico")

        entry_file = os.path.join(prefix, "share/applications/varnelle.desktop")
        done = subprocess.run(["desktop-file-validate", entry_file], capture_output=True, text=True)
        check(done.returncode == 0 and "error" not in done.stdout,
              "desktop-file-validate: " + done.stdout + done.stderr)
        entry = read_entry(entry_file)
        check(entry.get("Type") == "Application", "the entry is not an application")
        check(entry.get("Name"), "the entry has no Name")
        check(entry.get("Icon") == "varnelle", f"Icon is {entry.get('Icon')!r}")
        check("Graphics" in entry.get("Categories", "").split(";"), "the entry is not under Graphics")
        check(entry.get("Path") == os.path.join(prefix, "share/varnelle"), f"Path is {entry.get('Path')!r}")
        argv = split_exec(entry.get("Exec", ""))
        check(argv == [os.path.join(prefix, "bin/varnelle")], f"Exec runs {argv!r}")

        run_from_entry(entry, prefix)
    except Failure as failure:
        print(f"FAILED: {failure}")
        return 1
    finally:
        shutil.rmtree(prefix, ignore_errors=True)
    print("installed layout, desktop entry and a run from it: all good")
    return 0


if __name__ == "__main__":
    sys.exit(main())
