#pragma once

#include "LayoutLeds.h"

#include <array>
#include <atomic>
#include <cstdint>

// How hard each pad is pressed, as the device last reported it: the engine
// thread stores every pad value as it arrives, and the window reads them at
// its own pace to draw the pads being played. A count of the changes lets the
// window repaint only when something moved, and costs the engine two relaxed
// stores per pad event.
class PadTouches final
{
public:
    static constexpr int numPads = LayoutLeds::numPads;
    // The value of a pad pressed fully.
    static constexpr int fullPressure = 210;

    // From the engine thread.
    void store (int pad, int value)
    {
        if (pad < 0 || pad >= numPads)
            return;
        values[static_cast<size_t> (pad)].store (value, std::memory_order_relaxed);
        changeCount.fetch_add (1, std::memory_order_release);
    }

    // No pad is held: the device connected afresh or went away.
    void clear()
    {
        for (auto& value : values)
            value.store (0, std::memory_order_relaxed);
        changeCount.fetch_add (1, std::memory_order_release);
    }

    int valueOf (int pad) const
    {
        return pad >= 0 && pad < numPads ? values[static_cast<size_t> (pad)].load (std::memory_order_relaxed) : 0;
    }

    // 0 for an untouched pad to 1 for one pressed fully.
    float pressureOf (int pad) const
    {
        const float pressure = static_cast<float> (valueOf (pad)) / static_cast<float> (fullPressure);
        return pressure < 0.0f ? 0.0f : (pressure > 1.0f ? 1.0f : pressure);
    }

    std::uint32_t changes() const { return changeCount.load (std::memory_order_acquire); }

private:
    std::array<std::atomic<int>, numPads> values {};
    std::atomic<std::uint32_t> changeCount { 0 };
};

// Follows a PadTouches at the window's pace: says once for each new state of
// the pads that something changed, so a view repaints only then.
class PadTouchesFollower final
{
public:
    void follow (const PadTouches& touchesToFollow)
    {
        followed = &touchesToFollow;
        seen = touchesToFollow.changes() - 1; // the first look takes the values as they are
    }

    // The touches, when they changed since the last look; else nullptr.
    const PadTouches* changed()
    {
        if (followed == nullptr)
            return nullptr;
        const auto now = followed->changes();
        if (now == seen)
            return nullptr;
        seen = now;
        return followed;
    }

private:
    const PadTouches* followed = nullptr;
    std::uint32_t seen = 0;
};
