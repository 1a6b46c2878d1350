#pragma once

#include "EditHistory.h"
#include "MantaData.h"
#include "PanelPart.h"

// The right panel: transposition of the active layout and the copies between
// the two layouts, each a step the user can undo.
class LayoutSettingsPanel final : public PanelPart
{
public:
    LayoutSettingsPanel (MantaData& dataToEdit, EditHistory& historyToUse);

    void layOut (const PanelGrid& grid) override;
    void paint (juce::Graphics& g) override;

private:
    void setUpCopyBox (juce::ComboBox& box, const juce::String& id, const juce::String& caption,
                       const juce::String& tooltip, CopyDirection direction);

    MantaData& data;
    EditHistory& history;

    juce::Label layoutLabel;
    juce::TextButton semitoneDownButton;
    juce::TextButton semitoneUpButton;
    juce::TextButton octaveDownButton;
    juce::TextButton octaveUpButton;
    juce::TextButton copyNotesButton;
    juce::ComboBox copyLedsFreeToIsoBox;
    juce::ComboBox copyLedsIsoToFreeBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutSettingsPanel)
};
