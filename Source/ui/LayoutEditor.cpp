/*
 * Holds what the layout editors share: the LED controls, the label that says whether the layout
 * plays, and the pads with their touches. User changes run as undo steps on the layout, and the
 * layout's change messages cause a repaint. Touches come another way: updateTouches copies changed
 * pressures into the editor, and paint draws from that copy. A derived editor places the controls
 * and must call layOutHoneycomb when resized.
 */
#include "LayoutEditor.h"

#include "Controls.h"

#include <iostream>

LayoutEditor::LayoutEditor (NoteLayout& layoutToEdit, StatusReporter& statusForErrors, const PadHoneycomb::Look& padLook,
                            const juce::String& midiNoteItem)
    : layout (layoutToEdit), status (statusForErrors), look (padLook)
{
    ledSettingBox.setComponentID ("ledSettingBox");
    ledSettingBox.setTooltip ("Set and track LEDs by pad , note or pitch class");
    ledSettingBox.addItem ("LEDs by Pitch Class", 1);
    ledSettingBox.addItem ("LEDs by Pad", 2);
    ledSettingBox.addItem (midiNoteItem, 3);
    ledSettingBox.setSelectedId (1, juce::dontSendNotification);
    // LED setting modes are numbered from 1, so the index needs one added: the third item, index
    // 2, is mode 3.
    ledSettingBox.onChange = [this] {
        status.reportErrorsOf ([this] {
            edits.step ("Change LED setting mode", [this] {
                layout.chooseSettingMode (modeFromNumber<LedSettingMode> (ledSettingBox.getSelectedItemIndex() + 1));
            });
        });
    };
    addAndMakeVisible (ledSettingBox);

    mantaLedModeBox.setComponentID ("mantaLedModeBox");
    mantaLedModeBox.setTooltip ("Manta LED mode - affects leds sent to Manta, not those set/stored on computer ");
    mantaLedModeBox.addItem ("Red and Yellow", 1);
    mantaLedModeBox.addItem ("Red Only (yellow on touch)", 2);
    mantaLedModeBox.addItem ("yellow on touch only", 3);
    mantaLedModeBox.setSelectedId (1, juce::dontSendNotification);
    // Device LED modes are numbered from 0, so here the index is the mode: the third item, index
    // 2, is mode 2.
    mantaLedModeBox.onChange = [this] {
        status.reportErrorsOf ([this] {
            edits.step ("Change Manta LED mode", [this] {
                layout.chooseDeviceLedMode (modeFromNumber<DeviceLedMode> (mantaLedModeBox.getSelectedItemIndex()));
            });
            // The touched pads' colour on screen follows the mode.
            repaint();
        });
    };
    addAndMakeVisible (mantaLedModeBox);

    clearButton.setComponentID ("clearButton");
    clearButton.setTooltip ("turn all LEDs off in current layout mode (Ctrl+Z undoes it)");
    clearButton.onClick = [this] {
        status.reportErrorsOf ([this] { edits.step ("Clear LEDs", [this] { layout.clearLEDs(); }); });
    };
    addAndMakeVisible (clearButton);

    playingLabel.setComponentID ("playingLabel");
    playingLabel.setJustificationType (juce::Justification::centredLeft);
    playingLabel.setTooltip ("Whether the Manta plays this layout: showing an editor makes its layout play");
    addAndMakeVisible (playingLabel);
    showWhetherPlaying();

    // The editor registers itself with the layout, which therefore has to outlive it: the
    // destructor still calls the layout to sign off.
    layout.addChangeListener (this);
}

void LayoutEditor::showWhetherPlaying()
{
    // While no function is set, as during construction, the layout counts as playing.
    const bool playing = isPlaying == nullptr || isPlaying();
    const juce::String text (playing ? "playing" : "not playing");
    // Leaves early when nothing changed. The label starts empty, so the first call gets past this
    // and sets both text and colour.
    if (playingLabel.getText() == text)
        return;
    playingLabel.setText (text, juce::dontSendNotification);
    playingLabel.setColour (juce::Label::textColourId, playing ? juce::Colours::darkgreen : juce::Colours::darkred);
}

void LayoutEditor::placePlayingLabel (juce::Rectangle<int> bounds)
{
    playingLabel.setBounds (bounds);
    // Sized for the longer text, so that it keeps its size when it changes.
    controls::fitText (playingLabel, 0.6f, "not playing");
}

LayoutEditor::~LayoutEditor()
{
    // Without this the layout would go on notifying an editor that no longer exists.
    layout.removeChangeListener (this);
}

void LayoutEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

// Besides returning the control column, this stores the pad size and grid width that paint and
// updateTouches work with. Skipping it after a resize would leave the pads drawn at the old size.
PadHoneycomb::ControlColumn LayoutEditor::layOutHoneycomb()
{
    padSize = PadHoneycomb::padSizeFor (getWidth(), getHeight());
    gridWidth = PadHoneycomb::gridWidthFor (padSize);
    return { getWidth(), getHeight(), gridWidth };
}

void LayoutEditor::showTouches (const PadTouches& source)
{
    touchFollower.follow (source);
}

void LayoutEditor::updateTouches()
{
    // A null pointer means no change since the last look, and then nothing is copied or drawn.
    const auto* changed = touchFollower.changed();
    if (changed == nullptr)
        return;

    for (int pad = 0; pad < PadTouches::numPads; ++pad)
        touches.pressure[static_cast<size_t> (pad)] = changed->pressureOf (pad);
    // Only the strip with the pads is redrawn; the controls to its right do not show touches.
    repaint (0, 0, gridWidth + padMargin + 1, getHeight());
}

void LayoutEditor::paint (juce::Graphics& g)
{
    // Read afresh at each paint, so after a mode change a repaint is enough to recolour the
    // touched pads.
    touches.deviceLedMode = layout.deviceLedMode().load();
    PadHoneycomb::paint (g, getLocalBounds(), { padMargin, rowOverlap, padSize, getHeight() }, layout.ledArrays(), look,
                         touches, padCentres, padPaths, labelOf);
}

void LayoutEditor::mouseDownLeds (const juce::MouseEvent& event)
{
    // The hit test uses the same padPaths that are passed to the painting, so clicks and drawing
    // share one set of shapes.
    clickedPad = PadHoneycomb::padAt (padPaths, event.position);
    // A negative pad means that the click hit none, and then no undo step is made.
    if (clickedPad >= 0)
        edits.step ("Set LED colour", [this] { layout.cycleLedOfPad (clickedPad); });
    repaint();
}

// Reverses the two onChange conversions: a setting mode is its own item id, while a device mode
// needs one added, so mode 0 selects id 1, "Red and Yellow". The boxes are set silently, or
// loading would itself add undo steps.
void LayoutEditor::loadBoxesFromModel()
{
    const int settingMode = numberOf (layout.settingMode().load());
    const int ledMantaMode = numberOf (layout.deviceLedMode().load());
    ledSettingBox.setSelectedId (settingMode, juce::dontSendNotification);
    mantaLedModeBox.setSelectedId (ledMantaMode + 1, juce::dontSendNotification);
    std::cout << "settingMode from file =" << settingMode << "\n"
              << "settingModeBox index =" << ledSettingBox.getSelectedId() << "\n"
              << "redAndYellowLEDs from file =" << ledMantaMode << "\n"
              << "redAndYellowLEDs index =" << mantaLedModeBox.getSelectedId() << "\n";
}
