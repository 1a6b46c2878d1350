#pragma once

#include "NoteLayout.h"
#include "SettingsRecords.h"

// The free layout: every pad's note is set by hand.
class ArbLayout final : public NoteLayout, public ArbLayoutSettings<Shared>
{
public:
    ArbLayout (std::mutex& layoutMutexToUse, LedRequest& ledRequestToUse, const LiveTuning& tuningToShow);

    LayoutLedArrays ledArrays() override;
    PadArray& notes() override { return arbNote; }
    std::atomic<DeviceLedMode>& deviceLedMode() override { return ledMantaModeArb; }
    std::atomic<LedSettingMode>& settingMode() override { return settingModeArb; }

    // Raises or lowers one pad's note by `amount` semitones when the result
    // stays within MIDI, then refreshes (also for no pad: the engine then
    // sends every LED again).
    void stepNoteOfPad (int pad, int amount);

    // note + amount when that stays within 0..127, else note unchanged.
    static int transposeOneValue (int note, int amount);
};
