#pragma once

#include "AsyncRepainter.h"
#include "LayoutLeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MantaData;

// Editor and home of the isomorphic layout: the notes follow from two
// intervals, and the pads' LEDs are set by pitch class, by pad or by MIDI note.
class IsoEditor final : public juce::Component
{
public:
    IsoEditor();
    ~IsoEditor() override;

    void fillIsoNoteMap();
    void refresh();
    void clearLEDs();
    void setByPitchClass();
    void setByMidiNote();

    static juce::String getNoteNameFromNumber (int note);
    static int getOctaveFromNumber (int note);

    // Note of a pad: baseNote + ceil(row/2) x upRight + floor(row/2) x upLeft
    // + column x (upRight - upLeft), with row 0 at the bottom.
    static int isoNoteFor (int pad, int baseNote, int upLeft, int upRight);

    LayoutLedArrays ledArrays();

    int upLeft = 5;
    int upRight = 7;
    std::atomic<int> ledsShown[LayoutLeds::padArraySize];
    std::atomic<int> padLedArrayIso[LayoutLeds::padArraySize];
    std::atomic<int> pitchClassLedArrayIso[LayoutLeds::pitchClassArraySize];
    std::atomic<int> midiNoteLedArrayIso[LayoutLeds::midiNoteArraySize];
    std::atomic<int> isoNote[LayoutLeds::padArraySize];
    MantaData* data = nullptr;
    std::atomic<int> settingModeIso { 1 };
    std::atomic<int> ledMantaModeIso { 0 };
    int padMargin = 3;
    int rowOverlap = 2;
    int padSize = 0;
    int baseNote = 30;
    int gridWidth = 0;

private:
    AsyncRepainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IsoEditor)
};
