# Cross-compiles Padweave for 64-bit ARM boards (Debian arm64) on a Debian PC.
# scripts/cross-build.sh installs what it needs.
set(PADWEAVE_CROSS_TRIPLET aarch64-linux-gnu)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(PADWEAVE_CROSS_QEMU qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/DebianMultiarchCross.cmake)
