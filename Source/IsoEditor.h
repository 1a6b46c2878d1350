#pragma once

#include "AsyncRepainter.h"
#include "PadHoneycomb.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

class MantaData;

// Editor and home of the isomorphic layout: the notes follow from two
// intervals, and the pads' LEDs are set by pitch class, by pad or by MIDI note.
// Everything runs on the message thread except refresh, which the engine
// thread also calls when a device button transposes the layout.
class IsoEditor final : public juce::Component,
                        public juce::ComboBox::Listener,
                        public juce::Button::Listener
{
public:
    IsoEditor();
    ~IsoEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void comboBoxChanged (juce::ComboBox* box) override;
    void buttonClicked (juce::Button* button) override;

    // Cycles the LED colour of the clicked pad; throws std::invalid_argument
    // for a setting mode other than 1 to 3.
    void mouseDownLeds (const juce::MouseEvent& event);

    // Shows the intervals and LED modes as they are in the fields (after a
    // settings file was loaded), without notifying any listener.
    void loadBoxesFromModel();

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
    juce::ComboBox upLeftBox;
    juce::ComboBox upRightBox;
    juce::ComboBox ledSettingBox;
    juce::ComboBox mantaLedModeBox;
    juce::TextButton clearButton { "Clear" };
    juce::Label upLeftLabel { {}, "Up Left" };
    juce::Label upRightLabel { {}, "Up Right" };
    int padMargin = 3;
    int rowOverlap = 2;
    int padSize = 0;
    int baseNote = 30;
    int gridWidth = 0;
    PadHoneycomb::Centres padCentres;
    PadHoneycomb::Paths padPaths;
    int clickedPad = -1;

private:
    static void setUpIntervalBox (juce::ComboBox& box, const juce::String& tooltip, int interval);
    void applyBox (juce::ComboBox* box);

    AsyncRepainter repainter { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IsoEditor)
};
