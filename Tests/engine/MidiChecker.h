#pragma once

#include "MidiIO.h"
#include "MidiRecorder.h"

#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Watches the MIDI the program sends and writes down every message that
// breaks what a synthesiser relies on:
//   - a note-off for a note that does not sound, a note or data byte outside MIDI;
//   - aftertouch for a note that does not sound on its channel;
//   - pad expression (a controller or channel pressure while pad messages are
//     being checked) on a channel no note needs it on;
//   - inside an announced MPE zone: a note on the manager channel or outside
//     the members, a note that joins a member channel with a note while
//     another member channel is free, pressure on a member channel without
//     a note (but for the value that comes just before the note-on), a
//     change of the zone while notes sound (the same zone again is fine);
// and, once every pad is released (allReleased), a note still sounding or a
// pad's expression left anywhere but 0.
class MidiChecker final : public MidiIO::Observer
{
public:
    MidiChecker() = default;
    explicit MidiChecker (MidiIO& midiToWatch);
    ~MidiChecker() override;

    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen) override;
    void check (const MidiRecorder::Sent& sent) { midiSent (sent.port, sent.message, sent.portOpen); }

    // While false, controllers are the sliders' and are not pad expression.
    bool checkingPadExpression = true;

    void allReleased();

    // The number of notes sounding now.
    int soundingNotes() const;

    // How many times an MPE zone was announced, and its member channels.
    int zoneAnnouncements = 0;
    int zone() const { return zoneMembers; }

    std::vector<std::string> problems;

private:
    void problem (const std::string& what, const juce::MidiMessage& message);
    void controller (int port, int channel, int number, int value, const juce::MidiMessage& message);
    bool inZone (int channel) const { return zoneMembers > 0 && channel >= 2 && channel <= zoneMembers + 1; }
    int notesOnChannel (int channel) const;
    bool aMemberChannelIsFree() const;

    MidiIO* midi = nullptr;
    std::map<std::pair<int, int>, int> sounding; // (channel, note) -> notes
    std::map<std::tuple<int, int, int>, int> lastController; // (port, channel, controller)
    std::map<std::pair<int, int>, int> lastPressure;          // (port, channel)
    std::map<std::pair<int, int>, int> lastAftertouch;        // (channel, note)
    std::set<int> pressureAwaitingNote;                       // MPE channels
    int zoneMembers = 0;
    int rpnMsb = 127, rpnLsb = 127;
};
