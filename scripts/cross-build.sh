#!/usr/bin/env bash
# Cross-builds Padweave for an ARM board on a Debian 12 PC, runs the whole test
# suite under qemu user emulation (the window tests under Xvfb) and builds the
# board's .deb package.
#   scripts/cross-build.sh armhf|arm64
# Installs what it needs first (as root, or with sudo): the cross compiler,
# qemu, and the target's libraries through Debian multiarch. Builds in
# build-<arch>/ and leaves build-<arch>/padweave_<version>_<arch>.deb.
set -euo pipefail
cd "$(dirname "$0")/.."

arch=${1:-}
case "$arch" in
    armhf) triplet=arm-linux-gnueabihf ;;
    arm64) triplet=aarch64-linux-gnu ;;
    *) echo "usage: $0 armhf|arm64" >&2; exit 2 ;;
esac
build=build-$arch

if [ "$(id -u)" -ne 0 ]; then SUDO=sudo; else SUDO=; fi
# Another apt may hold the lock (an install running beside this one): wait.
apt="$SUDO env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=1200"

if ! dpkg --print-foreign-architectures | grep -qx "$arch"; then
    $SUDO dpkg --add-architecture "$arch"
    $apt update
elif [ -z "$(apt-cache policy "libc6:$arch" | grep Candidate: | grep -v none)" ]; then
    $apt update
fi

# The build machine's tools (JUCE's modules and juceaide are the build
# machine's package: see cmake/PadweaveHostJuce.cmake), the cross compiler and
# qemu, the target's runtime (with its own dynamic loader, which qemu uses) and
# the target's -dev packages for everything the program and its tests link:
# hidapi, JUCE's ALSA, freetype, X11 (opened at run time), libpng, libjpeg and
# zlib, and GoogleTest, whose multiarch libgtest-dev builds for the target.
$apt install -y --no-install-recommends \
    cmake pkg-config juce-modules-source dpkg-dev file \
    xvfb xauth x11-utils xdotool openbox imagemagick fonts-dejavu-core \
    "crossbuild-essential-$arch" qemu-user-static \
    "libc6:$arch" "libstdc++6:$arch" "libgcc-s1:$arch" \
    "libhidapi-dev:$arch" "libasound2-dev:$arch" "libfreetype-dev:$arch" \
    "libfontconfig1-dev:$arch" "libx11-dev:$arch" "libxext-dev:$arch" \
    "libxrandr-dev:$arch" "libxinerama-dev:$arch" "libxcursor-dev:$arch" \
    "libpng-dev:$arch" "libjpeg-dev:$arch" "zlib1g-dev:$arch" \
    "libgtest-dev:$arch" "libgmock-dev:$arch" "libunistring-dev:$arch" "libexpat1-dev:$arch"

cmake -S . -B "$build" --toolchain "cmake/toolchain-$arch.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPADWEAVE_BUILD_BENCHMARKS=OFF -DPADWEAVE_BUILD_FUZZERS=OFF
cmake --build "$build" -j"$(nproc)"

# The toolchain file names qemu as CTest's emulator: ctest runs the ARM test
# executables (and the end-to-end script runs the ARM program) through it.
xvfb-run -a ctest --test-dir "$build" --output-on-failure -j"$(nproc)"

(cd "$build" && cpack -G DEB)
deb=$(ls "$build"/padweave_*_"$arch".deb)
dpkg-deb --field "$deb" Package Version Architecture Depends
echo "package: $deb (machine $triplet)"
