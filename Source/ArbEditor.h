#pragma once

#include "AsyncRepainter.h"
#include "LayoutLeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MantaData;

// Editor and home of the free layout, in which every pad's note is set by
// hand; LEDs are set and tracked as in the isomorphic layout.
class ArbEditor final : public juce::Component
{
public:
    ArbEditor();
    ~ArbEditor() override;

    void refresh();
    void clearLEDs();
    void setByPitchClass();
    void setByMidiNote();

    static juce::String getNoteNameFromNumber (int note);
    static int getOctaveFromNumber (int note);

    // note + amount when that stays within 0..127, else note unchanged.
    static int transposeOneValue (int note, int amount);

    LayoutLedArrays ledArrays();

    // Bottom row first; each row rises in whole tones.
    static const int defaultNotes[LayoutLeds::padArraySize];

    std::atomic<int> ledsShown[LayoutLeds::padArraySize];
    std::atomic<int> padLedArrayArb[LayoutLeds::padArraySize];
    std::atomic<int> pitchClassLedArrayArb[LayoutLeds::pitchClassArraySize];
    std::atomic<int> midiNoteLedArrayArb[LayoutLeds::midiNoteArraySize];
    std::atomic<int> arbNote[LayoutLeds::padArraySize];
    MantaData* data = nullptr;
    std::atomic<int> settingModeArb { 1 };
    std::atomic<int> ledMantaModeArb { 0 };
    int padMargin = 3;
    int rowOverlap = 2;
    int padSize = 0;
    int gridWidth = 0;

private:
    AsyncRepainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArbEditor)
};
