#!/bin/sh
# Installs the Debian 12 packages a command needs; only what is missing is installed, with
# apt-get as root or through sudo. One set, or several (their union):
#   scripts/install-deps.sh --run       building and running the program (scripts/run.sh), and
#                                       the Debian package (scripts/build-deb.sh: build-essential
#                                       brings dpkg-dev's dpkg-shlibdeps)
#   scripts/install-deps.sh --windows   the Windows builds and their zips (scripts/build-windows.sh)
#   scripts/install-deps.sh --web       the web page (scripts/build-web.sh)
#   scripts/install-deps.sh --quick     the unit and contract tests (scripts/quick-test.sh): --run's
#                                       packages, GoogleTest, SDL2_image and a display (Xvfb)
#   scripts/install-deps.sh --test      all of those, and everything the tests, the Windows unit
#                                       tests under Wine, the browser tests, the fuzzers and the
#                                       benchmarks need (the default)
#   scripts/install-deps.sh --list SET...  prints the packages of the sets, one a line, and
#                                       installs nothing
# Every package list of the project is here, and only here.
set -eu

# A compiler, CMake, and the headers of what the program links: SDL2, GL, Xlib, zlib, stb_image.
# Mesa's GL driver (llvmpipe where there is no GPU) is what it draws with. file: cpack's Debian
# package finds the executables to hand to dpkg-shlibdeps with it.
RUN_PACKAGES="build-essential cmake pkg-config file
libsdl2-dev libgl-dev zlib1g-dev libx11-dev libstb-dev
libgl1-mesa-dri libglx-mesa0"

# The Windows builds: Debian's MinGW-w64 compilers with POSIX threads (std::thread), their
# binutils (windres for the icon, dlltool for d3d8.dll's import library), zlib built for
# MinGW, the stb_image header, and CMake with make (cpack writes the zips itself).
WINDOWS_PACKAGES="cmake make libstb-dev
g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 libz-mingw-w64-dev"

# The web page: Debian's emscripten (its clang, lld and binaryen come with it), CMake, and the
# stb_image header the texture loader compiles in.
WEB_PACKAGES="emscripten cmake make python3 libstb-dev"

# libclang-rt-14-dev holds libFuzzer and clang's sanitizer runtimes, which the fuzz build links:
# clang only recommends it. libgles-dev: the OpenGL ES headers of the device's ES build
# (libsdl2-dev already pulls it in). googletest: GoogleTest's sources, built with MinGW for the
# Windows unit tests. clang-format: the layout check (scripts/check-format.sh). The i386
# packages: Wine's 32-bit half, which runs the 32-bit Windows build.
TEST_PACKAGES="python3 libgles-dev
libsdl2-image-dev libgtest-dev libgmock-dev googletest
clang llvm libclang-rt-14-dev clang-format
mesa-utils xvfb xauth x11-utils x11-apps xdotool openbox imagemagick wmctrl
desktop-file-utils valgrind
chromium
libassimp-dev assimp-utils geomview
zip
wine wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386"

# The fast loop's unit and contract tests: GoogleTest and GoogleMock, SDL2_image (the texture
# tests' JPEG writer), Python (the tests' configure finds it) and Xvfb with xauth for xvfb-run
# (the device and window tests draw).
QUICK_PACKAGES="libgtest-dev libgmock-dev libsdl2-image-dev python3 xvfb xauth"

usage() {
  echo "usage: $0 [--run] [--windows] [--web] [--quick] [--test] | --list SET..." >&2
  exit 2
}

list=false
sets=""
for arg in "$@"; do
  case $arg in
    --run | --windows | --web | --quick | --test) sets="$sets ${arg#--}" ;;
    --list) list=true ;;
    *) usage ;;
  esac
done
[ -n "$sets" ] || { $list && usage; sets=test; }

PACKAGES=""
for s in $sets; do
  case $s in
    run) PACKAGES="$PACKAGES $RUN_PACKAGES" ;;
    windows) PACKAGES="$PACKAGES $WINDOWS_PACKAGES" ;;
    web) PACKAGES="$PACKAGES $WEB_PACKAGES" ;;
    quick) PACKAGES="$PACKAGES $RUN_PACKAGES $QUICK_PACKAGES" ;;
    test) PACKAGES="$PACKAGES $RUN_PACKAGES $WINDOWS_PACKAGES $WEB_PACKAGES $QUICK_PACKAGES $TEST_PACKAGES" ;;
  esac
done
# Each package once, in a stable order.
PACKAGES=$(printf '%s\n' $PACKAGES | sort -u)

if $list; then
  printf '%s\n' $PACKAGES
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

# Only a set with i386 packages (Wine's 32-bit half) adds the i386 architecture. Its packages
# are then missing below, so apt-get update runs after the architecture is added.
case " $(echo $PACKAGES) " in
  *:i386" "*)
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
      echo "adding the i386 architecture"
      $SUDO dpkg --add-architecture i386
    fi ;;
esac

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

echo "installing:$missing"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
