#!/bin/sh
# Installs what is missing, builds everything with warnings as errors and runs every test:
# first every ctest case (unit, contract, end-to-end, install, leak, soak, scene, Wine and
# web-page tests); then the device tests and the picture check on the device's OpenGL ES back
# end; then, under AddressSanitizer and UndefinedBehaviorSanitizer, all but those that run the
# whole program, Wine or the browser (labels e2e, wine and web); then the parser and pool tests
# under ThreadSanitizer; then the inflater, MSZIP and PNG tests with our own inflater in place
# of zlib (as the web build has it); then each fuzz target for a bounded time.
# The web page (scripts/build-web.sh) and the Windows builds (scripts/build-windows.sh) are made
# first; the page runs in headless Chromium and the Windows builds under Wine in the first test
# run. The last line says how many tests each stage ran.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
fuzz_seconds=${VARNELLE_FUZZ_SECONDS:-60}

"$root/scripts/install-deps.sh" --test

# Runs ctest in the build folder $1 with the arguments after it, on the shared display, keeping
# its output in $1/ctest.log; fails the script when ctest fails. A run that finds no tests is
# an error (--no-tests=error), never a pass. Sets ran and skipped from ctest's own summary.
xvfb="-screen 0 1024x768x24 -noreset -maxclients 512"
run_ctest() {
  build=$1
  shift
  log="$build/ctest.log"
  { (cd "$build" && xvfb-run -a -s "$xvfb" ctest --no-tests=error --output-on-failure -j "$jobs" "$@") 2>&1 &&
      echo 0 >"$log.status" || echo $? >"$log.status"; } | tee "$log"
  status=$(cat "$log.status")
  rm -f "$log.status"
  if [ "$status" != 0 ]; then
    echo "== ctest failed in $build (status $status)" >&2
    exit 1
  fi
  ran=$(sed -n 's/.* tests failed out of \([0-9][0-9]*\)$/\1/p' "$log" | tail -n 1)
  skipped=$(grep -c '(Skipped)$' "$log" || true)
  if [ -z "$ran" ]; then
    echo "== ctest in $build printed no summary" >&2
    exit 1
  fi
}

# The web page (build-web/page), for the browser tests (label web) in the run below; the script
# installs emscripten when it is missing.
echo "== web build"
"$root/scripts/build-web.sh"

# Both Windows builds, for the tests that run them under Wine (label wine) in the run below: the
# program and its zip (scripts/build-windows.sh), then, in the same folders with the tests on,
# the unit tests and scene programs that run under Wine (GoogleTest built from its sources).
echo "== Windows builds"
"$root/scripts/build-windows.sh" i686 x86_64
for arch in i686 x86_64; do
  echo "== Windows unit tests, $arch"
  cmake -S "$root" -B "$root/build-windows-$arch" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON -DVARNELLE_TESTS=ON >/dev/null
  cmake --build "$root/build-windows-$arch" -j "$jobs"
done

# The shared display for the tests (xvfb above): -noreset keeps the server from resetting
# whenever its last client leaves (a test starting during a reset could not connect), and
# parallel tests need more than the default number of clients. A failing test fails the run:
# nothing is retried. VARNELLE_REQUIRE_CORPUS=1 (the project's CI) makes an absent X-file corpus
# an error instead of skipped tests.
corpus=""
if [ "${VARNELLE_REQUIRE_CORPUS:-0}" = 1 ]; then
  corpus="-DVARNELLE_REQUIRE_CORPUS=ON"
fi
# Each configure sets every option its stage depends on, whatever scripts/run.sh or an earlier
# run left in the build folder (run.sh turns the tests off in build/).
echo "== build and test"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=ON -DVARNELLE_SANITIZE=OFF -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF \
  -DVARNELLE_WEB_PAGE_DIR="$root/build-web/page" $corpus >/dev/null
cmake --build "$root/build" -j "$jobs"
run_ctest "$root/build" --timeout 600
first="$ran tests in the first stage ($skipped skipped)"

# The Direct3D 8 device's OpenGL ES 3.0 back end, the browser's, with every WebGL 2 restriction
# it works around compiled in (VARNELLE_GLES), on Mesa's ES contexts: the device tests (label
# d3d8) and the whole program's picture, nothing else of the tree built.
echo "== OpenGL ES build and test"
cmake -S "$root" -B "$root/build-gles" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=ON -DVARNELLE_GLES=ON -DVARNELLE_SANITIZE=OFF -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF \
  $corpus >/dev/null
cmake --build "$root/build-gles" -j "$jobs" --target d3d8_tests varnelle e2e_x11_probe
run_ctest "$root/build-gles" --timeout 600 -L '^d3d8$'
gles_ran=$ran
gles_skipped=$skipped
run_ctest "$root/build-gles" --timeout 600 -R '^e2e\.picture$'
gles="$((gles_ran + ran)) tests on OpenGL ES ($((gles_skipped + skipped)) skipped)"

echo "== sanitizer build and test"
cmake -S "$root" -B "$root/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=ON -DVARNELLE_SANITIZE=ON -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF $corpus >/dev/null
cmake --build "$root/build-sanitize" -j "$jobs"
# The GL driver and SDL keep allocations for the life of the process; the leak check for our own
# code runs under valgrind in the end-to-end tests, with suppressions that say why. Left out
# here: the tests that run the whole program (label e2e: the end-to-end, install, leak and soak
# tests, which watch it from outside, under valgrind or for 100,000 frames) and those that run
# the Windows builds under Wine (label wine: tests/wine and the scenes), which contain no
# sanitized code, and the web page's tests in a browser (label web), which run none either;
# and the checks of the sources themselves (labels format and guards), which read no build and
# ran in the first stage.
ASAN_OPTIONS=detect_leaks=0
export ASAN_OPTIONS
run_ctest "$root/build-sanitize" --timeout 900 -LE "e2e|wine|web|format|guards"
unset ASAN_OPTIONS
second="$ran tests under the sanitizers ($skipped skipped)"

# The X-file parser and its worker pool under ThreadSanitizer: tests/xfile runs the pool, the
# parallel text and binary readers and the mesh builder on several threads, throwing tasks and
# threads that cannot start included. Any report fails the run; there are no suppressions.
echo "== thread sanitizer build and test"
cmake -S "$root" -B "$root/build-tsan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=ON -DVARNELLE_TSAN=ON -DVARNELLE_SANITIZE=OFF -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF \
  $corpus >/dev/null
cmake --build "$root/build-tsan" -j "$jobs" --target xfile_tests
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
export TSAN_OPTIONS
run_ctest "$root/build-tsan" --timeout 900 -R '^xfile\.' -E '^xfile\.assimp_export$'
unset TSAN_OPTIONS
third="$ran tests under ThreadSanitizer ($skipped skipped)"

# The web build has no zlib and inflates with ours: the inflater's, the X-file parser's (MSZIP)
# and the image decoders' (PNG) tests again with it, in a build of just those programs.
echo "== own inflater build and test"
cmake -S "$root" -B "$root/build-own-inflate" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=ON -DVARNELLE_OWN_INFLATE=ON -DVARNELLE_SANITIZE=OFF -DVARNELLE_TSAN=OFF -DVARNELLE_FUZZ=OFF \
  -DVARNELLE_BENCH=OFF $corpus >/dev/null
cmake --build "$root/build-own-inflate" -j "$jobs" --target inflate_tests xfile_tests texture_decode_tests
run_ctest "$root/build-own-inflate" --timeout 600 -R '^(inflate|xfile|texture)\.' -E '^xfile\.assimp_export$'
fourth="$ran tests with our own inflater ($skipped skipped)"

echo "== fuzz"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DVARNELLE_TESTS=OFF -DVARNELLE_FUZZ=ON -DVARNELLE_SANITIZE=OFF -DVARNELLE_BENCH=OFF $corpus >/dev/null
cmake --build "$root/build-fuzz" -j "$jobs"
# Each runner builds its target in build-fuzz, seeds it and fails on any finding.
fuzzed=0
for runner in "$root"/fuzz/*/run.sh; do
  [ -x "$runner" ] || continue
  XFILE_FUZZ_BUILD="$root/build-fuzz" TEXTURE_FUZZ_BUILD="$root/build-fuzz" INFLATE_FUZZ_BUILD="$root/build-fuzz" \
    "$runner" "$fuzz_seconds"
  fuzzed=$((fuzzed + 1))
done
echo "== all tests passed: $first, $gles, $second, $third, $fourth, $fuzzed fuzz targets for ${fuzz_seconds} s each"
