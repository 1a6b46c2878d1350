# JUCE for a cross build, from the build machine's Debian package.
#
# Debian's juce-modules-source is installed for the build machine only: what in
# it depends on the processor is juceaide, a helper that runs during the build,
# on the build machine. The modules themselves are sources, compiled here for
# the target like the rest of the program. So a cross build uses the build
# machine's package as it is, with one exception: the package's
# JUCEConfigVersion.cmake, written by CMake's standard helper, refuses any
# project whose pointer size differs from the package's own (8 bytes), a check
# made for packages of compiled libraries. An armhf build has 4-byte pointers.
#
# Rather than touch the installed package, the package's CMake folder is copied
# into the build tree with a version file written anew, the same exact-version
# check without the pointer-size one (ARCH_INDEPENDENT), and JUCE is found
# there. Its other files point at the installed modules and juceaide by
# absolute path, so the copy uses them unchanged. A JUCE_DIR given on the
# command line is used as it is.

if(DEFINED JUCE_DIR)
    return()
endif()

execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
    OUTPUT_VARIABLE build_multiarch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-architecture (package dpkg-dev) is needed to find the build machine's JUCE")
endif()

file(GLOB host_juce_dirs LIST_DIRECTORIES true "/usr/lib/${build_multiarch}/cmake/JUCE-*")
list(LENGTH host_juce_dirs count)
if(NOT count EQUAL 1)
    message(FATAL_ERROR "Expected one JUCE package in /usr/lib/${build_multiarch}/cmake (juce-modules-source), found: ${host_juce_dirs}")
endif()
get_filename_component(host_juce_name "${host_juce_dirs}" NAME)
string(REGEX REPLACE "^JUCE-" "" host_juce_version "${host_juce_name}")

set(target_juce_dir "${CMAKE_BINARY_DIR}/juce-package")
file(COPY "${host_juce_dirs}/" DESTINATION "${target_juce_dir}")
include(CMakePackageConfigHelpers)
write_basic_package_version_file("${target_juce_dir}/JUCEConfigVersion.cmake"
    VERSION ${host_juce_version}
    COMPATIBILITY ExactVersion
    ARCH_INDEPENDENT)

set(JUCE_DIR "${target_juce_dir}")
message(STATUS "JUCE ${host_juce_version} for ${CMAKE_SYSTEM_PROCESSOR}: the build machine's package, from ${target_juce_dir}")
