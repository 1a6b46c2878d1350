#include "ArbEditor.h"

#include "Controls.h"

#include <iostream>

ArbEditor::ArbEditor (ArbLayout& layoutToEdit, StatusReporter& statusForErrors)
    : LayoutEditor (layoutToEdit, statusForErrors,
                    { juce::Colours::goldenrod, juce::Colours::indianred, juce::Colours::white }, "LEDs by Midi Note"),
      arb (layoutToEdit)
{
    helpLabel.setComponentID ("helpLabel");
    addAndMakeVisible (helpLabel);
    std::cout << "ArbEditor constructed\n";
}

ArbEditor::~ArbEditor() = default;

void ArbEditor::mouseDown (const juce::MouseEvent& event)
{
    status.reportErrorsOf ([this, &event] {
        const auto& mods = event.mods;
        if (mods.isShiftDown() || mods.isRightButtonDown() || mods.isMiddleButtonDown())
            mouseDownNotes (event);
        else if (mods.isLeftButtonDown())
            mouseDownLeds (event);
    });
}

void ArbEditor::mouseDownNotes (const juce::MouseEvent& event)
{
    clickedPad = PadHoneycomb::padAt (padPaths, event.position);
    int amount = 0;
    if (clickedPad >= 0)
    {
        // Screen y grows downwards: a click above the centre is in the upper half.
        const bool upperHalf = padCentres[clickedPad].y > event.position.y;
        const bool byOctave = event.mods.isShiftDown() || event.mods.isMiddleButtonDown();
        amount = (byOctave ? 12 : 1) * (upperHalf ? 1 : -1);
    }
    // Also without a pad: the engine sends every LED again.
    edits.step ("Change note", [this, amount] { arb.stepNoteOfPad (clickedPad, amount); });
}

void ArbEditor::resized()
{
    const auto c = layOutHoneycomb();
    ledSettingBox.setBounds (c.cut (c.x0, c.g, c.cw, c.h));
    mantaLedModeBox.setBounds (c.cut (c.x0, c.g + c.controlRow, c.cw, c.h));
    clearButton.setBounds (c.cut (c.x0, c.g + 2 * c.controlRow, c.cw, c.h));
    placePlayingLabel (c.cut (c.x0, c.g + 3 * c.controlRow, c.cw, c.h));
    helpLabel.setBounds (c.cut (c.x0, c.g + 4 * c.controlRow, c.cw, 5 * c.h));
    // Several lines, no larger than the controls' text.
    controls::fitText (helpLabel, 0.6f * c.h / (5 * c.h));

    // The panel resizes the editor when it shows it: a good moment for the
    // device to catch up with the whole picture.
    arb.requestAllLeds();
}
