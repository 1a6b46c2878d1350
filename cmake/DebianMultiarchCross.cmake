# What the ARM toolchain files share: Debian's cross compiler for the target
# triplet, the target's libraries from Debian multiarch (installed as
# package:armhf or package:arm64 beside the PC's own), and qemu user emulation
# to run the built programs, so that CTest runs the tests unchanged.
#
# The libraries are not taken from a separate sysroot: multiarch installs them
# under /usr/lib/<triplet> and /usr/include/<triplet>, where Debian's cross
# compiler and linker already look. The tests run on the same libraries, with
# the target's own dynamic loader (/lib/ld-linux-*.so, from libc6:<arch>), so
# qemu gets no -L: pointing it at the cross toolchain's private copy of libc in
# /usr/<triplet> while the other libraries come from multiarch mixes two
# builds of libc and crashes threaded programs.

set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${PADWEAVE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${PADWEAVE_CROSS_TRIPLET}-g++)
# Release packages are stripped with the target's strip.
set(CMAKE_STRIP /usr/bin/${PADWEAVE_CROSS_TRIPLET}-strip CACHE FILEPATH "Strip for the target")
# With the multiarch triplet as the library architecture, find_library and
# find_package look in /usr/lib/<triplet> (and its cmake/ folder), never in
# the build machine's /usr/lib/x86_64-linux-gnu.
set(CMAKE_LIBRARY_ARCHITECTURE ${PADWEAVE_CROSS_TRIPLET})

# pkg-config (hidapi, and JUCE's ALSA, freetype, libpng and libjpeg) reads
# the target's .pc files only, never the build machine's.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${PADWEAVE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
unset(ENV{PKG_CONFIG_PATH})

find_program(PADWEAVE_CROSS_EMULATOR ${PADWEAVE_CROSS_QEMU})
if(PADWEAVE_CROSS_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PADWEAVE_CROSS_EMULATOR})
endif()
