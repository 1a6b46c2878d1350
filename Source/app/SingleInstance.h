#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// One running copy of the program per user: two copies would open the same
// Manta and play every note twice. The first copy holds a lock file in the
// user's config folder and listens on a socket beside it; a later copy finds
// the lock taken, hands its message (the settings file it was started with)
// to the first through the socket, and ends.
//
// JUCE's own single-instance handling does not serve here on Linux: its lock
// is one file in /var/tmp for every user of the machine (and a second user
// cannot even open it), and handing the command line over is not implemented.
class SingleInstance final
{
public:
    // The folder holds "instance.lock" and "instance.socket"; it is created if need be.
    explicit SingleInstance (const juce::File& folder);
    ~SingleInstance();

    // False when another copy holds the lock.
    bool isFirst() const { return first; }

    // A later copy: hands the message to the first, waiting at most about a
    // second for it to listen (it may be starting too). Whether it arrived.
    bool handOver (const juce::String& message) const;

    // The first copy: each message of a later copy, on the message thread.
    std::function<void (const juce::String& message)> onMessage;

private:
    void acceptMessage();

    juce::File socketFile;
    int lockFd = -1;
    int listenFd = -1;
    bool first = true;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SingleInstance)
};
