#pragma once

#include "AsyncRepainter.h"
#include "PadHoneycomb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MantaData;

// Editor and home of the free layout, in which every pad's note is set by
// hand; LEDs are set and tracked as in the isomorphic layout. A plain left
// click cycles a pad's LED colour; a right, middle or shift click in the upper
// or lower half of a pad raises or lowers its note.
class ArbEditor final : public juce::Component,
                        public juce::ComboBox::Listener,
                        public juce::Button::Listener
{
public:
    ArbEditor();
    ~ArbEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Both throw std::invalid_argument for a setting mode other than 1 to 3.
    void mouseDownLeds (const juce::MouseEvent& event);
    void mouseDownNotes (const juce::MouseEvent& event);

    void loadBoxesFromModel();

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
    juce::ComboBox ledSettingBox;
    juce::ComboBox mantaLedModeBox;
    juce::Label helpLabel { {},
                            "Left click to change LEDs. Use upper or lower half of each pad to raise / lower pitch. "
                            "Right Click for semitones, middle or shift click for 8ves" };
    juce::TextButton clearButton { "Clear" };
    int padMargin = 3;
    int rowOverlap = 2;
    int padSize = 0;
    int gridWidth = 0;
    PadHoneycomb::Centres padCentres;
    PadHoneycomb::Paths padPaths;
    int clickedPad = -1;

private:
    void applyBox (juce::ComboBox* box);

    AsyncRepainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArbEditor)
};
