# Read by cpack when it packages a cross build. dpkg-shlibdeps, which CPack
# runs to fill in Depends, takes the architecture whose libraries it searches
# (and whose packages it names) from DEB_HOST_ARCH; without it, it assumes the
# build machine's and does not find an ARM program's libraries.
if(CPACK_DEBIAN_PACKAGE_ARCHITECTURE)
    set(ENV{DEB_HOST_ARCH} "${CPACK_DEBIAN_PACKAGE_ARCHITECTURE}")
endif()
