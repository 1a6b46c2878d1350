#pragma once

#include "MidiIO.h"
#include "SequencerDestinations.h"
#include "SequencerWatch.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

// Where each of the program's output ports sends its MIDI, as the user chose
// it: per port a list of destinations by name ("client:port"), or patterns of
// names, kept for as long as they are chosen. Whenever a chosen destination is
// there and not connected (a USB synthesiser plugged in later, a soft
// synthesiser started later, the program started again) the keeper connects
// it. It looks on the thread of a SequencerWatch, whenever the sequencer
// announces a change and at once after a choice changed, so neither the
// engine nor the window ever waits for the sequencer.
//
// Connections made outside the program (aconnect, a patchbay) are left
// alone: the keeper only ever ends a connection it made itself, and only when
// the user no longer chooses its destination.
//
// A pattern containing ':' is matched against "client:port", one without
// against the client's name alone, so "FLUID Synth" takes every port of it;
// '*' and '?' are wildcards, and case does not matter.
class ConnectionKeeper final
{
public:
    using Port = MidiIO::Port;
    // The sequencer addresses of the program's own ports; a port missing here
    // (it could not be made) keeps its choices but connects nothing.
    using Sources = std::map<Port, SequencerAddress>;

    // With no sequencer (nullptr) the choices are kept and nothing connects.
    // The sequencer may be shared with a watch of it and others who look.
    ConnectionKeeper (std::shared_ptr<SequencerDestinations> sequencerToUse, Sources ourPorts);
    // Its looks end before it does.
    ~ConnectionKeeper();

    // The addresses of the ports MIDI output made, as the sequencer knows them.
    static Sources sourcesOf (const MidiIO& midi);

    bool hasSequencer() const { return sequencer != nullptr; }
    // Whether the program's port could be made, so that it can be connected.
    bool hasPort (Port port) const { return sources.count (port) != 0; }

    // Set before the looks begin. onMessage gets one line for the user per
    // connection made, ended or lost, on the looking thread; onChoicesChanged
    // gets a port's new choices on the thread that changed them, to be kept
    // for the next start.
    std::function<void (const juce::String&)> onMessage;
    std::function<void (Port, const juce::StringArray&)> onChoicesChanged;
    // The name its messages give a port: the output's own, or another for a
    // keeper of the input (given a sequencer seen from the input).
    std::function<juce::String (Port)> nameOf = MidiIO::portName;

    // Looks on a watch of the sequencer client it was given, from now on:
    // the program's one watch of the sequencer.
    void lookOn (SequencerWatch& watch);
    // Looks on a watch of its own; nothing without a sequencer.
    void start();

    // The choices of a port, replaced (as a command line states them),
    // added to (a destination ticked) or taken from: untick() drops every
    // choice that takes the named destination, and the connections the
    // keeper made to destinations no longer chosen end at the next look.
    void choose (Port port, const juce::StringArray& patterns);
    void tick (Port port, const juce::String& destinationName);
    void untick (Port port, const juce::String& destinationName);
    juce::StringArray chosen (Port port) const;

    // What a menu shows for a port: every destination there now, as the
    // last look found it, then every choice that takes none of them.
    struct Entry
    {
        juce::String name;
        bool present = false;
        bool hardware = false;
        bool chosen = false;
        // Connected now, and whether the keeper made the connection.
        bool connected = false;
        bool madeHere = false;
    };
    std::vector<Entry> entries (Port port) const;

    // One look, as the thread takes them.
    void look();

    static bool matches (const juce::String& pattern, const SequencerDestination& destination);

private:
    struct Connection
    {
        SequencerAddress address;
        juce::String name;
        bool operator< (const Connection& other) const
        {
            return address != other.address ? address < other.address : name < other.name;
        }
    };

    // What one look found and did for a port; written by looks only.
    struct PortState
    {
        std::set<SequencerAddress> subscribers;
        std::set<Connection> made;
        // Destinations that refused a connection, named once per appearance.
        std::set<Connection> refused;
    };

    void keepPort (Port port, SequencerAddress source, const juce::StringArray& patterns,
                   const std::vector<SequencerDestination>& present, PortState& state);
    void tell (const juce::String& message) const;
    void choicesChanged (Port port);
    static bool anyMatches (const juce::StringArray& patterns, const SequencerDestination& destination);

    const std::shared_ptr<SequencerDestinations> sequencer;
    const Sources sources;

    // Looks take turns; each holds stateMutex only to copy state in and out,
    // so a menu is never held up by the sequencer.
    std::mutex lookMutex;
    mutable std::mutex stateMutex;
    std::map<Port, juce::StringArray> choices;
    std::vector<SequencerDestination> lastFound;
    std::map<Port, PortState> portStates;

    // Last: they end first.
    std::unique_ptr<SequencerWatch> ownWatch;
    SequencerWatch::Registration lookRegistration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConnectionKeeper)
};
