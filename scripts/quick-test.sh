#!/bin/sh
# The fast loop: builds the unit and contract test programs in build/ and runs them (every test
# but the end-to-end, install, leak, soak, scene, asset, Wine, web-page and loader comparison
# ones, which scripts/test.sh runs with the rest), on a display of their own.
#   scripts/quick-test.sh [CTEST ARGUMENTS...]    e.g. -L '^d3d8$' or -R '^xfile\.BinaryParser\.'
# Installs what is missing first (scripts/install-deps.sh --quick: what building the program
# needs, GoogleTest, SDL2_image and Xvfb). The folder is configured as scripts/test.sh configures
# it (warnings as errors, the tests on), so that neither rebuilds what the other built;
# scripts/run.sh leaves the warnings as they are and builds the program alone.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build"
jobs=$(nproc)

"$root/scripts/install-deps.sh" --quick

# The test programs of the unit and contract tests, and the labels left out.
targets="contract_tests d3d8_tests d3dx8_tests d3dx8_file_view_tests inflate_tests texture_decode_tests
texture_file_tests win32_tests xfile_tests"
slow='^(e2e|install|leaks|soak|scenes|assets|harness|wine|web|loader_compare)$'

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_WERROR=ON -DVARNELLE_TESTS=ON \
  -DVARNELLE_SANITIZE=OFF -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF >/dev/null
# shellcheck disable=SC2086
cmake --build "$build" -j "$jobs" --target $targets
# xfile.assimp_export runs Assimp's exporter, which only the full test set installs.
(cd "$build" && xvfb-run -a -s "-screen 0 1024x768x24 -noreset -maxclients 512" \
  ctest --no-tests=error --output-on-failure -j "$jobs" -LE "$slow" -E '^xfile\.assimp_export$' "$@")
cat <<EOT
== quick tests passed. Again with only some of them (the arguments go to ctest):
   scripts/quick-test.sh -L '^d3d8\$'                    one label (ctest --print-labels in build/ lists them)
   scripts/quick-test.sh -R '^xfile\.BinaryParser\.'     tests by name (ctest -N in build/ lists them)
   xvfb-run -a build/tests/d3d8/d3d8_tests --gtest_filter='Direct3DCreate8Test.*'   one program, one filter
EOT
