/*
 * Lets the user set each pad's note and LED colour by clicking on a honeycomb of pads, and keeps
 * those values in atomic arrays. Mouse, box and button events run through
 * data->status.reportErrorsOf, change an array or a mode, and then refresh or repaint. The LED
 * work is handed to PadHoneycomb and LayoutLeds, which reach the arrays through the pointers from
 * ledArrays. Painting records the pad centres and outlines that later clicks are matched against.
 * The data pointer has to be set before such an event arrives, since only resized tests it for
 * null.
 */
#include "ArbEditor.h"

#include "IsoEditor.h"
#include "MantaData.h"

#include <iostream>

// The rows of eight start at 42, 43, 49, 50, 56 and 57, so two rows up is always 7 semitones. The
// two zeros fill the spare entries past the 48 pads.
const int ArbEditor::defaultNotes[LayoutLeds::padArraySize] = {
    42, 44, 46, 48, 50, 52, 54, 56,
    43, 45, 47, 49, 51, 53, 55, 57,
    49, 51, 53, 55, 57, 59, 61, 63,
    50, 52, 54, 56, 58, 60, 62, 64,
    56, 58, 60, 62, 64, 66, 68, 70,
    57, 59, 61, 63, 65, 67, 69, 71,
    0, 0
};

ArbEditor::ArbEditor()
{
    // The atomic arrays have no initialisers in the class, so each one is filled here before
    // anything loads from it.
    fillAll (ledsShown, 0);
    fillAll (padLedArrayArb, 0);
    for (int i = 0; i < LayoutLeds::pitchClassArraySize; ++i)
        pitchClassLedArrayArb[i].store (LayoutLeds::defaultPitchClassLeds[i]);
    fillAll (midiNoteLedArrayArb, 0);
    for (int i = 0; i < LayoutLeds::padArraySize; ++i)
        arbNote[i].store (defaultNotes[i]);

    PadHoneycomb::setUpClearButton (clearButton);
    PadHoneycomb::setUpLedSettingBox (ledSettingBox, "LEDs by Midi Note");
    PadHoneycomb::setUpMantaLedModeBox (mantaLedModeBox);

    addAndMakeVisible (clearButton);
    clearButton.addListener (this);
    for (auto* box : { &ledSettingBox, &mantaLedModeBox })
    {
        addAndMakeVisible (box);
        box->addListener (this);
    }
    addAndMakeVisible (helpLabel);

    std::cout << "ArbEditor constructed\n";
}

ArbEditor::~ArbEditor() = default;

void ArbEditor::mouseDown (const juce::MouseEvent& event)
{
    data->status.reportErrorsOf ([this, &event] {
        const auto& mods = event.mods;
        // Tested before the left button, because a shift click made with the left button also
        // reports that button as down and would otherwise change the LED.
        if (mods.isShiftDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
            mouseDownNotes (event);
        else if (mods.isLeftButtonDown())
            mouseDownLeds (event);
    });
}

void ArbEditor::mouseDownLeds (const juce::MouseEvent& event)
{
    clickedPad = PadHoneycomb::clickLeds (*data, ledArrays(), padPaths, event.position);
    repaint();
}

void ArbEditor::mouseDownNotes (const juce::MouseEvent& event)
{
    clickedPad = PadHoneycomb::padAt (padPaths, event.position);
    if (clickedPad >= 0)
    {
        // Screen y grows downwards: a click above the centre is in the upper half.
        const bool upperHalf = padCentres[clickedPad].y > event.position.y;
        // A middle click counts as an octave even without shift. A shift click above the centre
        // gives 12 * 1 = 12, a plain right click below it 1 * -1 = -1.
        const bool byOctave = event.mods.isShiftDown() || event.mods.isMiddleButtonDown();
        const int amount = (byOctave ? 12 : 1) * (upperHalf ? 1 : -1);

        // The lock covers the load, the transposition and the store as one step, and ends with
        // this block, before refresh runs.
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        arbNote[clickedPad].store (transposeOneValue (arbNote[clickedPad].load(), amount));
    }
    // Also without a pad: the engine sends every LED again.
    refresh();
}

void ArbEditor::paint (juce::Graphics& g)
{
    const PadHoneycomb::Look look { juce::Colours::goldenrod, juce::Colours::indianred, juce::Colours::white };
    PadHoneycomb::paint (g, getLocalBounds(), { padMargin, rowOverlap, padSize, getHeight() }, ledArrays(), look,
                         padCentres, padPaths);
}

void ArbEditor::resized()
{
    padSize = PadHoneycomb::padSizeFor (getWidth(), getHeight());
    gridWidth = PadHoneycomb::gridWidthFor (padSize);

    const PadHoneycomb::ControlColumn c (getWidth(), getHeight(), gridWidth);
    ledSettingBox.setBounds (c.cut (c.x0, c.g, c.cw, c.h));
    mantaLedModeBox.setBounds (c.cut (c.x0, c.g + c.controlRow, c.cw, c.h));
    clearButton.setBounds (c.cut (c.x0, c.g + 2 * c.controlRow, c.cw, c.h));
    helpLabel.setBounds (c.cut (c.x0, c.g + 4 * c.controlRow, c.cw, 5 * c.h));

    // The panel resizes the editor when it shows it: a good moment for the
    // device to catch up with the whole picture.
    if (data != nullptr)
        data->requestLeds (LayoutLeds::allPads);
}

void ArbEditor::comboBoxChanged (juce::ComboBox* box)
{
    data->status.reportErrorsOf ([this, box] { applyBox (box); });
}

void ArbEditor::applyBox (juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();
    if (box == &ledSettingBox)
    {
        // Setting modes count from 1 and box indices from 0, hence the + 1; the device LED mode
        // below is stored as the index itself.
        PadHoneycomb::chooseSettingMode (*data, settingModeArb, index + 1);
    }
    else if (box == &mantaLedModeBox)
    {
        ledMantaModeArb.store (index);
    }
    refresh();
}

void ArbEditor::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
        data->status.reportErrorsOf ([this] { clearLEDs(); });
}

void ArbEditor::loadBoxesFromModel()
{
    PadHoneycomb::loadLedBoxes (ledSettingBox, mantaLedModeBox, settingModeArb.load(), ledMantaModeArb.load());
}

LayoutLedArrays ArbEditor::ledArrays()
{
    // Position alone tells these pointers apart: all six have the same type, so a swapped pair
    // would still compile. The order has to follow the members of LayoutLedArrays.
    return { arbNote, padLedArrayArb, pitchClassLedArrayArb, midiNoteLedArrayArb, ledsShown, &settingModeArb };
}

void ArbEditor::refresh()
{
    std::cout << "arb refresh called \n";
    PadHoneycomb::refresh (*data, ledArrays(), repainter);
}

void ArbEditor::clearLEDs()
{
    PadHoneycomb::clearLeds (*data, ledArrays());
    refresh();
}

void ArbEditor::setByPitchClass()
{
    LayoutLeds::setByPitchClass (ledArrays());
}

void ArbEditor::setByMidiNote()
{
    LayoutLeds::setByMidiNote (ledArrays());
}

juce::String ArbEditor::getNoteNameFromNumber (int note)
{
    return IsoEditor::getNoteNameFromNumber (note);
}

int ArbEditor::getOctaveFromNumber (int note)
{
    return IsoEditor::getOctaveFromNumber (note);
}

int ArbEditor::transposeOneValue (int note, int amount)
{
    // A step that leaves the range is dropped, not shortened: 120 + 12 = 132 is too high, so the
    // note stays 120 and does not become 127.
    const int moved = note + amount;
    const int result = LayoutLeds::isPlayable (moved) ? moved : note;
    std::cout << "newvalue " << result << "\n";
    return result;
}
