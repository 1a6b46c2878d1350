#pragma once

#include "MyManta.h"
#include "PanelPart.h"

// The left panel: the slider controllers, the expression mode with its
// controller, channel count, resolution, thinning and output port.
class ExpressionSettingsPanel final : public PanelPart
{
public:
    explicit ExpressionSettingsPanel (MyManta& engineToControl);

    void layOut (const PanelGrid& grid) override;
    void paint (juce::Graphics& g) override;

    // Shows the settings of this part as the model holds them, without notifying.
    void loadFromModel();

private:
    // Which controls the expression mode uses are enabled; the same rule
    // applies when a mode is chosen and when a file is loaded.
    void enableExpressionControls();
    template <typename Rule>
    void storeAndPanic (juce::ComboBox& box, const Rule& rule);

    MyManta& manta;
    MantaData& data;

    juce::Label expressionLabel;
    juce::ComboBox slider0Box;
    juce::ComboBox slider1Box;
    juce::ComboBox expressionModeBox;
    juce::ComboBox expChannelBox;
    juce::ComboBox ccToUseBox;
    juce::ComboBox hiResBox;
    juce::ComboBox numMultiChannelsBox;
    juce::ComboBox mpeMembersBox; // in the channel count's place while MPE is chosen
    juce::ComboBox thinBox;
    juce::ComboBox expOutBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ExpressionSettingsPanel)
};
