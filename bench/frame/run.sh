#!/bin/sh
# Builds the frame benchmark in Release (its own build tree) and runs it, under Xvfb when there
# is no display. Arguments go to bench_frame: --frames N, --big-frames N, --rounds N, --data DIR.
exec "$(dirname "$0")/../build_and_run.sh" frame --display "$@"
