#pragma once

#include "IsoLayout.h"
#include "LayoutEditor.h"

// Editor of the isomorphic layout: the two interval boxes and the LEDs set
// by pitch class, by pad or by MIDI note.
class IsoEditor final : public LayoutEditor
{
public:
    IsoEditor (IsoLayout& layoutToEdit, StatusReporter& statusForErrors);
    ~IsoEditor() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void resized() override;

    // Shows the intervals and LED modes as they are in the model, without
    // notifying any listener.
    void loadBoxesFromModel() override;

private:
    void setUpIntervalBox (juce::ComboBox& box, const juce::String& id, const juce::String& tooltip,
                           std::atomic<int>& interval);

    IsoLayout& iso;
    juce::ComboBox upLeftBox;
    juce::ComboBox upRightBox;
    juce::Label upLeftLabel { "upLeftLabel", "Up Left" };
    juce::Label upRightLabel { "upRightLabel", "Up Right" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (IsoEditor)
};
