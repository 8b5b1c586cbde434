#!/usr/bin/env python3
"""What CreateDevice answers (creation.cpp) from our device and from the system's d3d8.dll
under Wine, case by case.

Every case must give the same status from both, except the differences decided below, each
with its reason. Skips (status 77) when Wine, its prefix or the Windows build is not there.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import both_builds  # noqa: E402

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
    result = {}
    for fields in both_builds.lines(command, env, label):
        check(len(fields) == 2, f"{label}: unexpected line {' '.join(fields)!r}")
        result[fields[0]] = int(fields[1], 16)
    return result


def main():
    args = both_builds.arguments()
    def run():
        ours, theirs = both_builds.answers(args, answers)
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
