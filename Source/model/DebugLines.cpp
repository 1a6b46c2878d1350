#include "DebugLines.h"

#include <atomic>
#include <iostream>

namespace
{
std::atomic<bool> linesShown { true };
} // namespace

namespace debuglines
{
void show (bool wanted) noexcept
{
    linesShown.store (wanted, std::memory_order_relaxed);
}

bool shown() noexcept
{
    return linesShown.load (std::memory_order_relaxed);
}

std::ostream& out()
{
    if (shown())
        return std::cout;
    // Without a buffer the stream is bad from the start: every << is a no-op.
    thread_local std::ostream nowhere (nullptr);
    return nowhere;
}
} // namespace debuglines
