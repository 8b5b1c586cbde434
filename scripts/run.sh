#!/bin/sh
# Installs what is missing for building and running (nothing of the tests), builds the program
# and runs it on the shipped model.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" --run
# Every option this needs is set here, whatever an earlier scripts/test.sh left in build/: the
# tests, fuzzers and benchmarks off, so that the configure looks for nothing run.sh did not
# install. VARNELLE_WERROR is left as it is: it changes no program code, and turning it off
# would rebuild every object scripts/test.sh built with it.
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_TESTS=OFF \
  -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF -DVARNELLE_SANITIZE=OFF >/dev/null
cmake --build "$root/build" --target varnelle -j "$(nproc)"
cd "$root/assets"
exec "$root/build/varnelle"
