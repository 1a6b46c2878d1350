#pragma once

#include "SequencerChanges.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

// A port on the system's MIDI sequencer: (client, port).
using SequencerAddress = std::pair<int, int>;

// The address of one of the program's own output ports, from the identifier
// JUCE gives it ("client-port"); none when the identifier is not of that form.
std::optional<SequencerAddress> sequencerAddressOf (const juce::String& portIdentifier);

// A port that takes MIDI: a synthesiser, a sound module, a patchbay input.
struct SequencerDestination
{
    SequencerAddress address;
    juce::String clientName;
    juce::String portName;
    // A device's port (a USB synthesiser) rather than a program's.
    bool hardware = false;

    // How users and aconnect name it, and how choices are kept: "client:port".
    juce::String name() const { return clientName + ":" + portName; }
};

// What the program needs of the sequencer to choose where its MIDI goes: the
// ports that accept MIDI, the connections ("subscriptions") from one of its
// own ports to them, and when any of that changed. Calls other than
// waitForChange() never block for long; every one may come from any thread,
// one at a time, except wake(), which may come at any time.
class SequencerDestinations : public SequencerChanges
{
public:
    virtual ~SequencerDestinations() = default;

    // Every port that others may connect to and send to, other than the
    // sequencer's own and the program's own.
    virtual std::vector<SequencerDestination> list() = 0;
    // Every port that others may connect from and hear (a keyboard, a
    // sequencer's output), other than the sequencer's own.
    virtual std::vector<SequencerDestination> listSources() = 0;

    // Connects a source to a destination, or ends that connection. Returns
    // why it failed, as the end of a sentence, or an empty string.
    virtual juce::String connect (SequencerAddress source, SequencerAddress destination) = 0;
    virtual juce::String disconnect (SequencerAddress source, SequencerAddress destination) = 0;

    // The ports a source is connected to now, by whomever.
    virtual std::vector<SequencerAddress> subscribers (SequencerAddress source) = 0;
    // The ports connected to a destination now, by whomever.
    virtual std::vector<SequencerAddress> senders (SequencerAddress destination) = 0;
};

// The sequencer as an input port sees it: the ports that send MIDI are what
// it connects to, and a connection runs from them to it. The ports of
// `ownClient` (the program's, which would only hear themselves) are left out.
// It waits for changes on, and wakes, the sequencer it sees.
std::shared_ptr<SequencerDestinations> seenFromInput (std::shared_ptr<SequencerDestinations> sequencer, int ownClient);

// The system's ALSA sequencer, through a client of its own of that name
// (aconnect lists it) that hears the sequencer's announcements on a port of
// its own, or nullptr, quietly, where the system has none.
std::unique_ptr<SequencerDestinations> makeAlsaSequencerDestinations (const juce::String& clientName);
