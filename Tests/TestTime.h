#pragma once

// How long a test waits for another thread, or for the window system, before
// it calls the thing it waits for lost. The limits suit a PC. A cross build's
// tests run under qemu, where everything takes several times longer, so CTest
// sets PADWEAVE_TEST_TIME_SCALE there and every such limit is multiplied by it.
// A limit only bounds a wait for something that must happen; it never decides
// what a test expects.

#include <cstdlib>

namespace testtime
{
inline int scale()
{
    static const int factor = [] {
        const char* text = std::getenv ("PADWEAVE_TEST_TIME_SCALE");
        const int value = text != nullptr ? std::atoi (text) : 1;
        return value > 0 ? value : 1;
    }();
    return factor;
}

// A time limit in milliseconds, scaled.
inline int limitMs (int milliseconds)
{
    return milliseconds * scale();
}
} // namespace testtime
