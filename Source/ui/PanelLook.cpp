#include "PanelLook.h"

#include "Controls.h"

PanelLook::PanelLook()
{
    setColourScheme (getLightColourScheme());
}

int PanelLook::arrowWidthFor (int boxWidth, int boxHeight)
{
    return juce::jlimit (6, juce::jmax (6, boxWidth / 3), boxHeight * 3 / 4);
}

namespace
{
// The text's margin on the left, from the box's height, within reason for a narrow box.
int textIndentFor (int boxWidth, int boxHeight)
{
    return juce::jlimit (2, juce::jmax (2, boxWidth / 12), boxHeight / 6);
}
} // namespace

void PanelLook::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    const int h = box.getHeight();
    const int w = box.getWidth();
    label.setBounds (1, 1, juce::jmax (0, w - arrowWidthFor (w, h) - 1), juce::jmax (0, h - 2));
    label.setBorderSize ({ 1, textIndentFor (w, h), 1, 1 });
    label.setMinimumHorizontalScale (controls::squash);
    label.setFont (getComboBoxFont (box));
}

juce::Font PanelLook::getComboBoxFont (juce::ComboBox& box)
{
    // Every item, not only the one shown, so that the text keeps its size
    // whichever is chosen.
    juce::StringArray texts { box.getText() };
    for (int i = 0; i < box.getNumItems(); ++i)
        texts.add (box.getItemText (i));

    const int h = box.getHeight();
    const int w = box.getWidth();
    const int border = textIndentFor (w, h) + 1;
    const float width = static_cast<float> (w - arrowWidthFor (w, h) - 1 - border) - 1.0f;
    return controls::fittingFont (texts, width, textShare * static_cast<float> (h));
}

void PanelLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<int> boxBounds (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (boxBounds.toFloat(), 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    g.drawRoundedRectangle (boxBounds.toFloat().reduced (0.5f, 0.5f), 3.0f, 1.0f);

    // The arrow scales with the box, in the strip the text leaves it.
    const auto arrowWidth = static_cast<float> (arrowWidthFor (width, height));
    const auto zone = juce::Rectangle<float> (static_cast<float> (width) - arrowWidth, 0.0f, arrowWidth,
                                              static_cast<float> (height))
                          .withSizeKeepingCentre (arrowWidth * 0.55f, juce::jmin (static_cast<float> (height) * 0.25f,
                                                                                   arrowWidth * 0.4f));
    juce::Path arrow;
    arrow.startNewSubPath (zone.getX(), zone.getY());
    arrow.lineTo (zone.getCentreX(), zone.getBottom());
    arrow.lineTo (zone.getRight(), zone.getY());
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (juce::jmax (1.0f, static_cast<float> (height) / 12.0f)));
}

juce::Rectangle<int> PanelLook::textAreaOf (const juce::Button& button)
{
    const int h = button.getHeight();
    return button.getLocalBounds().reduced (juce::jmax (2, h / 5), juce::jmin (4, h / 8));
}

juce::Font PanelLook::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    return controls::fittingFont ({ button.getButtonText() }, static_cast<float> (textAreaOf (button).getWidth()) - 1.0f,
                                  textShare * static_cast<float> (buttonHeight));
}

void PanelLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    g.setFont (getTextButtonFont (button, button.getHeight()));
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    g.drawFittedText (button.getButtonText(), textAreaOf (button), juce::Justification::centred, 1, controls::squash);
}
