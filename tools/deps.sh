#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need.
set -euo pipefail
pkgs=(g++ cmake ninja-build googletest libgtest-dev libbenchmark-dev
      libgl-dev libglu1-mesa-dev libgl1-mesa-dri libegl-dev libegl-mesa0
      qt6-base-dev libqt6opengl6-dev qt6-image-formats-plugins qt6-multimedia-dev
      libjpeg-dev libcurl4-openssl-dev libopenal-dev xvfb xauth
      zip unzip lhasa sox fonts-dejavu-core
      lib3ds-dev assimp-utils libjpeg-turbo-progs qhull-bin lld)
SUDO=
if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; fi
# zlib: the reference inflate of the benchmarks only.
pkgs+=(zlib1g-dev)
# python3: the tools, and the local web servers of the download tests.
pkgs+=(python3)
# The end-to-end suite: real input (xdotool), screenshots (ImageMagick's import), and the program's texts read from the
# accessibility bus (a session bus, the AT-SPI services and Python's D-Bus binding).
pkgs+=(xdotool imagemagick dbus-daemon at-spi2-core python3-dbus)
# The end-to-end tests find the program's windows and read them back, and run it on a desktop with a
# window manager too.
pkgs+=(x11-utils x11-apps openbox)
missing=()
for p in "${pkgs[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    $SUDO apt-get update -q
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
