#!/bin/sh
# Installs the Debian 12 packages a command needs; only what is missing is installed, with
# apt-get as root or through sudo.
#   scripts/install-deps.sh --run    building and running the program (scripts/run.sh)
#   scripts/install-deps.sh --web    building the web page (scripts/build-web.sh)
#   scripts/install-deps.sh --test   all of those, and everything the tests, the Windows builds,
#                                    the browser tests, the fuzzers and the benchmarks need
#                                    (the default)
set -eu

set_name=test
case ${1:-} in
  --run) set_name=run ;;
  --web) set_name=web ;;
  --test | "") ;;
  *) echo "usage: $0 [--run | --web | --test]" >&2; exit 2 ;;
esac

# A compiler, CMake, and the headers of what the program links: SDL2, GL, Xlib, zlib, stb_image.
# Mesa's GL driver (llvmpipe where there is no GPU) is what it draws with.
RUN_PACKAGES="build-essential cmake pkg-config
libsdl2-dev libgl-dev zlib1g-dev libx11-dev libstb-dev
libgl1-mesa-dri libglx-mesa0"

# The web page: Debian's emscripten (its clang, lld and binaryen come with it), CMake, and the
# stb_image header the texture loader compiles in.
WEB_PACKAGES="emscripten cmake make python3 libstb-dev"

# libclang-rt-14-dev holds libFuzzer and clang's sanitizer runtimes, which the fuzz build links:
# clang only recommends it. libgles-dev: the OpenGL ES headers of the device's ES build
# (libsdl2-dev already pulls it in). clang-format: the layout check (scripts/check-format.sh).
TEST_PACKAGES="python3 libgles-dev
libsdl2-image-dev libgtest-dev libgmock-dev googletest
clang llvm libclang-rt-14-dev clang-format
mesa-utils xvfb xauth x11-utils x11-apps xdotool openbox imagemagick wmctrl
desktop-file-utils valgrind
chromium
libassimp-dev assimp-utils geomview
zip
g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 libz-mingw-w64-dev
wine wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386"

case $set_name in
  run) PACKAGES=$RUN_PACKAGES ;;
  web) PACKAGES=$WEB_PACKAGES ;;
  test) PACKAGES="$RUN_PACKAGES $WEB_PACKAGES $TEST_PACKAGES" ;;
esac

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

# The 32-bit Windows build runs under Wine's 32-bit half, which needs i386 packages. Its
# packages are then missing below, so apt-get update runs after the architecture is added.
if [ "$set_name" = test ] && ! dpkg --print-foreign-architectures | grep -qx i386; then
  echo "adding the i386 architecture"
  $SUDO dpkg --add-architecture i386
fi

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
