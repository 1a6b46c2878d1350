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

    // No text of the panel is drawn smaller than this: a text too long for
    // its control at this size takes two lines, where its control is high
    // enough, rather than shrinking further. The panel sets it from its size.
    void setMinimumTextHeight (float height) { minimumTextHeight = height; }
    // The smallest text a control `controlHeight` high shows: the minimum,
    // unless the control is too low for it.
    float smallestTextFor (float controlHeight) const;
    // The font for texts fitted at `fitted` in a control `controlHeight` high.
    juce::Font readable (const juce::Font& fitted, float controlHeight) const;
    // How many lines a text area `areaHeight` high holds in this font.
    static int linesFor (float areaHeight, const juce::Font& font);

    juce::Font getComboBoxFont (juce::ComboBox& box) override;
    void positionComboBoxText (juce::ComboBox& box, juce::Label& label) override;
    void drawComboBox (juce::Graphics& g, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                       int buttonW, int buttonH, juce::ComboBox& box) override;

    juce::Font getTextButtonFont (juce::TextButton& button, int buttonHeight) override;
    void drawButtonText (juce::Graphics& g, juce::TextButton& button, bool isHighlighted, bool isDown) override;

    // Where a button's text is drawn, in the button's coordinates: beside
    // the mark, on a button that shows one.
    static juce::Rectangle<int> textAreaOf (const juce::Button& button);

    // A button with this property true shows a green "plays" mark, a
    // triangle as on a player's play key, before its text.
    static const juce::Identifier playingMark;
    static void showPlayingMark (juce::Button& button, bool playing);
    static bool showsPlayingMark (const juce::Button& button);
    // The width of a combo box's arrow, which follows the box's height but
    // leaves most of a narrow box to its text.
    static int arrowWidthFor (int boxWidth, int boxHeight);

private:
    float minimumTextHeight = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelLook)
};
