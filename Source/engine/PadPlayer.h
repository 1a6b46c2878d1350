#pragma once

#include "ExpressionSender.h"
#include "Manta.h"
#include "NoteAllocator.h"

#include <array>
#include <mutex>

// Plays the device's events: pad touches become notes, pad pressure becomes
// expression, the sliders send controllers and the buttons transpose the
// active layout. It needs neither a device nor a thread: the engine thread
// hands it the decoded events, and tests can do the same.
//
// Its state is shared with the message thread (panic(), endAllNotes()) and
// guarded by one mutex, which either thread holds only for the few
// microseconds of handling one event, so the engine never waits on the
// message thread's own work.
class PadPlayer final : public MantaClient
{
public:
    static constexpr int numPads = NoteAllocator::numPads;

    PadPlayer (MantaData& dataToRead, MidiIO& midiToUse);

    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

    // Forgets every pad's pressure and expression state. Pads still held
    // count as untouched afterwards; notes they were playing are ended first.
    void panic();

    // Ends every note this player started, on the channel it started on.
    void endAllNotes();

    // For tests and benchmarks: the state behind the lock.
    NoteAllocator& noteAllocator() { return notes; }
    ExpressionSender& expressionSender() { return expression; }
    int pressureOf (int pad) const { return padPressure[static_cast<size_t> (pad)]; }

private:
    bool isSilentPad (int pad, int note) const;
    int curveVelocity (int padValue) const;

    MantaData& data;
    MidiIO& midi;

    std::mutex stateMutex;
    std::array<int, numPads> padPressure {};
    NoteAllocator notes { data, midi, padPressure };
    ExpressionSender expression { data, midi, notes, padPressure };
};
