/*
 * Draws combo boxes and text buttons with text sized to the control. For both, a font is fitted to
 * the width left beside the arrow or the playing mark, then raised by readable() to the panel's
 * minimum. The helpers for the arrow, indent, mark and text area serve both measuring and drawing,
 * so a change in one of them moves the two together. The playing mark's state lives in the
 * button's own properties, not here.
 */
#include "PanelLook.h"

#include "Controls.h"

PanelLook::PanelLook()
{
    setColourScheme (getLightColourScheme());
}

int PanelLook::arrowWidthFor (int boxWidth, int boxHeight)
{
    // Three quarters of the height, but at most a third of the width: 18 for a box 120 by 24, 10
    // for one 30 by 24. The inner jmax keeps the upper limit from dropping below 6, as jlimit
    // needs its limits in order.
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
    // The label stops where the arrow's strip begins, and jmax keeps a tiny box from giving it a
    // negative size.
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
    // Must match the label's bounds and borders in positionComboBoxText(), or the text is fitted
    // to a width it doesn't get. For a box 120 by 24 the label is 101 wide, less a left border of
    // 4 and a right one of 1; one more pixel is kept spare, which leaves 95.
    const int border = textIndentFor (w, h) + 1;
    const float width = static_cast<float> (w - arrowWidthFor (w, h) - 1 - border) - 1.0f;
    return readable (controls::fittingFont (texts, width, textShare * static_cast<float> (h)), static_cast<float> (h));
}

float PanelLook::smallestTextFor (float controlHeight) const
{
    // With a minimum of 12, a control 10 high gets 9. Until the panel sets a minimum it is 0, and
    // fitted fonts pass unchanged.
    return juce::jmin (minimumTextHeight, 0.9f * controlHeight);
}

juce::Font PanelLook::readable (const juce::Font& fitted, float controlHeight) const
{
    const float floor = smallestTextFor (controlHeight);
    // The replacement is a plain font of the floor's height, and can be wider than the text was
    // fitted for; drawButtonText() makes up for that with more lines and squashing.
    return fitted.getHeight() >= floor ? fitted : juce::Font (floor);
}

int PanelLook::linesFor (float areaHeight, const juce::Font& font)
{
    // Whole lines count: an area 30 high holds two lines of a 12 px font. One that is too low
    // still gets one line.
    return juce::jmax (1, static_cast<int> (areaHeight / font.getHeight()));
}

void PanelLook::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const juce::Rectangle<int> boxBounds (0, 0, width, height);
    g.setColour (box.findColour (juce::ComboBox::backgroundColourId));
    g.fillRoundedRectangle (boxBounds.toFloat(), 3.0f);
    g.setColour (box.findColour (juce::ComboBox::outlineColourId));
    // Inset by half a pixel so that the 1 px outline covers whole pixels and isn't blurred or
    // clipped at the edge.
    g.drawRoundedRectangle (boxBounds.toFloat().reduced (0.5f, 0.5f), 3.0f, 1.0f);

    // The arrow scales with the box, in the strip the text leaves it.
    const auto arrowWidth = static_cast<float> (arrowWidthFor (width, height));
    const auto zone = juce::Rectangle<float> (static_cast<float> (width) - arrowWidth, 0.0f, arrowWidth,
                                              static_cast<float> (height))
                          .withSizeKeepingCentre (arrowWidth * 0.55f, juce::jmin (static_cast<float> (height) * 0.25f,
                                                                                   arrowWidth * 0.4f));
    // Left open and stroked, so it shows as a V rather than a filled triangle.
    juce::Path arrow;
    arrow.startNewSubPath (zone.getX(), zone.getY());
    arrow.lineTo (zone.getCentreX(), zone.getBottom());
    arrow.lineTo (zone.getRight(), zone.getY());
    g.setColour (box.findColour (juce::ComboBox::arrowColourId).withAlpha (box.isEnabled() ? 0.9f : 0.2f));
    g.strokePath (arrow, juce::PathStrokeType (juce::jmax (1.0f, static_cast<float> (height) / 12.0f)));
}

const juce::Identifier PanelLook::playingMark ("playingMark");

namespace
{
// The strip a button's playing mark takes at its left.
juce::Rectangle<int> markAreaOf (const juce::Button& button)
{
    // Narrow enough to leave a narrow tab most of its width for the text.
    const int h = button.getHeight();
    // A button 160 by 30 gets a strip 10 wide, from x = 2 to 12.
    return { 2, 0, juce::jmax (4, juce::jmin (h / 2, button.getWidth() / 16)), h };
}
} // namespace

void PanelLook::showPlayingMark (juce::Button& button, bool playing)
{
    // Can be called repeatedly with the same state without causing repaints. The text makes room
    // by itself, as textAreaOf() reads the property at the next paint.
    if (showsPlayingMark (button) == playing)
        return;
    button.getProperties().set (playingMark, playing);
    button.repaint();
}

bool PanelLook::showsPlayingMark (const juce::Button& button)
{
    return static_cast<bool> (button.getProperties().getWithDefault (playingMark, false));
}

juce::Rectangle<int> PanelLook::textAreaOf (const juce::Button& button)
{
    const int h = button.getHeight();
    auto area = button.getLocalBounds().reduced (juce::jmax (2, h / 5), juce::jmin (4, h / 8));
    // Moves the left edge alone and keeps the right one, so the text is centred in what remains.
    // On a button 160 by 30 the text runs from 6 to 154, or from 13 with the mark.
    if (showsPlayingMark (button))
        area.setLeft (juce::jmax (area.getX(), markAreaOf (button).getRight() + 1));
    return area;
}

juce::Font PanelLook::getTextButtonFont (juce::TextButton& button, int buttonHeight)
{
    // Fitted to the area beside the mark, so a long text may get smaller when the mark appears.
    return readable (controls::fittingFont ({ button.getButtonText() },
                                            static_cast<float> (textAreaOf (button).getWidth()) - 1.0f,
                                            textShare * static_cast<float> (buttonHeight)),
                     static_cast<float> (buttonHeight));
}

void PanelLook::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    if (showsPlayingMark (button))
    {
        const auto zone = markAreaOf (button).toFloat().withSizeKeepingCentre (
            static_cast<float> (markAreaOf (button).getWidth()) * 0.8f, static_cast<float> (button.getHeight()) * 0.45f);
        juce::Path triangle;
        triangle.addTriangle (zone.getTopLeft(), zone.getBottomLeft(), { zone.getRight(), zone.getCentreY() });
        g.setColour (juce::Colours::darkgreen);
        g.fillPath (triangle);
    }

    const auto font = getTextButtonFont (button, button.getHeight());
    g.setFont (font);
    g.setColour (button.findColour (button.getToggleState() ? juce::TextButton::textColourOnId
                                                            : juce::TextButton::textColourOffId)
                     .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.5f));
    // The line count comes from the font just set, so text held at the minimum size wraps where
    // the height allows it.
    const auto area = textAreaOf (button);
    g.drawFittedText (button.getButtonText(), area, juce::Justification::centred,
                      linesFor (static_cast<float> (area.getHeight()), font), controls::squash);
}
