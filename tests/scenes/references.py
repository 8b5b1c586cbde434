#!/usr/bin/env python3
"""The reference counts along the scene's calls (references.cpp) from our device and from the
system's d3d8.dll under Wine, step by step.

Every step must give the same counts from both; there is no decided difference. Skips (status
77) when Wine, its prefix or the Windows build is not there.
"""
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
import harness as h  # noqa: E402
from harness import check  # noqa: E402

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import both_builds  # noqa: E402



def steps(command, env, label):
    """[(step, counts...)] from one build."""
    return [tuple(fields) for fields in both_builds.lines(command, env, label)]


def main():
    args = both_builds.arguments()

    def run():
        ours, theirs = both_builds.answers(args, steps)
        check([s[0] for s in ours] == [s[0] for s in theirs],
              f"different steps: {[s[0] for s in ours]}, {[s[0] for s in theirs]}")
        wrong = []
        for a, b in zip(ours, theirs):
            same = a == b
            if not same:
                wrong.append(a[0])
            print(f"{a[0]:32} ours {' '.join(a[1:]):6} Wine {' '.join(b[1:]):6} "
                  f"{'same' if same else 'DIFFERS'}")
        check(not wrong, f"steps that differ: {wrong}")

    return h.outcome(run)


if __name__ == "__main__":
    sys.exit(main())
