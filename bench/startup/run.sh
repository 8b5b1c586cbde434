#!/bin/sh
# Builds the start-up benchmark and the program in Release (their own build tree) and runs it,
# under Xvfb when there is no display. Arguments go to bench_startup: --rounds N.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARNELLE_BENCH_BUILD_DIR:-$root/build-bench}

if [ -x "$root/scripts/install-deps.sh" ]; then
  "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BENCH=ON -DVARNELLE_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_startup -j "$(nproc)"
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
if [ -n "${DISPLAY:-}" ]; then
  exec "$build/bench/startup/bench_startup" "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24" "$build/bench/startup/bench_startup" "$@"
