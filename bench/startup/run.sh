#!/bin/sh
# Builds the start-up benchmark and the program in Release (their own build tree) and runs it,
# under Xvfb when there is no display. Arguments go to bench_startup: --rounds N.
exec "$(dirname "$0")/../build_and_run.sh" startup --display "$@"
