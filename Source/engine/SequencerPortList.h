#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// The sequencer's ports as "padweave-headless --list" prints them: the
// destinations that --connect and --connect-exp can name, and the sources
// that send MIDI, each by its "client:port" name, as aconnect -l and the
// patterns name them. Nothing is opened but a client to ask with.
namespace sequencerportlist
{
// One port as the sequencer reports it, its names still the bytes it gave:
// any local user names their own clients and ports.
struct ReportedPort
{
    std::string clientName;
    std::string portName;
    bool takesMidi = false;  // others may connect to it and send to it
    bool sendsMidi = false;  // others may connect to it and be sent to
};

// The text to print, one name a line, each name made readable.
juce::String describe (const std::vector<ReportedPort>& ports);

// Every port others may connect to, the sequencer's own left out; nothing
// when the system has no sequencer to ask.
std::optional<std::vector<ReportedPort>> readFromAlsa();
} // namespace sequencerportlist
