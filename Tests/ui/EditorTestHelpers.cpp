/*
 * Lets tests work on JUCE components without a person at the mouse: it calls mouse handlers
 * directly with built events, renders a component to an image and reads colours from it. It also
 * walks a component tree and lists the texts that are cut off or set too small. Both walks skip
 * what is hidden, measure text with the fonts the look-and-feel supplies, and return readable
 * lines, so an empty list means nothing was found.
 */
#include "EditorTestHelpers.h"

#include "LayoutEditor.h"
#include "PanelLook.h"
#include "StateArea.h"

// position is relative to component. It also serves as the mouse-down position, and both times are
// now, so an event reports no distance from the start of a drag; a drag shows only in the
// positions of successive events.
juce::MouseEvent mouseEvent (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers,
                             int numberOfClicks)
{
    const auto now = juce::Time::getCurrentTime();
    return { juce::Desktop::getInstance().getMainMouseSource(),
             position,
             modifiers,
             juce::MouseInputSource::defaultPressure,
             juce::MouseInputSource::defaultOrientation,
             juce::MouseInputSource::defaultRotation,
             juce::MouseInputSource::defaultTiltX,
             juce::MouseInputSource::defaultTiltY,
             &component,
             &component,
             now,
             position,
             now,
             numberOfClicks,
             false };
}

// Delivers queued work such as asynchronous notifications, which would otherwise wait for a
// message loop that a test does not run. Call it on the message thread; runDispatchLoopUntil
// exists only where JUCE's modal loops are permitted.
void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// The handlers run inside this call, so the result can be checked at once and an exception from a
// handler reaches the caller. Shift, ctrl and alt stay set in the mouse-up; only the buttons are
// released.
void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    component.mouseDown (mouseEvent (component, position, modifiers));
    component.mouseUp (mouseEvent (component, position, modifiers.withoutMouseButtons()));
}

// path needs at least one point, since its first and last are read unchecked. The first point gets
// a mouse-down and then a drag event as well.
void drag (juce::Component& component, std::initializer_list<juce::Point<float>> path)
{
    component.mouseDown (mouseEvent (component, *path.begin()));
    for (const auto& position : path)
        component.mouseDrag (mouseEvent (component, position));
    component.mouseUp (mouseEvent (component, *(path.end() - 1), {}));
}

void clickButton (juce::Button& button)
{
    // Button hides its mouse handlers; the framework calls them as a Component's.
    juce::Component& component = button;
    // Local bounds start at (0, 0), so this centre is in the button's own coordinates, as
    // mouseEvent expects; getBounds would add its place in the parent.
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseEvent (button, centre));
    component.mouseUp (mouseEvent (button, centre, {}));
}

// Scale 1 keeps image pixels equal to component coordinates, which padFill relies on.
juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Colour padFill (const juce::Image& image, juce::Point<float> centre)
{
    // Samples 14 pixels above the centre to keep clear of what is drawn in the middle of the pad.
    // A centre at (330, 22) reads pixel (330, 8).
    return image.getPixelAt (static_cast<int> (centre.x), static_cast<int> (centre.y) - 14);
}

namespace
{
// JUCE's fitted-text layout, as Graphics::drawFittedText uses it: the text
// shows whole when every character comes out, with no "..." in their place.
bool showsWhole (const juce::String& text, const juce::Font& font, juce::Rectangle<int> area, int lines, float scale)
{
    // No glyph fits an empty area, so only a blank text counts as whole there.
    if (area.isEmpty())
        return text.trim().isEmpty();
    juce::GlyphArrangement glyphs;
    glyphs.addFittedText (font, text, static_cast<float> (area.getX()), static_cast<float> (area.getY()),
                          static_cast<float> (area.getWidth()), static_cast<float> (area.getHeight()),
                          juce::Justification::centred, lines, scale);
    juce::String shown;
    for (int i = 0; i < glyphs.getNumGlyphs(); ++i)
        shown += juce::String::charToString (glyphs.getGlyph (i).getCharacter());
    // Spaces are left out on both sides because breaking a text into lines can drop them. An
    // ellipsis in place of lost characters makes the strings differ.
    return shown.removeCharacters (" ") == text.removeCharacters (" ");
}

// Leaves out root's own flag, so a component that was never put on screen can still be examined.
bool visibleUpTo (const juce::Component& component, const juce::Component& root)
{
    for (auto* c = &component; c != nullptr && c != &root; c = c->getParentComponent())
        if (! c->isVisible())
            return false;
    return true;
}

// Climbs to the nearest component ID, so a part without one, such as the label inside a combo box,
// is reported under its parent's.
juce::String nameOf (const juce::Component& component)
{
    for (auto* c = &component; c != nullptr; c = c->getParentComponent())
        if (c->getComponentID().isNotEmpty())
            return c->getComponentID();
    return "?";
}

// Adds to cut each text below component that does not fit, going down the tree. A hidden component
// ends its branch.
void collect (juce::Component& root, juce::Component& component, juce::StringArray& cut)
{
    if (! visibleUpTo (component, root))
        return;

    if (auto* label = dynamic_cast<juce::Label*> (&component))
    {
        const auto font = label->getLookAndFeel().getLabelFont (*label);
        // The line count below is the number of whole font heights in this area, at least 1: a
        // height of 40 with a 15-high font gives 2.
        const auto area = label->getBorderSize().subtractedFrom (label->getLocalBounds());
        // As LookAndFeel_V2::drawLabel lays a label's text out.
        const int lines = juce::jmax (1, static_cast<int> (static_cast<float> (area.getHeight()) / font.getHeight()));
        // A minimum scale of 0 means the label sets none, and 0.7 is used: text may be squeezed to
        // 70% of its width before it counts as cut.
        const float scale = label->getMinimumHorizontalScale() > 0.0f ? label->getMinimumHorizontalScale() : 0.7f;
        juce::StringArray texts { label->getText() };
        // A combo box shows its choice in this label, so each item must fit, not only the current
        // one. A chosen item that is cut is listed twice, once as the label's text and once as an
        // item.
        if (auto* box = dynamic_cast<juce::ComboBox*> (label->getParentComponent()))
            for (int i = 0; i < box->getNumItems(); ++i)
                texts.add (box->getItemText (i));
        for (const auto& text : texts)
            if (! showsWhole (text, font, area, lines, scale))
                cut.add (nameOf (*label) + ": " + text + " (font " + juce::String (font.getHeight(), 1) + " in "
                         + area.toString() + ")");
    }
    else if (auto* button = dynamic_cast<juce::TextButton*> (&component))
    {
        const auto font = button->getLookAndFeel().getTextButtonFont (*button, button->getHeight());
        const auto area = PanelLook::textAreaOf (*button);
        if (! showsWhole (button->getButtonText(), font, area, PanelLook::linesFor (static_cast<float> (area.getHeight()), font), 0.75f))
            cut.add (nameOf (*button) + ": " + button->getButtonText());
    }

    for (auto* child : component.getChildren())
        collect (root, *child, cut);
}

// The same walk as collect, with font heights compared instead of fit.
void collectSmall (juce::Component& root, juce::Component& component, juce::StringArray& small, float minimumHeight)
{
    if (! visibleUpTo (component, root))
        return;

    // A font exactly at the minimum passes, and blank text is not reported.
    const auto check = [&] (const juce::String& text, float height) {
        if (text.trim().isNotEmpty() && height < minimumHeight)
            small.add (nameOf (component) + ": " + text + " (font " + juce::String (height, 1) + ")");
    };
    // Labels and buttons get their font from the look-and-feel. The lights and the pad editor are
    // asked separately, and the editor's label font follows its pad size, so its result depends on
    // the size it has now.
    if (auto* label = dynamic_cast<juce::Label*> (&component))
        check (label->getText(), label->getLookAndFeel().getLabelFont (*label).getHeight());
    else if (auto* button = dynamic_cast<juce::TextButton*> (&component))
        check (button->getButtonText(), button->getLookAndFeel().getTextButtonFont (*button, button->getHeight()).getHeight());
    else if (auto* light = dynamic_cast<ActivityLight*> (&component))
        check (light->caption(), light->captionFont().getHeight());
    else if (auto* editor = dynamic_cast<LayoutEditor*> (&component))
        check ("pad labels", PadHoneycomb::labelFontFor (editor->padSize).getHeight());

    for (auto* child : component.getChildren())
        collectSmall (root, *child, small, minimumHeight);
}
} // namespace

// The tree must be laid out first, since the text areas come from the components' current sizes.
juce::StringArray textsNotShownWhole (juce::Component& root)
{
    juce::StringArray cut;
    collect (root, root, cut);
    return cut;
}

juce::StringArray textsSmallerThan (juce::Component& root, float minimumHeight)
{
    juce::StringArray small;
    collectSmall (root, root, small, minimumHeight);
    return small;
}
