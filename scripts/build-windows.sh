#!/bin/sh
# Builds the Windows program, varnelle.exe, with Debian's MinGW-w64 (POSIX-threads compilers):
# 32-bit (i686) and 64-bit (x86_64), each in build-windows-<arch>/, and zips each with the model
# and its texture (build-windows-<arch>/varnelle-windows-<arch>.zip). Only the program and the
# zips: the Windows unit tests that run under Wine are built in the same folders by
# scripts/test.sh.
#   scripts/build-windows.sh [i686] [x86_64]     (both when none is named)
# Installs what is missing first (scripts/install-deps.sh --windows: MinGW-w64, zlib for it,
# stb_image, CMake), as the other scripts do.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
arches=${*:-i686 x86_64}
for arch in $arches; do
  case $arch in
    i686|x86_64) ;;
    *) echo "unknown Windows architecture: $arch (i686 or x86_64)" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh" --windows

for arch in $arches; do
  build="$root/build-windows-$arch"
  echo "== Windows build, $arch"
  # The tests are off here whatever an earlier scripts/test.sh left in the folder, so that the
  # configure looks for no GoogleTest sources; turning them off again after test.sh rebuilds
  # nothing of the program.
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON -DVARNELLE_TESTS=OFF >/dev/null
  cmake --build "$build" -j "$jobs"
  (cd "$build" && cpack -G ZIP >/dev/null)
  echo "$build/varnelle.exe"
  echo "$build/varnelle-windows-$arch.zip"
done
