#!/bin/sh
# Builds the loader benchmark in Release (its own build tree) and runs it.
# Arguments go to bench_loader: --reps N, --forms text,binary,compressed, --no-memory, --data DIR.
exec "$(dirname "$0")/../build_and_run.sh" loader "$@"
