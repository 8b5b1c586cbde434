#!/bin/sh
# Installs the Debian 12 packages that building, running and testing need.
# Only what is missing is installed; runs apt-get as root, or through sudo.
set -eu

PACKAGES="build-essential cmake pkg-config git
libsdl2-dev libsdl2-image-dev libgl-dev libegl-dev zlib1g-dev
libgtest-dev libgmock-dev
clang llvm
libgl1-mesa-dri libglx-mesa0 mesa-utils
xvfb xauth x11-utils x11-apps xdotool openbox imagemagick
desktop-file-utils valgrind python3 libx11-dev wmctrl
libassimp-dev assimp-utils geomview
libstb-dev zip
g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix
binutils-mingw-w64-i686 binutils-mingw-w64-x86-64 libz-mingw-w64-dev
googletest
wine wine64 wine32:i386 libgl1:i386 libgl1-mesa-dri:i386 libglx-mesa0:i386"

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

# The 32-bit Windows build runs under Wine's 32-bit half, which needs i386 packages.
# Its packages are then missing below, so apt-get update runs after the architecture is added.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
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
