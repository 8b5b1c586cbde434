#!/usr/bin/env python3
"""Tells whether the committed generated files are current: runs the generators in memory and
compares their output byte for byte with assets/ and packaging/. Exits 1, naming each stale
file, when they differ (rerun tools/make_tiger.py and tools/make_icon.py, then commit).

Usage: check_assets.py [--root DIR]   (default: the repository this script is in)
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_icon  # noqa: E402
import make_tiger  # noqa: E402


def stale_files(root):
    stale = []
    for folder, module in (("assets", make_tiger), ("packaging", make_icon)):
        for name, data in module.generate().items():
            path = os.path.join(root, folder, name)
            try:
                with open(path, "rb") as f:
                    current = f.read()
            except OSError:
                current = None
            if current != data:
                stale.append((path, "missing" if current is None else
                              f"{len(current)} bytes on disk, {len(data)} generated"))
    return stale


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--root", default=os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
    args = parser.parse_args()
    stale = stale_files(args.root)
    for path, why in stale:
        print(f"stale: {path} ({why})")
    if stale:
        print("rerun tools/make_tiger.py and tools/make_icon.py and commit the results")
        return 1
    print("generated assets are current")
    return 0


if __name__ == "__main__":
    sys.exit(main())
