/*
 * Builds a note map from two intervals and shows it as clickable pads whose LED colours can be
 * changed. Choosing an interval leads from applyBox to fillIsoNoteMap, which rewrites isoNote
 * under layoutMutex and then calls refresh. A click cycles a colour through
 * PadHoneycomb::clickLeds, using the pad outlines recorded by the last paint. The arrays live in
 * the editor as atomics, and ledArrays lends out pointers to them. Because the engine thread may
 * also call refresh, that method passes on repainter and does not call repaint itself.
 */
#include "IsoEditor.h"

#include "MantaData.h"

#include <iostream>

IsoEditor::IsoEditor()
{
    fillAll (ledsShown, 0);
    fillAll (padLedArrayIso, 0);
    for (int i = 0; i < LayoutLeds::pitchClassArraySize; ++i)
        pitchClassLedArrayIso[i].store (LayoutLeds::defaultPitchClassLeds[i]);
    fillAll (midiNoteLedArrayIso, 0);
    // Every pad holds note 0 until fillIsoNoteMap runs. It cannot be called here, as it needs
    // data, which is still null.
    fillAll (isoNote, 0);

    setUpIntervalBox (upLeftBox,
                      "Defines the isomorphic layout by setting the interval in semitones from any pad to the one on "
                      "its upper left.",
                      upLeft);
    setUpIntervalBox (upRightBox,
                      "Defines the isomorphic layout by setting the interval in semitones from any pad to the one on "
                      "its upper right.",
                      upRight);
    PadHoneycomb::setUpLedSettingBox (ledSettingBox, "LEDs by Midi Note number");
    PadHoneycomb::setUpMantaLedModeBox (mantaLedModeBox);
    PadHoneycomb::setUpClearButton (clearButton);

    for (auto* box : { &upLeftBox, &upRightBox, &ledSettingBox, &mantaLedModeBox })
    {
        addAndMakeVisible (box);
        box->addListener (this);
    }
    addAndMakeVisible (clearButton);
    clearButton.addListener (this);
    addAndMakeVisible (upLeftLabel);
    addAndMakeVisible (upRightLabel);

    std::cout << "IsoEditor constructed\n";
}

IsoEditor::~IsoEditor() = default;

// Item id k shows the interval 13 - k: id 1 is 12, id 13 is 0, id 25 is -12.
void IsoEditor::setUpIntervalBox (juce::ComboBox& box, const juce::String& tooltip, int interval)
{
    box.setTooltip (tooltip);
    for (int id = 1; id <= 25; ++id)
        box.addItem (juce::String (13 - id), id);
    // The items must exist before one can be selected. Interval 5 selects id 13 - 5 = 8, and
    // without a notification applyBox does not run.
    box.setSelectedId (13 - interval, juce::dontSendNotification);
}

void IsoEditor::mouseDown (const juce::MouseEvent& event)
{
    data->status.reportErrorsOf ([this, &event] { mouseDownLeds (event); });
}

void IsoEditor::mouseDownLeds (const juce::MouseEvent& event)
{
    // A right click is only logged here; it goes on to cycle the colour like any other button.
    if (event.mods.isRightButtonDown())
        std::cout << "right click  \n";
    std::cout << "mouseflag " << event.mods.getRawFlags() << "\n";

    clickedPad = PadHoneycomb::clickLeds (*data, ledArrays(), padPaths, event.position);
    repaint();
}

void IsoEditor::paint (juce::Graphics& g)
{
    const PadHoneycomb::Look look { juce::Colours::gold, juce::Colours::red, juce::Colours::lightgrey };
    PadHoneycomb::paint (g, getLocalBounds(), { padMargin, rowOverlap, padSize, getHeight() }, ledArrays(), look,
                         padCentres, padPaths);
}

void IsoEditor::resized()
{
    padSize = PadHoneycomb::padSizeFor (getWidth(), getHeight());
    gridWidth = PadHoneycomb::gridWidthFor (padSize);

    const PadHoneycomb::ControlColumn c (getWidth(), getHeight(), gridWidth);
    upLeftLabel.setBounds (c.cut (c.x0, c.g, c.cw / 2, c.h));
    upRightLabel.setBounds (c.cut (c.x0 + c.cw / 2, c.g, c.cw / 2, c.h));
    upLeftBox.setBounds (c.cut (c.x0, c.g + c.controlRow, c.cw / 3, c.h));
    upRightBox.setBounds (c.cut (c.x0 + c.cw / 2, c.g + c.controlRow, c.cw / 3, c.h));
    ledSettingBox.setBounds (c.cut (c.x0, c.g + 2 * c.controlRow, c.cw, c.h));
    mantaLedModeBox.setBounds (c.cut (c.x0, c.g + 3 * c.controlRow, c.cw, c.h));
    clearButton.setBounds (c.cut (c.x0, c.g + 4 * c.controlRow, c.cw, c.h));
}

void IsoEditor::comboBoxChanged (juce::ComboBox* box)
{
    data->status.reportErrorsOf ([this, box] { applyBox (box); });
}

void IsoEditor::applyBox (juce::ComboBox* box)
{
    const int index = box->getSelectedItemIndex();
    if (box == &upLeftBox)
    {
        // Index i belongs to item id i + 1, so the interval is 13 - (i + 1) = 12 - i: index 7
        // gives 5.
        upLeft = 12 - index;
        std::cout << "upLeft= " << upLeft << "\n";
        fillIsoNoteMap();
    }
    else if (box == &upRightBox)
    {
        upRight = 12 - index;
        std::cout << "upRight= " << upRight << "\n";
        fillIsoNoteMap();
    }
    else if (box == &ledSettingBox)
    {
        PadHoneycomb::chooseSettingMode (*data, settingModeIso, index + 1);
    }
    else if (box == &mantaLedModeBox)
    {
        ledMantaModeIso.store (index);
    }
    refresh();
}

void IsoEditor::buttonClicked (juce::Button* button)
{
    if (button == &clearButton)
        data->status.reportErrorsOf ([this] { clearLEDs(); });
}

void IsoEditor::loadBoxesFromModel()
{
    const int upLeftId = 13 - upLeft;
    upLeftBox.setSelectedId (upLeftId, juce::dontSendNotification);
    upRightBox.setSelectedId (13 - upRight, juce::dontSendNotification);
    std::cout << "index= " << upLeftId << "  upleft= " << upLeft << "\n";
    PadHoneycomb::loadLedBoxes (ledSettingBox, mantaLedModeBox, settingModeIso.load(), ledMantaModeIso.load());
}

LayoutLedArrays IsoEditor::ledArrays()
{
    return { isoNote, padLedArrayIso, pitchClassLedArrayIso, midiNoteLedArrayIso, ledsShown, &settingModeIso };
}

// Going up a row adds right and left in turn, starting with right, and each column adds right -
// left. With base 30, left 5 and right 7, pad 17 is row 2, column 1: 30 + 1 * 7 + 1 * 5 + 1 * 2 =
// 44.
int IsoEditor::isoNoteFor (int pad, int base, int left, int right)
{
    const int row = pad / 8;
    const int column = pad % 8;
    return base + (row + 1) / 2 * right + row / 2 * left + column * (right - left);
}

void IsoEditor::fillIsoNoteMap()
{
    {
        // All notes change under one lock, so a reader that holds layoutMutex cannot see a mix of
        // two layouts. The inner block ends the lock before refresh is called.
        std::lock_guard<std::mutex> lock (data->layoutMutex);
        // Notes are stored even outside 0..127: with upLeft -12 and upRight 12, pad 7 gets 30 + 7
        // * 24 = 198 and counts as silent.
        for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
            isoNote[pad].store (isoNoteFor (pad, baseNote, upLeft, upRight));
        isoNote[48].store (0);
        isoNote[49].store (0);
    }
    refresh();
}

void IsoEditor::refresh()
{
    std::cout << "iso refresh called \n";
    PadHoneycomb::refresh (*data, ledArrays(), repainter);
}

void IsoEditor::clearLEDs()
{
    PadHoneycomb::clearLeds (*data, ledArrays());
    refresh();
}

void IsoEditor::setByPitchClass()
{
    LayoutLeds::setByPitchClass (ledArrays());
}

void IsoEditor::setByMidiNote()
{
    LayoutLeds::setByMidiNote (ledArrays());
}

juce::String IsoEditor::getNoteNameFromNumber (int note)
{
    static const char* const names[] = { "A", "Bb", "B", "C", "C#", "D", "Eb", "E", "F", "F#", "G", "G#" };
    // Adding 3 puts A first: note 60 gives 63 % 12 = 3, which is C. The remainder keeps a negative
    // sign, so note -4 gives -1 and the text "-" instead of an index in front of the table.
    const int index = (note + 3) % 12;
    return index >= 0 ? juce::String (names[index]) : juce::String ("-");
}

int IsoEditor::getOctaveFromNumber (int note)
{
    // Octaves change at A, in step with the name table: 68 gives 71 / 12 = 5 and 69 gives 72 / 12
    // = 6.
    return (note + 3) / 12;
}
