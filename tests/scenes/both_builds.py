"""What the comparisons of a console program's answers (creation.py, references.py) share: the
skips, and the program run once as the Linux build on our device and once as the Windows build
under Wine, each on an Xvfb of its own, the prefix's Wine server ended afterwards."""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

READY_MARK = "varnelle-prefix-ready"  # written by tests/wine when its prefix is made


def arguments():
    """The command line both comparisons take: the two builds, Wine and its prefix."""
    parser = argparse.ArgumentParser()
    for name in ("linux", "windows", "wine", "wineserver", "prefix"):
        parser.add_argument("--" + name, required=True)
    return parser.parse_args()


def answers(args, read):
    """(ours, Wine's): read(command, env, label) of each build; raises h.Skip when Wine, its
    prefix or the Windows build is not there."""
    for tool in (args.wine, args.wineserver):
        if not tool or tool.endswith("-NOTFOUND") or not os.path.exists(tool):
            raise h.Skip("Wine is not installed (Debian: wine, wine64, wine32:i386)")
    if not os.path.exists(args.windows):
        raise h.Skip(f"no Windows build at {args.windows} (scripts/build-windows.sh makes it)")
    if not os.path.exists(os.path.join(args.prefix, READY_MARK)):
        raise h.Skip(f"no Wine prefix at {args.prefix} (the wine.prefix test makes it)")
    with h.Display() as display:
        ours = read([os.path.abspath(args.linux)], display.env, "ours")
    with h.Display() as display:
        env = h.wine_env(os.path.abspath(args.prefix), display.env, "-all")
        try:
            theirs = read([args.wine, os.path.abspath(args.windows)], env, "Wine")
        finally:
            for flag in ("-k", "-w"):
                subprocess.run([args.wineserver, flag], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL, timeout=30)
    return ours, theirs


def lines(command, env, label):
    """The lines one build printed before its closing "done" (MinGW's C runtime writes text
    mode: CR LF), each split into its fields; fails unless it ended with status 0 and "done"."""
    run = subprocess.run(command, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                         stderr=subprocess.PIPE, timeout=120)
    text = run.stdout.decode(errors="replace").replace("\r\n", "\n").splitlines()
    check(run.returncode == 0 and text and text[-1] == "done",
          f"{label}: status {run.returncode}, output {text!r}, "
          f"errors {run.stderr.decode(errors='replace')[-2000:]!r}")
    return [line.split() for line in text[:-1]]
