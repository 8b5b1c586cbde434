#!/bin/sh
# Builds the Debian package in build-deb/: varnelle_<version>_<arch>.deb, holding
#   /usr/bin/varnelle
#   /usr/share/varnelle/Tiger.x, tiger_skin.bmp          the model and its texture
#   /usr/share/applications/varnelle.desktop             Exec=/usr/bin/varnelle, Path=/usr/share/varnelle
#   /usr/share/icons/hicolor/32x32/apps/varnelle.png
# with Depends from dpkg-shlibdeps (and libgl1, which SDL loads). Install it with
#   sudo apt-get install ./build-deb/varnelle_*.deb
# Installs what is missing first (scripts/install-deps.sh --run: what building the program needs;
# build-essential brings dpkg-shlibdeps). `cpack -G DEB` in any Linux build folder makes the same
# package.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-deb"
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8

"$root/scripts/install-deps.sh" --run

echo "== Debian package"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DVARNELLE_TESTS=OFF -DVARNELLE_FUZZ=OFF \
  -DVARNELLE_BENCH=OFF -DVARNELLE_SANITIZE=OFF -DVARNELLE_TSAN=OFF -DVARNELLE_GLES=OFF >/dev/null
cmake --build "$build" -j "$jobs" --target varnelle
rm -f "$build"/varnelle_*.deb
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/varnelle_*.deb
