#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The receivers connected to one of the program's output ports, as the
// system lists them: a synthesiser, or a patchbay's connection to one.
class PortReceivers
{
public:
    using Address = std::pair<int, int>; // (client, port)

    virtual ~PortReceivers() = default;
    virtual std::vector<Address> list() = 0;
};

// The receivers of an ALSA sequencer port, named by the identifier JUCE gives
// its ports ("client-port"). nullptr, quietly, where the system has no
// sequencer or the identifier names no sequencer port.
std::unique_ptr<PortReceivers> makeAlsaPortReceivers (const juce::String& portIdentifier);

// Tells when something connects to a port. JUCE says nothing about it, so
// the watch looks at the port's receivers every intervalMs on a thread of
// its own and calls onConnected there for every look that finds a receiver
// that was not there at the one before. Receivers found at the first look
// count as new: they may have connected before the watch began.
class ReceiverWatch final : private juce::Thread
{
public:
    ReceiverWatch (std::unique_ptr<PortReceivers> receiversToWatch, std::function<void()> onConnected, int intervalMs);
    ~ReceiverWatch() override;

    void start();

    // One look, as the thread takes them; true when a receiver is new.
    bool look();

private:
    void run() override;

    std::unique_ptr<PortReceivers> receivers;
    std::function<void()> connected;
    const int interval;
    std::mutex lookMutex;
    std::set<PortReceivers::Address> known;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceiverWatch)
};
