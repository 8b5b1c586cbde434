#!/bin/sh
# Builds the web page with Debian's emscripten into build-web/page/: index.html, varnelle.js,
# varnelle.wasm, and the model and its texture beside them; and the window-message recorder's
# page, apart from it, into build-web/recorder/ (tests/messages reads it). Installs what is
# missing first, as the other scripts do.
#   scripts/build-web.sh
# Serve the folder over HTTP (a page's script cannot fetch from file://) and open it, e.g.
#   python3 -m http.server --bind 127.0.0.1 --directory build-web/page 8000
#   then http://127.0.0.1:8000/ in a browser with WebGL 2.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-web"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

"$root/scripts/install-deps.sh" --web

# Debian's emscripten runs its own JavaScript tools with the system's Node.js, whose modules
# (acorn among them) Debian installs here rather than beside emscripten.
export NODE_PATH=/usr/share/nodejs

echo "== web build"
emcmake cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON \
  -DVARNELLE_TESTS=OFF -DVARNELLE_FUZZ=OFF -DVARNELLE_BENCH=OFF -DVARNELLE_SANITIZE=OFF \
  -DVARNELLE_TSAN=OFF >/dev/null
cmake --build "$build" -j "$jobs"
echo "$build/page/index.html"
echo "$build/recorder/index.html"
