#pragma once

#include "Modes.h"

#include <atomic>

// The arrays of one note layout that decide what its pads show: the notes,
// the three LED colour arrays (per pad, per pitch class, per MIDI note), the
// setting mode that picks one of them, and the derived picture ledsShown.
struct LayoutLedArrays
{
    std::atomic<int>* notes;          // 50 entries
    std::atomic<LedColour>* padLeds;        // 50 entries
    std::atomic<LedColour>* pitchClassLeds; // 14 entries
    std::atomic<LedColour>* midiNoteLeds;   // 128 entries
    std::atomic<LedColour>* ledsShown;      // 50 entries
    std::atomic<LedSettingMode>* settingMode;
    // Each key's entry in pitchClassLeds, or -1 for a key that shows none:
    // 128 entries, following the tuning.
    const std::atomic<int>* pitchClasses;
};

// LED derivation shared by both note layouts. A pad whose note lies outside
// 0..127 is silent and shows no colour.
class LayoutLeds final
{
public:
    static constexpr int numPads = 48;
    static constexpr int padArraySize = 50;
    static constexpr int pitchClassArraySize = 14;
    static constexpr int midiNoteArraySize = 128; // one per MIDI note
    static constexpr int allPads = 50;
    static constexpr int noRequest = -1;

    // A and C red, E flat and E yellow.
    static constexpr LedColour defaultPitchClassLeds[pitchClassArraySize] = {
        LedColour::red, LedColour::off,    LedColour::off,    LedColour::red, LedColour::off,
        LedColour::off, LedColour::yellow, LedColour::yellow, LedColour::off, LedColour::off,
        LedColour::off, LedColour::off,    LedColour::off,    LedColour::off
    };

    static bool isPlayable (int note) { return note >= 0 && note <= 127; }

    // The note's entry in pitchClassLeds (0 is A, 3 is C) as the tuning
    // has it; -1 for a note that is not playable or shows no class.
    static int pitchClassOf (const LayoutLedArrays& arrays, int note);

    // The colour the device shows for a pad of this colour in a device LED
    // mode while the pad is not touched: "Red Only" leaves yellow dark and
    // "yellow on touch only" every pad.
    static LedColour colourOnDevice (LedColour colour, DeviceLedMode mode);
    // Whether the device lights a touched pad yellow by itself in this mode.
    static bool deviceLightsTouchedPads (DeviceLedMode mode);

    // The colour a pad with this note shows in the given arrays and mode.
    static LedColour colourOfPad (const LayoutLedArrays& arrays, int pad, LedSettingMode mode);

    // Fills ledsShown for the 48 pads as the given setting mode has them.
    static void showPads (const LayoutLedArrays& arrays, LedSettingMode mode);

    // Rebuilds ledsShown from the array of the current setting mode; throws
    // std::invalid_argument "invalid ledsetting Mode" for any other mode.
    static void deriveShown (const LayoutLedArrays& arrays);
    static void setByPitchClass (const LayoutLedArrays& arrays);
    static void setByMidiNote (const LayoutLedArrays& arrays);

    // Sets every entry of the current setting mode's array to off.
    static void clear (const LayoutLedArrays& arrays);

    // The colour after this one when a pad is clicked: off -> yellow -> red -> off.
    static LedColour nextColour (LedColour colour);

    // A click on a pad: advances off -> yellow -> red -> off in the current
    // mode's array and updates ledsShown. Returns the LED request it makes:
    // the pad when LEDs are set by pad, all pads otherwise, noRequest for a
    // silent pad.
    static int cycleColourOfPad (const LayoutLedArrays& arrays, int pad);
};

template <typename T, int N>
void fillAll (std::atomic<T> (&values)[N], T value)
{
    for (auto& v : values)
        v.store (value);
}
