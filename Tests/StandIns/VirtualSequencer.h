#pragma once

#include "ReceiverWatch.h"
#include "SequencerDestinations.h"

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// A MIDI sequencer in memory, in place of the system's: destinations come and
// go as a test says, connections are made by the program or "outside" by the
// test, as aconnect would, and each of these is announced to every client
// waiting for a change, as the system announces them. The test keeps this object; the program gets
// connections to it from makeClient(), which may outlive it.
class VirtualSequencer final
{
public:
    using Link = std::pair<SequencerAddress, SequencerAddress>; // (source, destination)

    VirtualSequencer();

    // A client for the program to use.
    std::unique_ptr<SequencerDestinations> makeClient() const;
    // The receivers of one port, as the program's watch of it asks for them.
    std::unique_ptr<PortReceivers> makeReceivers (SequencerAddress port) const;

    // How often the program asked what is there (a list of destinations or of
    // a port's receivers), through any of its clients: what a look costs.
    int queries() const;

    void addDestination (const SequencerDestination& destination);
    // Takes the destination away with every connection to it, as the
    // sequencer does when a device is unplugged or a program ends.
    void removeDestination (SequencerAddress address);

    // A port that sends MIDI (a keyboard, a sequencer's output), and its
    // going away with every connection from it.
    void addSource (const SequencerDestination& source);
    void removeSource (SequencerAddress address);

    // Connections made by someone other than the program.
    void connectOutside (SequencerAddress source, SequencerAddress destination);
    void disconnectOutside (SequencerAddress source, SequencerAddress destination);

    // The next connect() of the program fails with this reason (empty: none).
    void refuseConnections (const juce::String& reason);

    std::set<Link> links() const;
    bool isLinked (SequencerAddress source, SequencerAddress destination) const;

    // What the program asked for, in order: "connect 128:0>20:0", "disconnect ...".
    std::vector<std::string> requests() const;

    struct State;

private:
    std::shared_ptr<State> state;
};

// A destination for a test, with the names the sequencer would show.
SequencerDestination virtualDestination (int client, int port, const juce::String& clientName,
                                         const juce::String& portName, bool hardware = false);

// The program's two ports and a few destinations as a desktop shows them.
namespace virtualdestinations
{
inline const SequencerAddress mainOut { 128, 0 };
inline const SequencerAddress expOut { 128, 1 };
inline const SequencerAddress mantaIn { 128, 2 };
inline const auto footController = virtualDestination (28, 0, "FCB1010", "FCB1010 MIDI 1", true);
inline const auto hostSequencer = virtualDestination (131, 0, "seq24", "seq24 out");
inline const auto fluid = virtualDestination (130, 0, "FLUID Synth", "Synth input port");
inline const auto usbSynth = virtualDestination (24, 0, "MicroFreak", "MicroFreak MIDI 1", true);
inline const auto through = virtualDestination (14, 0, "Midi Through", "Midi Through Port-0");
} // namespace virtualdestinations
