#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and runs every test:
# the unit, contract, end-to-end and install tests; the same tests again under
# AddressSanitizer and UndefinedBehaviorSanitizer; the parser and pool tests under
# ThreadSanitizer; then each fuzz target for a bounded time.
# The Windows builds (scripts/build-windows.sh) are made first and run under Wine in the first
# test run.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${VARNELLE_FUZZ_SECONDS:-60}

"$root/scripts/install-deps.sh"

# Both Windows builds, for the tests that run them under Wine (label wine) in the run below.
echo "== Windows builds"
"$root/scripts/build-windows.sh" i686 x86_64

# The shared display for the tests: -noreset keeps the server from resetting whenever its last
# client leaves (a test starting during a reset could not connect), and parallel tests need
# more than the default number of clients. A failing test fails the run: nothing is retried.
# VARNELLE_REQUIRE_CORPUS=1 (the project's CI) makes an absent X-file corpus an error instead of
# skipped tests.
corpus=""
if [ "${VARNELLE_REQUIRE_CORPUS:-0}" = 1 ]; then
  corpus="-DVARNELLE_REQUIRE_CORPUS=ON"
fi
echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON $corpus >/dev/null
cmake --build "$root/build" -j "$jobs"
(cd "$root/build" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset -maxclients 512" ctest --output-on-failure -j "$jobs" --timeout 600)

echo "== sanitizer build and test"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVARNELLE_WERROR=ON \
  -DVARNELLE_SANITIZE=ON $corpus >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs"
# The GL driver and SDL keep allocations for the life of the process; the leak check for our own
# code runs under valgrind in the end-to-end tests, with suppressions that say why.
(cd "$root/build-sanitize" && ASAN_OPTIONS=detect_leaks=0 \
  xvfb-run -a -s "-screen 0 1024x768x24 -noreset -maxclients 512" ctest --output-on-failure -j "$jobs" --timeout 900 -LE "e2e|wine")

# --- thread sanitizer stage (self-contained) ---
# The X-file parser and its worker pool under ThreadSanitizer: tests/xfile runs the pool, the
# parallel text and binary readers and the mesh builder on several threads, throwing tasks and
# threads that cannot start included. Any report fails the run; there are no suppressions.
echo "== thread sanitizer build and test"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON \
  -DVARNELLE_TSAN=ON $corpus >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target xfile_tests
(cd "$root/build-tsan" && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" \
  ctest --output-on-failure -j "$jobs" --timeout 900 -R '^xfile\.' -E '^xfile\.assimp_export$')
# --- end of the thread sanitizer stage ---

echo "== fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNELLE_TESTS=OFF -DVARNELLE_FUZZ=ON $corpus >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs"
# Each runner builds its target in build-fuzz, seeds it and fails on any finding.
for runner in "$root"/fuzz/*/run.sh; do
  [ -x "$runner" ] || continue
  XFILE_FUZZ_BUILD="$root/build-fuzz" TEXTURE_FUZZ_BUILD="$root/build-fuzz" \
    "$runner" "$fuzz_seconds"
done
echo "== all tests passed"
