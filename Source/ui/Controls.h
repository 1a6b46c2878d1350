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

// A label's font shrinks until its text fits the label's width, squashed
// horizontally by no more than JUCE allows, and never grows beyond what its
// height suits.
void fitTextToWidth (juce::Label& label);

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
