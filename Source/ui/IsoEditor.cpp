/*
 * Lets the user define a layout by two intervals and set its LEDs by clicking pads. The interval
 * boxes are added here, while the LED boxes, the clear button, the painting and the pad hit test
 * come from LayoutEditor. A choice in a box goes to the layout as a named undo step;
 * loadBoxesFromModel brings the values back without making one.
 */
#include "IsoEditor.h"

#include "Controls.h"

#include <iostream>

IsoEditor::IsoEditor (IsoLayout& layoutToEdit, StatusReporter& statusForErrors)
    : LayoutEditor (layoutToEdit, statusForErrors, { juce::Colours::gold, juce::Colours::red, juce::Colours::lightgrey },
                    "LEDs by Midi Note number"),
      iso (layoutToEdit)
{
    setUpIntervalBox (upLeftBox, "upLeftBox",
                      "Defines the isomorphic layout by setting the interval in semitones from any pad to the one on "
                      "its upper left.",
                      iso.upLeft);
    // The zero-based index i stands for the interval 12 - i: index 0 sets 12, index 12 sets 0 and
    // index 24 sets -12. This must match the item ids, which are one higher than the index.
    upLeftBox.onChange = [this] {
        status.reportErrorsOf ([this] {
            edits.step ("Change interval", [this] { iso.setUpLeft (12 - upLeftBox.getSelectedItemIndex()); });
        });
    };

    setUpIntervalBox (upRightBox, "upRightBox",
                      "Defines the isomorphic layout by setting the interval in semitones from any pad to the one on "
                      "its upper right.",
                      iso.upRight);
    upRightBox.onChange = [this] {
        status.reportErrorsOf ([this] {
            edits.step ("Change interval", [this] { iso.setUpRight (12 - upRightBox.getSelectedItemIndex()); });
        });
    };

    for (auto* label : { &upLeftLabel, &upRightLabel })
    {
        label->setComponentID (label->getName());
        addAndMakeVisible (label);
    }

    std::cout << "IsoEditor constructed\n";
}

IsoEditor::~IsoEditor() = default;

// Item id k shows the interval 13 - k: id 1 is 12, id 13 is 0, id 25 is -12.
void IsoEditor::setUpIntervalBox (juce::ComboBox& box, const juce::String& id, const juce::String& tooltip,
                                  std::atomic<int>& interval)
{
    box.setComponentID (id);
    box.setTooltip (tooltip);
    for (int item = 1; item <= 25; ++item)
        box.addItem (juce::String (13 - item), item);
    // An interval outside -12 to 12 has no item, and JUCE then shows the box empty.
    box.setSelectedId (13 - interval.load(), juce::dontSendNotification);
    addAndMakeVisible (box);
}

// The button matters for the log only: mouseDownLeds treats a right click like a left one.
void IsoEditor::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        std::cout << "right click  \n";
    std::cout << "mouseflag " << event.mods.getRawFlags() << "\n";
    status.reportErrorsOf ([this, &event] { mouseDownLeds (event); });
}

void IsoEditor::resized()
{
    // Comes first, as it also updates the pad size and grid width that painting uses.
    const auto c = layOutHoneycomb();
    upLeftLabel.setBounds (c.cut (c.x0, c.g, c.cw / 2, c.h));
    upRightLabel.setBounds (c.cut (c.x0 + c.cw / 2, c.g, c.cw / 2, c.h));
    for (auto* label : { &upLeftLabel, &upRightLabel })
        controls::fitText (*label);
    // A third of the column; in a tall narrow window, more of the half under
    // each label, so that the interval still reads.
    const float boxWidth = juce::jmin (c.cw / 2 - 2.0f, juce::jmax (c.cw / 3, 2.5f * c.h));
    // With cw 300 and h 20 the box is 100 wide, a third of the column. With cw 90 a third is 30,
    // so 2.5 * h = 50 is tried and then limited to 43, two less than half, which keeps the boxes
    // apart.
    upLeftBox.setBounds (c.cut (c.x0, c.g + c.controlRow, boxWidth, c.h));
    upRightBox.setBounds (c.cut (c.x0 + c.cw / 2, c.g + c.controlRow, boxWidth, c.h));
    ledSettingBox.setBounds (c.cut (c.x0, c.g + 2 * c.controlRow, c.cw, c.h));
    mantaLedModeBox.setBounds (c.cut (c.x0, c.g + 3 * c.controlRow, c.cw, c.h));
    clearButton.setBounds (c.cut (c.x0, c.g + 4 * c.controlRow, c.cw, c.h));
    placePlayingLabel (c.cut (c.x0, c.g + 5 * c.controlRow, c.cw, c.h));
}

void IsoEditor::loadBoxesFromModel()
{
    // An interval of 5 selects id 8. The selection is silent, since onChange would record an undo
    // step for a value that came from the model.
    const int upLeftId = 13 - iso.upLeft.load();
    upLeftBox.setSelectedId (upLeftId, juce::dontSendNotification);
    upRightBox.setSelectedId (13 - iso.upRight.load(), juce::dontSendNotification);
    std::cout << "index= " << upLeftId << "  upleft= " << iso.upLeft.load() << "\n";
    LayoutEditor::loadBoxesFromModel();
}
