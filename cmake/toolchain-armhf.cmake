# Cross-compiles Padweave for 32-bit ARM boards (Debian armhf, e.g. Raspberry Pi
# OS) on a Debian PC. scripts/cross-build.sh installs what it needs.
set(PADWEAVE_CROSS_TRIPLET arm-linux-gnueabihf)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(PADWEAVE_CROSS_QEMU qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianMultiarchCross.cmake)

# GCC notes at every use of some standard containers that their argument
# passing changed in GCC 7.1; everything here is built by one compiler, so
# there is nothing to act on and the notes would bury real warnings.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
