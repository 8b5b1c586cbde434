#!/bin/sh
# Builds what the web benchmark runs in Release (build-bench, or $VARNELLE_BENCH_BUILD_DIR): the
# start-up benchmark with the program, and the program with its frames counted; the page comes
# from scripts/build-web.sh (or $VARNELLE_WEB_PAGE_DIR, a page built elsewhere). Then runs
# bench_web.py, which makes its own Xvfb for the Linux build. Arguments go to it: --rounds N.
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${VARNELLE_BENCH_BUILD_DIR:-$root/build-bench}

"$root/scripts/install-deps.sh"
if [ -z "${VARNELLE_WEB_PAGE_DIR:-}" ]; then
  "$root/scripts/build-web.sh"
fi
page=${VARNELLE_WEB_PAGE_DIR:-$root/build-web/page}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_BENCH=ON -DVARNELLE_TESTS=OFF >/dev/null
cmake --build "$build" --target bench_startup bench_web_counted -j "$(nproc)"
echo "machine: $(nproc) cores, $(uname -m), $(grep -m1 'model name' /proc/cpuinfo | sed 's/.*: //')"
echo "chromium: $(/usr/bin/chromium --version 2>/dev/null)"
exec python3 "$root/bench/web/bench_web.py" --page "$page" --assets "$root/assets" \
  --startup "$build/bench/startup/bench_startup" --counted "$build/bench/web/bench_web_counted" "$@"
