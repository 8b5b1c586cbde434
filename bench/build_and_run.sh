#!/bin/sh
# Builds one benchmark in Release (in build-bench, or $VARNELLE_BENCH_BUILD_DIR) and runs it:
#   bench/build_and_run.sh NAME [--display] [arguments for bench_NAME]
# With --display the benchmark needs a window: it runs under Xvfb when there is no display.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VARNELLE_BENCH_BUILD_DIR:-$root/build-bench}
name=$1
shift
display=no
if [ "${1:-}" = "--display" ]; then
  display=yes
  shift
fi

if [ -x "$root/scripts/install-deps.sh" ]; then
  "$root/scripts/install-deps.sh"
fi
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BENCH=ON -DVARNELLE_TESTS=OFF >/dev/null
cmake --build "$build" --target "bench_$name" -j "$(nproc)"
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
program="$build/bench/$name/bench_$name"
if [ "$display" = no ] || [ -n "${DISPLAY:-}" ]; then
  exec "$program" "$@"
fi
exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$program" "$@"
