#!/bin/sh
# Builds the loader benchmark in Release (its own build tree) and runs it.
# Arguments go to bench_loader: --reps N, --forms text,binary,compressed, --no-memory, --data DIR.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARNELLE_BENCH_BUILD_DIR:-$root/build-bench}

if [ -x "$root/scripts/install-deps.sh" ]; then
  "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BENCH=ON -DVARNELLE_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_loader -j "$(nproc)"
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
exec "$build/bench/loader/bench_loader" "$@"
