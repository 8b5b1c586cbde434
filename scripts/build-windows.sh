#!/bin/sh
# Builds the Windows program, varnelle.exe, with Debian's MinGW-w64 (POSIX-threads compilers):
# 32-bit (i686) and 64-bit (x86_64), each in build-windows-<arch>/ with its unit tests for
# Wine, and zips each with the model and its texture (build-windows-<arch>/varnelle-windows-<arch>.zip).
#   scripts/build-windows.sh [i686] [x86_64]     (both when none is named)
# Installs what is missing first, as the other scripts do.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc)
[ "$jobs" -gt 8 ] && jobs=8
arches=${*:-i686 x86_64}

"$root/scripts/install-deps.sh"

for arch in $arches; do
  case $arch in
    i686|x86_64) ;;
    *) echo "unknown Windows architecture: $arch (i686 or x86_64)" >&2; exit 2 ;;
  esac
  build="$root/build-windows-$arch"
  echo "== Windows build, $arch"
  cmake -S "$root" -B "$build" -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DVARNELLE_WERROR=ON >/dev/null
  cmake --build "$build" -j "$jobs"
  (cd "$build" && cpack -G ZIP >/dev/null)
  echo "$build/varnelle.exe"
  echo "$build/varnelle-windows-$arch.zip"
done
