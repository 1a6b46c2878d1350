#pragma once

#include "TestTime.h"

#include <juce_events/juce_events.h>

#include <functional>

// Pumps the message loop until the condition holds or the time (scaled by
// testtime::scale) is up.
inline bool waitUntil (const std::function<bool()>& condition, int timeoutMs = 3000)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (testtime::limitMs (timeoutMs));
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}
