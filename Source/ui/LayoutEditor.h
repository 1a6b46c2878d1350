#pragma once

#include "EditHistory.h"
#include "NoteLayout.h"
#include "PadHoneycomb.h"
#include "PadTouches.h"
#include "StatusReporter.h"

#include <juce_gui_basics/juce_gui_basics.h>

// What the two layout editors show and do alike: the honeycomb of pads with
// their note names and LED colours, the column of controls beside it with
// the two LED boxes and "Clear", and the LED click. An editor views one
// layout of the model: it calls the layout's operations and repaints when
// the layout tells it of a change, from whichever thread the change came.
// Errors in its callbacks go to the status line and leave it usable.
//
// It also shows the pads being played: at the screen's frame rate it looks
// whether the device reported anything new and repaints only then, so the
// engine thread does no more than store the values.
class LayoutEditor : public juce::Component, private juce::ChangeListener
{
public:
    LayoutEditor (NoteLayout& layoutToEdit, StatusReporter& statusForErrors, const PadHoneycomb::Look& padLook,
                  const juce::String& midiNoteItem);
    ~LayoutEditor() override;

    void paint (juce::Graphics& g) override;

    // Cycles the LED colour of the clicked pad; throws std::invalid_argument
    // for a setting mode other than the three.
    void mouseDownLeds (const juce::MouseEvent& event);

    // Shows the LED modes as they are in the model (after a settings file was
    // loaded), without notifying.
    virtual void loadBoxesFromModel();

    // Shows how the pads of this source are pressed.
    void showTouches (const PadTouches& source);
    // Takes the latest pad values and repaints if they changed; the screen's
    // frame ticks call it.
    void updateTouches();
    const PadHoneycomb::Touches& touchesShown() const { return touches; }

    // Whether this editor's layout is the one that plays; the label beside
    // the pads says "playing" or "not playing".
    std::function<bool()> isPlaying;
    // Each pad's label for its note; the note's name unless replaced.
    std::function<juce::String (int note)> labelOf = NoteLayout::labelOf;
    void showWhetherPlaying();

    // Where the user's changes go to be undone.
    EditSteps edits;

    int padMargin = 3;
    int rowOverlap = 2;
    int padSize = 0;
    int gridWidth = 0;
    PadHoneycomb::Centres padCentres;
    PadHoneycomb::Paths padPaths;
    int clickedPad = -1;

protected:
    // Sizes the honeycomb to the editor and returns the column beside it.
    PadHoneycomb::ControlColumn layOutHoneycomb();
    void placePlayingLabel (juce::Rectangle<int> bounds);

    NoteLayout& layout;
    StatusReporter& status;
    juce::ComboBox ledSettingBox;
    juce::ComboBox mantaLedModeBox;
    juce::TextButton clearButton { "Clear" };
    juce::Label playingLabel;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;

    const PadHoneycomb::Look look;
    PadTouchesFollower touchFollower;
    PadHoneycomb::Touches touches;
    // Last, so that it stops before anything it calls goes.
    juce::VBlankAttachment frameTicks { this, [this] { updateTouches(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutEditor)
};
