#pragma once

#include "NoteLayout.h"
#include "SettingsRecords.h"

// The isomorphic layout: every pad's note follows from two intervals, the
// one to the pad on its upper left and the one to the pad on its upper right.
class IsoLayout final : public NoteLayout, public IsoLayoutSettings<Shared>
{
public:
    IsoLayout (std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow);

    LayoutLedArrays ledArrays() override;
    PadArray& notes() override { return isoNote; }
    std::atomic<DeviceLedMode>& deviceLedMode() override { return ledMantaModeIso; }
    std::atomic<LedSettingMode>& settingMode() override { return settingModeIso; }

    // Regenerates the notes from baseNote and the intervals (dropping any
    // transposition), then refreshes.
    void fillIsoNoteMap();

    // A new interval, -12..12; the notes follow.
    void setUpLeft (int interval);
    void setUpRight (int interval);

    const int baseNote = defaultBaseNote;
};
