#pragma once

#include "ArbLayout.h"
#include "LayoutEditor.h"

// Editor of the free layout. A plain left click cycles a pad's LED colour; a
// right, middle or shift click in the upper or lower half of a pad raises or
// lowers its note.
class ArbEditor final : public LayoutEditor
{
public:
    ArbEditor (ArbLayout& layoutToEdit, StatusReporter& statusForErrors);
    ~ArbEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    void mouseDownNotes (const juce::MouseEvent& event);

private:
    ArbLayout& arb;
    juce::Label helpLabel { "helpLabel",
                            "Left click to change LEDs. Use upper or lower half of each pad to raise / lower pitch. "
                            "Right Click for semitones, middle or shift click for 8ves" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ArbEditor)
};
