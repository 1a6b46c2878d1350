#pragma once

#include "MidiIO.h"
#include "NoteRouting.h"

#include <array>
#include <optional>

// Plays a tuning through pitch bend: each note goes out as the MIDI key
// nearest its pitch, bent the rest of the way on its own channel before its
// note-on, with the bend range the receiver was told (RPN 0). Keeps the bend
// each channel was last sent, so that a bend never moves a note sounding on
// its channel.
//
// While a tuning plays, every note-on is preceded by its bend, even when the
// channel should still carry it: many synthesisers (all built on JUCE's MPE
// classes among them) put a channel's bend back to centre when its last note
// ends, and one connected later never heard it. With no tuning a bend goes
// out only when it changes (so never, and the output is what it always was).
//
// A plain class of the engine thread; PadPlayer guards it.
class PitchBends final
{
public:
    static constexpr int centre = 8192;
    static constexpr int numChannels = 16;

    PitchBends (const MantaData& dataToRead, MidiIO& midiToUse, const NoteRouting& routingInForce)
        : data (dataToRead), midi (midiToUse), routing (routingInForce)
    {
        sentBend.fill (centre);
    }

    struct TunedNote
    {
        int key;
        int bend;
    };

    // The key and bend a layout note sounds as under the routing in force:
    // the note itself, unbent, unless the routing plays a tuning; nothing
    // for a note the tuning leaves silent or bends cannot reach.
    std::optional<TunedNote> tune (int note) const;

    // The 14-bit bend that moves a key by `semitones` under a range of
    // `range` semitones, rounded to the nearest step and held within MIDI.
    static int bendFor (double semitones, int range);

    // Before a note-on: the channel's bend; with no tuning, only when it differs.
    void bendChannel (int channel, int bend);
    int bendOn (int channel) const { return sentBend[static_cast<size_t> (channel)]; }

    // Tells the note channels of a routing that plays a tuning their bend
    // range: MPE's member channels (after the zone message), every channel
    // of "Multi channel CC". Nothing for any other routing.
    void announceRange();

    // For a receiver that connected: each note channel of a tuning its bend
    // again, after the range. It moves no note: the bend is the one the
    // channel's notes carry.
    void announceBends();

    // A routing that plays no tuning leaves no channel bent: its notes sound
    // where the keys are.
    void straightenAll();

private:
    // MPE's first member channel, or "Multi channel CC"'s channel 1.
    int firstNoteChannel() const;

    const MantaData& data;
    MidiIO& midi;
    const NoteRouting& routing;
    std::array<int, numChannels + 1> sentBend {}; // by channel 1..16
};
