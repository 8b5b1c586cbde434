#!/bin/sh
# Installs what is missing, builds the program and runs it on the shipped model.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVARNELLE_TESTS=OFF >/dev/null
cmake --build "$root/build" --target varnelle -j "$(nproc)"
cd "$root/assets"
exec "$root/build/varnelle"
