#!/usr/bin/env python3
"""What a user is told when the program cannot start, and that a normal run says nothing.

Each failure kind runs the real program in a folder of its own and expects exactly one line on
stderr, naming the step and its cause, and exit status 1. The damaged models are written here,
so every case has its input.

  failures   the table below: no display, a display that does not answer, a display without
             OpenGL, no model, models the loader refuses (text and binary, with their positions)
  quiet      a normal run, closed by the user: status 0 and nothing at all on stderr; then a
             model that needs mending and names a missing texture: still silent, and with
             VARNELLE_DEBUG=1 each repair and the texture are reported
  sizes      the models whose sizes once took the loader down (hostile_models.py), each
             refused with its cause before its memory is taken
"""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness as h  # noqa: E402
import hostile_models  # noqa: E402
from harness import check  # noqa: E402

DEVICE = "varnelle: no Direct3D device could be created: "
MODEL = 'varnelle: the model "Tiger.x" could not be loaded: '

TRIANGLE_WITH_BAD_CORNER = """xof 0303txt 0032
Mesh {
 3;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;;
 1;
 3;0,1,7;;
}
"""

MENDED = """xof 0303txt 0032
Mesh {
 3;
 0.0;0.0;0.0;,
 1.0;0.0;0.0;,
 0.0;1.0;0.0;;
 1;
 3;0,2,1;;
 MeshTextureCoords { 1; 0.0;0.0;; }
 MeshMaterialList { 1; 2; 0,0;; Material { 1;1;1;1;; 0; 0;0;0;; 0;0;0;; TextureFilename { "absent.png"; } } }
}
"""


def binary_with_bad_corner():
    """A binary Mesh whose one face names vertex 7 of 3."""
    def token(t):
        return struct.pack("<H", t)
    body = token(1) + struct.pack("<I", 4) + b"Mesh" + token(10)
    body += token(6) + struct.pack("<II", 1, 3)
    body += token(7) + struct.pack("<I", 9) + struct.pack("<9f", 0, 0, 0, 1, 0, 0, 0, 1, 0)
    # The face starts after the list's token, its length and nFaces.
    face_at = 16 + len(body) + 2 + 4 + 4
    body += token(6) + struct.pack("<I", 5) + struct.pack("<5I", 1, 3, 0, 1, 7)
    body += token(11)
    return b"xof 0303bin 0032" + body, face_at


def run_program(program, cwd, env, timeout=10):
    done = subprocess.run([program], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.PIPE, timeout=timeout)
    return done.returncode, done.stderr.decode(errors="replace")


def expect_one_line(name, status, output, expected):
    lines = output.splitlines()
    check(status == 1, f"{name}: status {status}, not 1; stderr: {output!r}")
    check(len(lines) == 1 and output.endswith("\n"),
          f"{name}: stderr is not one line: {lines}")
    check(lines[0] == expected, f"{name}: stderr is\n  {lines[0]!r}\nnot\n  {expected!r}")


def unused_display_number():
    for n in range(987, 1100):
        if not os.path.exists(f"/tmp/.X11-unix/X{n}") and not os.path.exists(f"/tmp/.X{n}-lock"):
            return n
    raise h.Failure("no free display number to leave unanswered")


def case_failures(args):
    binary, face_at = binary_with_bad_corner()
    with tempfile.TemporaryDirectory() as folder:
        model = os.path.join(folder, "Tiger.x")
        base = {k: v for k, v in os.environ.items()
                if k not in ("DISPLAY", "WAYLAND_DISPLAY") and not k.startswith("SDL_")}

        # No window system at all: one line, nothing from SDL's own probing.
        status, output = run_program(args.program, folder, base)
        expect_one_line("no display", status, output, DEVICE + "there is no display to connect "
                        "to (neither DISPLAY nor WAYLAND_DISPLAY is set)")

        number = unused_display_number()
        status, output = run_program(args.program, folder, dict(base, DISPLAY=f":{number}"))
        expect_one_line("a display that does not answer", status, output,
                        DEVICE + f'the X display ":{number}" could not be opened')

        shutil.copy(os.path.join(args.assets, "Tiger.x"), model)
        with h.Display(xvfb_args=["-extension", "GLX"]) as display:
            status, output = run_program(args.program, folder, display.env)
            expect_one_line("a display without OpenGL", status, output,
                            DEVICE + "the window could not be made (GLX is not supported)")

        with h.Display() as display:
            os.remove(model)
            status, output = run_program(args.program, folder, display.env)
            expect_one_line("no model", status, output,
                            MODEL + f'there is no file "Tiger.x" in the current folder '
                                    f"({os.path.realpath(folder)})")

            rows = [
                ("an empty model", b"",
                 "unexpected_end: an X file starts with a 16-byte header"),
                ("not an X file", b"this is not a model at all\n",
                 'unknown_format: not an X file: no "xof " signature (byte 0)'),
                ("a face naming a vertex the text mesh lacks",
                 TRIANGLE_WITH_BAD_CORNER.encode(),
                 "index_out_of_range: face 0 refers to vertex 7 of 3 (line 8, column 8)"),
                ("a face naming a vertex the binary mesh lacks", binary,
                 f"index_out_of_range: face 0 refers to vertex 7 of 3 (byte {face_at})"),
            ]
            for name, content, reason in rows:
                with open(model, "wb") as f:
                    f.write(content)
                status, output = run_program(args.program, folder, display.env)
                expect_one_line(name, status, output, MODEL + reason)

            os.remove(model)
            os.mkdir(model)
            status, output = run_program(args.program, folder, display.env)
            expect_one_line("a folder named Tiger.x", status, output,
                            MODEL + f'there is no file "Tiger.x" in the current folder '
                                    f"({os.path.realpath(folder)})")


def run_until_closed(args, display, cwd, env):
    program = subprocess.Popen([args.program], cwd=cwd, env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE)
    try:
        window = display.find_window()
        h.run([args.probe, "close", window], display.env)
        _, output = program.communicate(timeout=10)
    except (h.Failure, subprocess.TimeoutExpired):
        program.kill()
        _, output = program.communicate()
        raise h.Failure(f"no window to close; stderr: {output.decode(errors='replace')!r}")
    return program.returncode, output.decode(errors="replace")


def case_quiet(args):
    with h.Display() as display:
        status, output = run_until_closed(args, display, args.assets, display.env)
        check(status == 0, f"normal run: status {status}")
        check(output == "", f"normal run: stderr is not empty: {output!r}")

        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "Tiger.x"), "w") as f:
                f.write(MENDED)
            status, output = run_until_closed(args, display, folder, display.env)
            check(status == 0 and output == "",
                  f"mended model: status {status}, stderr {output!r} (should be silent)")

            status, output = run_until_closed(args, display, folder,
                                              dict(display.env, VARNELLE_DEBUG="1"))
            lines = output.splitlines()
            expected = [
                "varnelle: Tiger.x: mended: 1 texture coordinates for 3 vertices: missing ones "
                "are (0, 0) (line 9, column 36)",
                "varnelle: Tiger.x: mended: material list has more face indexes than the mesh "
                "has faces: extra ones ignored (line 10, column 110)",
                'varnelle: texture "absent.png" could not be made: there is no file '
                f'"absent.png" in the current folder ({os.path.realpath(folder)})',
            ]
            check(status == 0, f"mended model with VARNELLE_DEBUG=1: status {status}")
            check(lines == expected, "mended model with VARNELLE_DEBUG=1: stderr is\n  " +
                  "\n  ".join(lines) + "\nnot\n  " + "\n  ".join(expected))

            # A texture that is there but damaged: the trace names the decoder's cause and the
            # byte where the file ends (a name as long as absent.png keeps the columns above).
            with open(os.path.join(args.assets, "tiger_skin.bmp"), "rb") as f:
                cut = f.read(1000)
            with open(os.path.join(folder, "broken.bmp"), "wb") as f:
                f.write(cut)
            with open(os.path.join(folder, "Tiger.x"), "w") as f:
                f.write(MENDED.replace("absent.png", "broken.bmp"))
            status, output = run_until_closed(args, display, folder,
                                              dict(display.env, VARNELLE_DEBUG="1"))
            lines = output.splitlines()
            expected = expected[:2] + [
                'varnelle: texture "broken.bmp" could not be made: "broken.bmp" is not an image '
                "that can be read: unexpected_end: BMP: pixel data ends before the last row (byte 1000)",
            ]
            check(status == 0, f"damaged texture with VARNELLE_DEBUG=1: status {status}")
            check(lines == expected, "damaged texture with VARNELLE_DEBUG=1: stderr is\n  " +
                  "\n  ".join(lines) + "\nnot\n  " + "\n  ".join(expected))


def case_sizes(args):
    with h.Display() as display, tempfile.TemporaryDirectory() as folder:
        model = os.path.join(folder, "Tiger.x")
        for case in hostile_models.models(hostile_models.OURS):
            with open(model, "wb") as f:
                f.write(case.content)
            status, output = run_program(args.program, folder, display.env, timeout=60)
            expect_one_line(case.name, status, output, MODEL + case.reason)
            print(f"{case.name}: {len(case.content)} bytes, refused")


CASES = {"failures": case_failures, "quiet": case_quiet, "sizes": case_sizes}

if __name__ == "__main__":
    sys.exit(h.main(CASES))
