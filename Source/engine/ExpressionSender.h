#pragma once

#include "NoteAllocator.h"

#include <array>

// Turns the pressure of pads whose notes sound into MIDI expression, as the
// routing has it: polyphonic aftertouch, one controller (or channel
// pressure) on the expression channel for all notes, one per note on the
// note's own channel, MPE channel pressure, or nothing. Values pass through
// the active curve and are thinned.
//
// A note's expression starts with the note and ends with it: nothing is sent
// for a pad before its note starts, and when the note ends its last value
// is 0 (for the shared controller, the value of the notes still sounding).
// A note several pads sound on one channel takes the largest of their
// pressures. In MPE notes may share a member channel; the channel's pressure
// is then the largest of its notes' values.
//
// A plain class of the engine thread; PadPlayer guards it.
class ExpressionSender final : public NoteAllocator::Listener
{
public:
    static constexpr int numPads = NoteAllocator::numPads;

    ExpressionSender (MantaData& dataToRead, MidiIO& midiToUse, NoteAllocator& notesToFollow,
                      const NoteRouting& routingInForce, const std::array<int, numPads>& padPressures);

    // The expression of a sounding pad's report; its pressure is already stored.
    void expressionStep (int pad);
    // The expression a pad's note owes just after its note-on.
    void noteSounds (int pad);

    // The curve's value for a pad value, 0..1.
    float curveValue (int padValue) const;
    // The curve's value as a 7-bit value.
    int expressionValue (int padValue) const;

    void noteStarting (int pad, int channel) override;
    void noteEnding (int pad) override;
    void noteRestriking (int soundingPad) override;
    void noteRestored (int pad) override;
    void noteStarted (int pad, int channel) override;
    void noteEnded (int pad, int channel) override;

    void forgetAll();

    // The last value sent for each pad's note (in MPE, the value it would
    // send alone: its channel carries the largest of its notes'), and for
    // the shared controller of "CC one channel".
    // A 14-bit value below one 7-bit step leaves 0
    // here, so whether anything but 0 went out is kept beside it: that
    // decides whether a final 0 is owed.
    std::array<int, numPads> lastSent {};
    std::array<bool, numPads> nonZeroSent {};
    int lastSharedValue = 0;
    bool sharedNonZeroSent = false;
    // The last pressure sent on each MPE member channel, by channel 1..16.
    std::array<int, NoteAllocator::numChannels + 1> lastMemberPressure {};

private:
    bool thinned (float value, int last) const;
    // Sends the value; true when either half of it is not 0.
    bool sendController (int channel, float value);
    // Polyphonic aftertouch for the pad's note: the largest pressure of the
    // pads sounding it, leaving one out; -1 when none is left.
    float noteValue (int pad, int leaving = NoteAllocator::noPad) const;
    void sendAftertouch (int pad, float value);
    void sendPerNoteController (int pad, float value);
    // The shared controller's value: the curve of the largest pressure of
    // the pads whose notes sound, leaving one out; 0 when none sounds.
    float sharedValue (int leaving = NoteAllocator::noPad) const;
    void sendShared (float value);
    // MPE: the largest value of the notes sounding on a member channel,
    // each as it would go out alone.
    int memberChannelValue (int channel) const;
    void sendMemberPressure (int channel, int value);

    MantaData& data;
    MidiIO& midi;
    NoteAllocator& notes;
    const NoteRouting& routing;
    const std::array<int, numPads>& padPressure;
};
