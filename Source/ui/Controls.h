#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Set-up shared by the panel's parts: every control gets a component ID
// (its name in the code), so tests and tools find it without reaching into
// a part's members.
namespace controls
{
void setUpComboBox (juce::Component& parent, juce::ComboBox& box, const juce::String& id, const juce::String& tooltip,
                    const juce::StringArray& items, int selectedId, bool enabled = true, int firstId = 1);

void setUpButton (juce::Component& parent, juce::Button& button, const juce::String& id, const juce::String& text,
                  const juce::String& tooltip);

void setUpLabel (juce::Component& parent, juce::Label& label, const juce::String& id, const juce::String& text);

// Items "prefix1suffix" .. "prefixNsuffix".
juce::StringArray numbered (const juce::String& prefix, int first, int last, const juce::String& suffix);

// How far any text of the panel may be squashed horizontally before it is
// made smaller instead.
constexpr float squash = 0.75f;

// The largest font, at most `largestHeight` high, at which every one of the
// texts fits `width` on one line, squashed by no more than `squash`.
juce::Font fittingFont (const juce::StringArray& texts, float width, float largestHeight);

// Whether JUCE's fitted-text layout, as labels and buttons draw with it, shows
// every character of the text in the area: nothing cut, no "...".
bool showsWholeText (const juce::String& text, const juce::Font& font, juce::Rectangle<float> area, int maximumLines,
                     float minimumHorizontalScale);

// Gives a label the largest font, at most `largestShare` of its height, at
// which its text (or `widest`, a text it will show) shows whole: on one line
// or, for a label high enough, on several, as the label draws them.
void fitText (juce::Label& label, float largestShare = 0.7f, const juce::String& widest = {});

// The component with this ID among root's descendants, or nullptr.
juce::Component* findById (juce::Component& root, const juce::String& id);

template <typename ComponentType>
ComponentType* find (juce::Component& root, const juce::String& id)
{
    return dynamic_cast<ComponentType*> (findById (root, id));
}

// Bounds with every value cut towards zero.
juce::Rectangle<int> truncated (double x, double y, double width, double height);
} // namespace controls
