#!/bin/sh
# Builds the inflate benchmark in Release (its own build tree) and runs it. Arguments go to
# bench_inflate: --seconds S (time per decoder and input, at least).
exec "$(dirname "$0")/../build_and_run.sh" inflate "$@"
