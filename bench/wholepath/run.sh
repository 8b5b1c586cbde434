#!/bin/sh
# Builds the whole-path benchmark and the program in Release (their own build tree) and runs it,
# under Xvfb when there is no display. Arguments go to bench_wholepath:
#   --rounds N, --forms text,binary,compressed, --no-memory.
exec "$(dirname "$0")/../build_and_run.sh" wholepath --display "$@"
