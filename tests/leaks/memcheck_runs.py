#!/usr/bin/env python3
"""Runs the whole program under valgrind memcheck in the ways a user meets it and fails when
memcheck finds an invalid access anywhere or a leak that the driver suppressions do not
explain.

Runs: a normal run closed by the user through the window manager; "Tiger.x" missing; the
model's texture missing; an X file that fails to parse; no display at all. Each has its own
expected exit status; memcheck reports errors with status 99.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness  # noqa: E402

MEMCHECK_ERROR = 99


def memcheck_command(args, log):
    return [args.valgrind, "--tool=memcheck", "--leak-check=full",
            "--show-leak-kinds=definite,indirect", "--errors-for-leak-kinds=definite,indirect",
            f"--error-exitcode={MEMCHECK_ERROR}", f"--suppressions={args.suppressions}",
            "--num-callers=40", "--keep-debuginfo=yes", f"--log-file={log}", args.program]


def run_case(args, name, folder, env, expect_status, close_after, display=None):
    log = os.path.join(args.workdir, f"{name}.memcheck.log")
    process = subprocess.Popen(memcheck_command(args, log), cwd=folder, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    problem = None
    if close_after is not None:
        try:
            display.find_window(timeout=120)
        except harness.Failure:
            problem = "the window never appeared"
        else:
            time.sleep(close_after)
            # A close request as the title bar's close button makes it: WM_DELETE_WINDOW.
            subprocess.run(["wmctrl", "-c", "Quillfen 06: Varnelle"], env=env)
    try:
        out, err = process.communicate(timeout=300)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
        problem = problem or "did not end within 300 s"
    status = process.returncode
    if problem is None and status == MEMCHECK_ERROR:
        problem = "memcheck found errors"
    elif problem is None and status != expect_status:
        problem = f"exit status {status}, expected {expect_status}"
    with open(log) as f:
        report = f.read()
    summary = [line for line in report.splitlines()
               if "ERROR SUMMARY" in line or "definitely lost" in line
               or "indirectly lost" in line]
    print(f"{name}: exit {status}; " + "; ".join(s.split("== ", 1)[-1] for s in summary))
    if problem:
        print(f"  FAILED: {problem}")
        print(report[-20000:])
        if err:
            print("  stderr:", err)
    return problem is None


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--assets", required=True)
    parser.add_argument("--suppressions", required=True)
    parser.add_argument("--valgrind", default="valgrind")
    args = parser.parse_args()
    args.program = os.path.abspath(args.program)
    args.suppressions = os.path.abspath(args.suppressions)
    model = os.path.join(args.assets, "Tiger.x")
    if not os.path.exists(model):
        print(f"no model at {model}")
        return 1

    args.workdir = tempfile.mkdtemp(prefix="varnelle-memcheck-")
    display = harness.Display(window_manager=True).__enter__()
    env = display.env
    no_display = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    try:
        folders = {}
        for case in ("normal", "missing_model", "missing_texture", "bad_model", "no_display"):
            folders[case] = os.path.join(args.workdir, case)
            os.makedirs(folders[case])
        for entry in os.listdir(args.assets):
            source = os.path.join(args.assets, entry)
            if os.path.isfile(source):
                shutil.copy(source, folders["normal"])
                shutil.copy(source, folders["no_display"])
        shutil.copy(model, folders["missing_texture"])
        with open(os.path.join(folders["bad_model"], "Tiger.x"), "wb") as f:
            f.write(b"xof 0303txt 0032\nMesh { 3; 0.0; 0.0; 0.0;,\n")

        ok = True
        ok &= run_case(args, "normal", folders["normal"], env, 0, close_after=3, display=display)
        ok &= run_case(args, "missing_texture", folders["missing_texture"], env, 0,
                       close_after=2, display=display)
        ok &= run_case(args, "missing_model", folders["missing_model"], env, 1, None)
        ok &= run_case(args, "bad_model", folders["bad_model"], env, 1, None)
        ok &= run_case(args, "no_display", folders["no_display"], no_display, 1, None)
        return 0 if ok else 1
    finally:
        display.__exit__(None, None, None)
        shutil.rmtree(args.workdir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
