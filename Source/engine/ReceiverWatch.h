#pragma once

#include "SequencerChanges.h"
#include "SequencerDestinations.h"
#include "SequencerWatch.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <utility>
#include <vector>

// The receivers connected to one of the program's output ports, as the
// system lists them: a synthesiser, or a patchbay's connection to one, and
// when the sequencer says something changed.
class PortReceivers : public SequencerChanges
{
public:
    using Address = std::pair<int, int>; // (client, port)

    virtual std::vector<Address> list() = 0;
};

// The receivers of a port, named by the identifier JUCE gives its ports
// ("client-port"), asked of a sequencer client the program already has.
// nullptr, quietly, where there is no sequencer or the identifier names no
// sequencer port.
std::unique_ptr<PortReceivers> sequencerPortReceivers (std::shared_ptr<SequencerDestinations> sequencer,
                                                       const juce::String& portIdentifier);

// Tells when something connects to a port. JUCE says nothing about it, so
// the watch looks at the port's receivers whenever the sequencer announces a
// change, and calls onConnected, on the looking thread, for every look that
// finds a receiver that was not there at the one before. Receivers found at
// the first look count as new: they may have connected before the watch began.
class ReceiverWatch final
{
public:
    ReceiverWatch (std::shared_ptr<PortReceivers> receiversToWatch, std::function<void()> onConnected);
    // Its looks end before it does.
    ~ReceiverWatch();

    // Looks on a watch of the sequencer the receivers are on, from now on.
    void lookOn (SequencerWatch& watch);
    // Looks on a thread of its own that waits for the receivers' changes.
    void start();

    // One look, as the watch takes them; true when a receiver is new.
    bool look();

private:
    const std::shared_ptr<PortReceivers> receivers;
    const std::function<void()> connected;
    std::mutex lookMutex;
    std::set<PortReceivers::Address> known;
    // Last: they end first.
    std::unique_ptr<SequencerWatch> ownWatch;
    SequencerWatch::Registration lookRegistration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ReceiverWatch)
};
