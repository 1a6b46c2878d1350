#pragma once

#include <juce_events/juce_events.h>

#include <functional>
#include <mutex>

// Carries messages for the user (errors met on either thread, results of
// file operations) to the message thread, where the main panel shows them in
// its status line. Reporting never blocks: from another thread the message is
// queued and delivered later on the message thread.
class StatusReporter final : private juce::AsyncUpdater
{
public:
    StatusReporter() = default;
    ~StatusReporter() override;

    // Set on the message thread; called there with each message in order.
    std::function<void (const juce::String&)> onMessage;

    void report (const juce::String& message);

    // Runs a user's action. An error it raises must not escape into the
    // framework's event loop: it is reported here, after the prefix, instead.
    void reportErrorsOf (const std::function<void()>& action, const juce::String& prefix = {});

    // The most recent message, whether or not it has been delivered yet.
    juce::String lastMessage() const;

    // Delivers queued messages now; for the message thread.
    void deliverPending();

private:
    void handleAsyncUpdate() override;

    mutable std::mutex mutex;
    juce::StringArray pending;
    juce::String last;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StatusReporter)
};
