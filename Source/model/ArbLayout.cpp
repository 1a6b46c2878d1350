/*
 * Gives the shared LED code this layout's own arrays and steps the note of one pad at a time,
 * passing each result through transposeOneValue before it is stored.
 */
#include "ArbLayout.h"

#include "DebugLines.h"

#include <ostream>

ArbLayout::ArbLayout (std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow)
    : NoteLayout ("arb", layoutMutexToUse, ledRequestToUse, tuningToShow)
{
}

LayoutLedArrays ArbLayout::ledArrays()
{
    return { arbNote.data(), padLedArrayArb.data(), pitchClassLedArrayArb.data(), midiNoteLedArrayArb.data(),
             ledsShown.data(), &settingModeArb, tuning.pitchClasses() };
}

void ArbLayout::stepNoteOfPad (int pad, int amount)
{
    if (pad >= 0 && pad < LayoutLeds::numPads)
    {
        std::lock_guard<std::mutex> lock (layoutMutex);
        // The load and the store are separate steps; the lock keeps another holder of layoutMutex
        // from changing the note between them.
        auto& note = arbNote[static_cast<size_t> (pad)];
        note.store (transposeOneValue (note.load(), amount));
    }
    refresh();
}

int ArbLayout::transposeOneValue (int note, int amount)
{
    // A step too far is refused, not clamped: 120 + 12 = 132 leaves 120.
    const int moved = note + amount;
    const int result = LayoutLeds::isPlayable (moved) ? moved : note;
    debuglines::out() << "newvalue " << result << "\n";
    return result;
}
