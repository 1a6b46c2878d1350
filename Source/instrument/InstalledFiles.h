#pragma once

// Where the package puts the files the window points the user to (the
// install rules in CMakeLists.txt put them there).
namespace installed
{
constexpr const char* udevRule = "/lib/udev/rules.d/70-padweave-manta.rules";
constexpr const char* readme = "/usr/share/doc/padweave/README.md";
} // namespace installed
