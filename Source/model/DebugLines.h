#pragma once

#include <iosfwd>

// The program's lines for its developers ("thedata constructed", "transpose
// -12"), as against those for its user ("Connected successfully to serial
// 1234"). The window program writes both on standard output, as it always
// has: other programs read it. The program without a window writes the
// developers' lines only when asked to (--verbose), so that a service's log
// tells what happened to the user and nothing else.
namespace debuglines
{
// Shown until told otherwise. Any thread may ask; the program tells it once,
// before it starts.
void show (bool wanted) noexcept;
bool shown() noexcept;

// std::cout while the lines are shown, else a stream that takes and writes
// nothing (each thread its own, so writing to it is no race).
std::ostream& out();
} // namespace debuglines
