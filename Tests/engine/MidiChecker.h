#pragma once

#include "MidiIO.h"
#include "MidiRecorder.h"

#include <array>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

// Watches the MIDI the program sends and writes down every message that
// breaks what a synthesiser relies on:
//   - a note-on for a note already sounding on its channel (a synthesiser
//     ends the key at the first note-off), a note-off for a note that does
//     not sound, a note or data byte outside MIDI;
//   - aftertouch for a note that does not sound, and a note ending with its
//     aftertouch anywhere but 0;
//   - pad expression (a controller or channel pressure, sliders' controllers
//     aside) while no note sounds, and any left above 0 when the last note
//     ends (unless the same note is struck again at once, after its bend
//     and pressure); with a channel
//     per note, any left above 0 on a channel when its note ends;
//   - inside an announced MPE zone: a note on the manager channel or outside
//     the members, a note that joins a member channel with a note while
//     another member channel is free, pressure on a member channel without
//     a note (but for the value that comes just before the note-on), a
//     change of the zone while notes sound (the same zone again is fine);
//   - a change of pitch bend or of bend range (the same value again is
//     fine) on a channel where a note sounds (it would move the note);
// and, once every pad is released (allReleased), a note still sounding or a
// pad's expression left anywhere but 0.
class MidiChecker final : public MidiIO::Observer
{
public:
    // Controllers with these numbers are the sliders', not pad expression.
    explicit MidiChecker (std::set<int> sliderControllerNumbers);
    MidiChecker (MidiIO& midiToWatch, std::set<int> sliderControllerNumbers);
    ~MidiChecker() override;

    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen) override;
    void check (const MidiRecorder::Sent& sent) { midiSent (sent.port, sent.message, sent.portOpen); }

    // Set while every note has a channel of its own, so that a channel's
    // expression belongs to its one note.
    bool perNoteChannels = false;

    void allReleased();

    // The number of notes sounding now.
    int soundingNotes() const;
    // The notes sounding now, as (channel, note).
    std::set<std::pair<int, int>> soundingKeys() const { return sounding; }

    // How many times an MPE zone was announced, and its member channels.
    int zoneAnnouncements = 0;
    int zone() const { return zoneMembers; }

    // The pitch a sounding note was started at, in MIDI note units: its key
    // moved by its channel's bend under the range the channel was told.
    double pitchOf (int channel, int key) const;

    std::vector<std::string> problems;

private:
    void problem (const std::string& what, const juce::MidiMessage& message);
    void noteOff (int channel, int note, const juce::MidiMessage& message);
    void controller (int port, int channel, int number, int value, const juce::MidiMessage& message);
    void expressionLeftOn (int channel, const std::string& when, const juce::MidiMessage& message);
    void checkAfterTheLastNote (const juce::MidiMessage* next);
    bool inZone (int channel) const { return zoneMembers > 0 && channel >= 2 && channel <= zoneMembers + 1; }
    int notesOnChannel (int channel) const;
    bool aMemberChannelIsFree() const;

    MidiIO* midi = nullptr;
    std::set<int> sliderControllers;
    std::set<std::pair<int, int>> sounding;                   // (channel, note)
    std::map<std::tuple<int, int, int>, int> lastController; // (port, channel, controller)
    std::map<std::pair<int, int>, int> lastPressure;          // (port, channel)
    std::map<std::pair<int, int>, int> lastAftertouch;        // (channel, note)
    std::set<int> pressureAwaitingNote;                       // MPE channels
    // The last note just ended: checked at the next message, which may
    // strike the same note again (the shared expression of a channel then
    // carries on).
    bool lastNoteEnded = false;
    std::pair<int, int> lastNoteKey;
    juce::MidiMessage lastNoteOff;
    // The expression as that note-off left it, while a bend or pressure on
    // its channel delays the judgement.
    std::optional<std::pair<std::map<std::tuple<int, int, int>, int>, std::map<std::pair<int, int>, int>>> leftAtLastNoteOff;
    int zoneMembers = 0;
    std::array<int, 17> rpnMsb, rpnLsb, bendRange, bend; // by channel 1..16
    std::map<std::pair<int, int>, double> startPitch;
};
