/*
 * Computes the pads' notes from two stored intervals and shows them. Each setter stores its
 * interval first and then calls fillIsoNoteMap, which reads both back, so the order matters.
 */
#include "IsoLayout.h"

#include "DebugLines.h"

#include <ostream>

IsoLayout::IsoLayout (std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow)
    : NoteLayout ("iso", layoutMutexToUse, ledRequestToUse, tuningToShow)
{
}

LayoutLedArrays IsoLayout::ledArrays()
{
    return { isoNote.data(), padLedArrayIso.data(), pitchClassLedArrayIso.data(), midiNoteLedArrayIso.data(),
             ledsShown.data(), &settingModeIso, tuning.pitchClasses() };
}

void IsoLayout::fillIsoNoteMap()
{
    {
        // The inner block releases this non-recursive mutex before refresh runs. The two spare
        // entries belong to no pad and are held at 0.
        std::lock_guard<std::mutex> lock (layoutMutex);
        for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
            isoNote[static_cast<size_t> (pad)].store (isoNoteFor (pad, baseNote, upLeft.load(), upRight.load()));
        isoNote[48].store (0);
        isoNote[49].store (0);
    }
    refresh();
}

void IsoLayout::setUpLeft (int interval)
{
    // Out-of-range input is clamped, not refused: 15 is stored as 12.
    upLeft.store (juce::jlimit (-12, 12, interval));
    debuglines::out() << "upLeft= " << upLeft.load() << "\n";
    fillIsoNoteMap();
}

void IsoLayout::setUpRight (int interval)
{
    upRight.store (juce::jlimit (-12, 12, interval));
    debuglines::out() << "upRight= " << upRight.load() << "\n";
    fillIsoNoteMap();
}
