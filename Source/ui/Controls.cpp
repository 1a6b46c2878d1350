/*
 * Sets up combo boxes, buttons and labels, sizes their text to the space they have, and finds
 * components by ID. The set-up functions give a control its ID and content, then make it a visible
 * child of the parent. Text sizing measures candidate fonts and shrinks them until the text fits,
 * counting on glyphs being squeezed horizontally down to the factor squash. Nothing is kept
 * between calls.
 */
#include "Controls.h"

#include "PanelLook.h"

namespace controls
{
// Items get consecutive IDs from firstId, which must not be 0 because JUCE reserves that for
// "nothing selected". They are added before the selection, which is looked up among them, and no
// listener hears of this first choice.
void setUpComboBox (juce::Component& parent, juce::ComboBox& box, const juce::String& id, const juce::String& tooltip,
                    const juce::StringArray& items, int selectedId, bool enabled, int firstId)
{
    box.setComponentID (id);
    box.setTooltip (tooltip);
    box.addItemList (items, firstId);
    box.setSelectedId (selectedId, juce::dontSendNotification);
    box.setEnabled (enabled);
    parent.addAndMakeVisible (box);
}

void setUpButton (juce::Component& parent, juce::Button& button, const juce::String& id, const juce::String& text,
                  const juce::String& tooltip)
{
    button.setComponentID (id);
    button.setButtonText (text);
    button.setTooltip (tooltip);
    parent.addAndMakeVisible (button);
}

void setUpLabel (juce::Component& parent, juce::Label& label, const juce::String& id, const juce::String& text)
{
    label.setComponentID (id);
    label.setText (text, juce::dontSendNotification);
    parent.addAndMakeVisible (label);
}

// Both ends are included; an empty list results when first is greater than last.
juce::StringArray numbered (const juce::String& prefix, int first, int last, const juce::String& suffix)
{
    juce::StringArray items;
    for (int i = first; i <= last; ++i)
        items.add (prefix + juce::String (i) + suffix);
    return items;
}

juce::Font fittingFont (const juce::StringArray& texts, float width, float largestHeight)
{
    // Widths grow almost in proportion to the height; the check after the
    // estimate catches the rounding of small fonts.
    const auto widest = [&texts] (const juce::Font& font) {
        float result = 0.0f;
        for (const auto& text : texts)
            result = juce::jmax (result, font.getStringWidthFloat (text.trim()));
        return result;
    };

    float height = juce::jmax (1.0f, largestHeight);
    const float atLargest = widest (juce::Font (height)) * squash;
    // If the widest text needs 125 at height 20 and the width is 100, the estimate is 16. The test
    // against zero prevents a division by zero when the width is negative and the texts are empty.
    if (atLargest > width && atLargest > 0.0f)
        height = juce::jmax (1.0f, height * width / atLargest);
    while (height > 1.0f && widest (juce::Font (height)) * squash > width)
        height = juce::jmax (1.0f, height - 0.25f);
    return juce::Font (height);
}

bool showsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, int maximumLines,
                     float minimumHorizontalScale)
{
    juce::GlyphArrangement arrangement;
    arrangement.addFittedText (font, text, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                               juce::Justification::centred, maximumLines, minimumHorizontalScale);

    // A cut line ends in "..." in place of the characters that did not fit.
    juce::String shown;
    // Whitespace is left out on both sides of the comparison, since wrapping into lines may drop
    // it.
    for (int i = 0; i < arrangement.getNumGlyphs(); ++i)
        if (! arrangement.getGlyph (i).isWhitespace())
            shown += juce::String::charToString (arrangement.getGlyph (i).getCharacter());
    return shown == text.removeCharacters (" \t\r\n");
}

// Needs the label's final bounds: an empty area leaves the font as it was. Passing widest sizes
// the font for that text instead of the current one.
void fitText (juce::Label& label, float largestShare, const juce::String& widest)
{
    label.setMinimumHorizontalScale (squash);
    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds()).toFloat();
    if (area.isEmpty())
        return;

    // As the label draws: as many lines as the font's height fits into its own.
    const auto text = widest.isNotEmpty() ? widest : label.getText();
    const auto fits = [&] (float height) {
        const juce::Font font (height);
        return showsWholeText (text, font, area, PanelLook::linesFor (area.getHeight(), font), squash);
    };

    // In the panel, never below its readable size; a text that does not fit
    // there takes more lines, as the label's height allows.
    const auto* look = dynamic_cast<PanelLook*> (&label.getLookAndFeel());
    const float smallest = look != nullptr ? look->smallestTextFor (area.getHeight()) : 4.0f;
    float height = juce::jmax (1.0f, largestShare * area.getHeight());
    while (height > smallest && ! fits (height))
        height *= 0.95f;
    // The last step may overshoot: with smallest at 10, 10.2 shrinks to 9.69 and is raised to 10
    // again.
    label.setFont (juce::Font (juce::jmax (height, smallest)));
}

// Depth first, and the first match wins; root itself is not tested.
juce::Component* findById (juce::Component& root, const juce::String& id)
{
    for (auto* child : root.getChildren())
    {
        if (child->getComponentID() == id)
            return child;
        if (auto* found = findById (*child, id))
            return found;
    }
    return nullptr;
}

// Each value is cut towards zero on its own, so x 1.6 with width 2.6 ends at 3, not 4.
juce::Rectangle<int> truncated (double x, double y, double width, double height)
{
    return { static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height) };
}
} // namespace controls
