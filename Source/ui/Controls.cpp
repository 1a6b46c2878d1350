#include "Controls.h"

namespace controls
{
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

juce::StringArray numbered (const juce::String& prefix, int first, int last, const juce::String& suffix)
{
    juce::StringArray items;
    for (int i = first; i <= last; ++i)
        items.add (prefix + juce::String (i) + suffix);
    return items;
}

void fitTextToWidth (juce::Label& label)
{
    const auto border = label.getBorderSize();
    const float width = static_cast<float> (label.getWidth() - border.getLeftAndRight());
    const float height = static_cast<float> (label.getHeight() - border.getTopAndBottom());
    const float squash = label.getMinimumHorizontalScale() > 0.0f ? label.getMinimumHorizontalScale() : 1.0f;
    if (width <= 0.0f || height <= 0.0f)
        return;

    // The largest font, up to `largest`, whose text spread over `lines`
    // lines fits the width; a second line needs some slack for the word
    // that no longer fits the first.
    const auto largestFitting = [&] (float largest, int lines) {
        const float room = width * static_cast<float> (lines) * (lines > 1 ? 0.85f : 1.0f);
        const float atOnePixel = juce::Font (100.0f).getStringWidthFloat (label.getText()) / 100.0f * squash;
        return atOnePixel > 0.0f ? juce::jmin (largest, room / atOnePixel) : largest;
    };

    // The label draws a second line when two fit its height.
    const float oneLine = largestFitting (height * 0.7f, 1);
    const float twoLines = label.getText().containsChar (' ') ? largestFitting (height * 0.48f, 2) : 0.0f;
    label.setFont (juce::Font (juce::jmax (1.0f, juce::jmax (oneLine, twoLines))));
}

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

juce::Rectangle<int> truncated (double x, double y, double width, double height)
{
    return { static_cast<int> (x), static_cast<int> (y), static_cast<int> (width), static_cast<int> (height) };
}
} // namespace controls
