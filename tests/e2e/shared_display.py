#!/usr/bin/env python3
"""The display the unit and device tests share (the test command's xvfb-run) must not reset.

Xvfb, unless started with -noreset, resets itself each time its last client disconnects, and a
client that connects during the reset is refused. With many test processes coming and going in
parallel there are moments with no client at all, and a test that connects at one of them
cannot open its window: 12 processes opening and closing 300 connections each against a
resetting Xvfb saw 111 of 3600 connections refused, and none with -noreset. This checks that
the server behind $DISPLAY, when it is an Xvfb, was started with -noreset.

Skips (status 77) without a display, or when the display is not an Xvfb this can look at.
"""
import os
import re
import sys


def main():
    display = os.environ.get("DISPLAY", "")
    match = re.fullmatch(r"[^:]*:(\d+)(\.\d+)?", display)
    if not match:
        print(f"skipped: no local display (DISPLAY={display!r})")
        return 77
    lock = f"/tmp/.X{match.group(1)}-lock"
    try:
        with open(lock) as f:
            pid = int(f.read().strip())
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = [a.decode(errors="replace") for a in f.read().split(b"\0") if a]
    except (OSError, ValueError) as e:
        print(f"skipped: the server of {display} cannot be looked at ({e})")
        return 77
    if not argv or os.path.basename(argv[0]) != "Xvfb":
        print(f"skipped: {display} is served by {argv[:1]}, not Xvfb")
        return 77
    if "-noreset" not in argv:
        print(f"FAIL: the Xvfb of {display} resets when its last client leaves, and refuses "
              f"the connections that arrive meanwhile: start it with -noreset ({' '.join(argv)})")
        return 1
    print(f"{display}: {' '.join(argv)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
