#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The panel's look: JUCE's light colour scheme, with the text of every button
// and combo box sized from the control's height, so that it grows and shrinks
// with the window. Text that would not fit its control's width is first
// squashed a little and only then made smaller: no text is ever cut.
class PanelLook final : public juce::LookAndFeel_V4
{
public:
    PanelLook();

    // The share of a control's height its text takes when it fits.
    static constexpr float textShare = 0.55f;

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    // Where a button's text is drawn, in the button's coordinates.
    static juce::Rectangle<int> textAreaOf (const juce::Button& button);
    // The width of a combo box's arrow, which follows the box's height but
    // leaves most of a narrow box to its text.
    static int arrowWidthFor (int boxWidth, int boxHeight);

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLook)
};
