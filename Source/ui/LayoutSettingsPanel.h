#pragma once

#include "Instrument.h"
#include "PanelPart.h"
#include "TuningMenu.h"

// The right panel: transposition of the active layout and the copies between
// the two layouts, each a step the user can undo, and the tuning.
class LayoutSettingsPanel final : public PanelPart
{
public:
    explicit LayoutSettingsPanel (Instrument& instrument);

    // Shows the tuning the model holds.
    void loadFromModel() { tuningMenu.loadFromModel(); }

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
    TuningMenu tuningMenu;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LayoutSettingsPanel)
};
