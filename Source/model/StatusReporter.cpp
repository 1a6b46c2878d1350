/*
 * Messages queue under the mutex from the reporting thread and leave through onMessage, at once on
 * the message thread, otherwise by an async update.
 */
#include "StatusReporter.h"

#include <iostream>

StatusReporter::~StatusReporter()
{
    // An update still pending could otherwise call into a destroyed object.
    cancelPendingUpdate();
}

void StatusReporter::report (const juce::String& message)
{
    {
        // Released before delivery, since deliverPending locks this same non-recursive mutex.
        std::lock_guard<std::mutex> lock (mutex);
        pending.add (message);
        last = message;
    }

    if (juce::MessageManager::existsAndIsCurrentThread())
        deliverPending();
    else
        triggerAsyncUpdate();
}

void StatusReporter::reportErrorsOf (const std::function<void()>& action, const juce::String& prefix)
{
    try
    {
        action();
    }
    catch (const std::exception& e)
    {
        std::cout << "error: " << e.what() << std::endl;
        report (prefix + e.what());
    }
}

juce::String StatusReporter::lastMessage() const
{
    std::lock_guard<std::mutex> lock (mutex);
    return last;
}

void StatusReporter::deliverPending()
{
    juce::StringArray messages;
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Emptying the queue by swap lets onMessage run unlocked, so it may call report itself.
        messages.swapWith (pending);
    }

    // With no handler set, the messages taken are dropped; last keeps the newest.
    if (onMessage)
        for (const auto& message : messages)
            onMessage (message);
}

void StatusReporter::handleAsyncUpdate()
{
    deliverPending();
}
