#!/bin/sh
# Installs everything Padweave needs to build, run and test on Debian 12.
set -e

if [ "$(id -u)" -ne 0 ]; then
    SUDO=sudo
else
    SUDO=
fi

$SUDO apt-get update
$SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    build-essential cmake pkg-config git \
    juce-modules-source libhidapi-dev libunistring-dev libexpat1-dev \
    libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxext-dev \
    libxrandr-dev libxinerama-dev libxcursor-dev \
    googletest libgtest-dev libgmock-dev libbenchmark-dev \
    clang libclang-rt-14-dev \
    xvfb xauth x11-utils xdotool openbox imagemagick dpkg-dev file ccache \
    systemd \
    qemu-system-x86 busybox-static alsa-utils udev kmod python3
