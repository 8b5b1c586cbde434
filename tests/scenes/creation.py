#!/usr/bin/env python3
"""What CreateDevice answers (creation.cpp) from our device and from the system's d3d8.dll
under Wine, case by case.

Every case must give the same status from both, except the differences decided below, each
with its reason. Skips (status 77) when Wine, its prefix or the Windows build is not there.
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

READY_MARK = "varnelle-prefix-ready"  # written by tests/wine when its prefix is made
OK = 0
INVALIDCALL = 0x8876086C

# case -> (what ours may answer, why it differs from Wine's D3D_OK).
DECIDED = {
    "multithreaded": ({INVALIDCALL}, "ours does not serialise its calls, and its GL context is "
                      "current on the thread that made the device: refused with the reason"),
}
# An interval that waits for vertical blank: ours applies it as the GL swap interval, or refuses
# it with the reason where the display cannot wait (Xvfb cannot); Wine accepts it either way.
WAITING = {"interval_one", "interval_two", "interval_three", "interval_four", "copy_vsync"}



def answers(command, env, label):
    """{case: status} from one build of the program."""
    run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120)
    text = run.stdout.decode(errors="replace")
    check(run.returncode == 0 and text.rstrip().endswith("done"),
          f"{label}: status {run.returncode}, output {text!r}, "
          f"errors {run.stderr.decode(errors='replace')[-2000:]!r}")
    result = {}
    for line in text.splitlines()[:-1]:
        fields = line.split()
        check(len(fields) == 2, f"{label}: unexpected line {line!r}")
        result[fields[0]] = int(fields[1], 16)
    return result


def main():
    parser = argparse.ArgumentParser()
    for name in ("linux", "windows", "wine", "wineserver", "prefix"):
        parser.add_argument("--" + name, required=True)
    args = parser.parse_args()
    def run():
        for tool in (args.wine, args.wineserver):
            if not tool or tool.endswith("-NOTFOUND") or not os.path.exists(tool):
                raise h.Skip("Wine is not installed (Debian: wine, wine64, wine32:i386)")
        if not os.path.exists(args.windows):
            raise h.Skip(f"no Windows build at {args.windows} (scripts/build-windows.sh makes it)")
        if not os.path.exists(os.path.join(args.prefix, READY_MARK)):
            raise h.Skip(f"no Wine prefix at {args.prefix} (the wine.prefix test makes it)")
        with h.Display() as display:
            ours = answers([os.path.abspath(args.linux)], display.env, "ours")
        with h.Display() as display:
            env = h.wine_env(os.path.abspath(args.prefix), display.env, "-all")
            try:
                theirs = answers([args.wine, os.path.abspath(args.windows)], env, "Wine")
            finally:
                for flag in ("-k", "-w"):
                    subprocess.run([args.wineserver, flag], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, timeout=30)
        check(sorted(ours) == sorted(theirs), f"different cases: {sorted(ours)}, {sorted(theirs)}")
        wrong = []
        for name in ours:
            a, b = ours[name], theirs[name]
            if a == b:
                verdict = "same"
            elif name in DECIDED and b == OK and a in DECIDED[name][0]:
                verdict = "decided: " + DECIDED[name][1]
            elif name in WAITING and b == OK and a == INVALIDCALL:
                verdict = "decided: this display cannot wait for vertical blank"
            else:
                verdict = "DIFFERS"
                wrong.append(name)
            print(f"{name:22} ours 0x{a:08x}  Wine 0x{b:08x}  {verdict}")
        check(not wrong, f"cases that differ: {wrong}")

    return h.outcome(run)


if __name__ == "__main__":
    sys.exit(main())
