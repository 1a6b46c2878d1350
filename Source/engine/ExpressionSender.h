#pragma once

#include "NoteAllocator.h"

#include <array>

// Turns the pressure of held pads into MIDI expression, as the expression
// mode has it: polyphonic aftertouch, one controller (or channel pressure)
// on the base channel, one per note on the note's own channel, or nothing.
// Values pass through the active curve and are thinned.
//
// A plain class of the engine thread; PadPlayer guards it.
class ExpressionSender final : public NoteAllocator::Listener
{
public:
    static constexpr int numPads = NoteAllocator::numPads;

    ExpressionSender (MantaData& dataToRead, MidiIO& midiToUse, NoteAllocator& notesToFollow,
                      const std::array<int, numPads>& padPressures);

    // The expression of a pad's new report; the pad's stored pressure is still the previous report's.
    void expressionStep (int id, int value, int note);

    void sendCC (int pad, int channel);
    int getMaxPadPressure() const;

    // The curve's value for a pad value, 0..1.
    float curveValue (int padValue) const;

    void noteStolen (int pad) override;
    void forgetAll();

    int maxPadPressure = 0;
    std::array<int, numPads> lastSent {};

private:
    MantaData& data;
    MidiIO& midi;
    NoteAllocator& notes;
    const std::array<int, numPads>& padPressure;
};
