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
libassimp-dev assimp-utils geomview"

missing=""
for p in $PACKAGES; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing="$missing $p"
  fi
done

if [ -z "$missing" ]; then
  exit 0
fi

if [ "$(id -u)" -eq 0 ]; then
  SUDO=""
else
  SUDO="sudo"
fi

echo "installing:$missing"
$SUDO apt-get update -qq
# shellcheck disable=SC2086
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $missing
