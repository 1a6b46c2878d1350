#pragma once

#include "Controls.h"
#include "ModePrinting.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <stdexcept>

// The editor area the main panel gives an editor at 800 by 600.
constexpr int editorWidth = 780;
constexpr int editorHeight = 240;

const juce::ModifierKeys leftButton { juce::ModifierKeys::leftButtonModifier };
const juce::ModifierKeys rightButton { juce::ModifierKeys::rightButtonModifier };
const juce::ModifierKeys middleButton { juce::ModifierKeys::middleButtonModifier };
const juce::ModifierKeys shiftLeftButton { juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier };
const juce::ModifierKeys shiftRightButton { juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::shiftModifier };

// A mouse event on a component, as the framework delivers it from the main mouse.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position,
                             juce::ModifierKeys modifiers = leftButton, int numberOfClicks = 1);

// Runs the message loop for a while, so anything posted (an asynchronous
// notification, a status message) has been delivered when a test looks.
void pump (int milliseconds = 20);

// A press and a release at the same place.
void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers = leftButton);

// A press, the given drag events and a release at the last position.
void drag (juce::Component& component, std::initializer_list<juce::Point<float>> path);

// A left click on a button, through its own mouse handling.
void clickButton (juce::Button& button);

// Paints the component into an image, as it would appear on screen.
juce::Image render (juce::Component& component);

// The fill of a pad on screen, sampled above its label.
juce::Colour padFill (const juce::Image& image, juce::Point<float> centre);

// Every text of the visible labels, combo boxes (each of their items) and
// text buttons under root that would not show whole, drawn as they draw it:
// cut, or ending in "...". One "componentID: text" each.
juce::StringArray textsNotShownWhole (juce::Component& root);

// Every text under root drawn in a font less than minimumHeight high: the
// labels, the combo boxes' and buttons' texts, the activity lights' captions
// and the pads' note names. One "componentID: text (font height)" each.
juce::StringArray textsSmallerThan (juce::Component& root, float minimumHeight);

// A control of an editor or the panel, found by its component ID; a test that
// names a control that is not there fails.
template <typename ComponentType>
ComponentType& control (juce::Component& parent, const juce::String& id)
{
    if (auto* found = controls::find<ComponentType> (parent, id))
        return *found;
    throw std::runtime_error ("no control \"" + id.toStdString() + "\"");
}

inline juce::ComboBox& box (juce::Component& parent, const juce::String& id) { return control<juce::ComboBox> (parent, id); }
inline juce::Button& button (juce::Component& parent, const juce::String& id) { return control<juce::Button> (parent, id); }
inline juce::Label& label (juce::Component& parent, const juce::String& id) { return control<juce::Label> (parent, id); }

namespace juce
{
// Rectangles and points print as their coordinates in test failures.
template <typename T>
void PrintTo (const Rectangle<T>& r, std::ostream* os) { *os << r.toString(); }
template <typename T>
void PrintTo (const Point<T>& p, std::ostream* os) { *os << p.toString(); }
} // namespace juce
