#include "EditorTestHelpers.h"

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

void pump (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

void click (juce::Component& component, juce::Point<float> position, juce::ModifierKeys modifiers)
{
    component.mouseDown (mouseEvent (component, position, modifiers));
    component.mouseUp (mouseEvent (component, position, modifiers.withoutMouseButtons()));
}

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
    const auto centre = button.getLocalBounds().getCentre().toFloat();
    component.mouseDown (mouseEvent (button, centre));
    component.mouseUp (mouseEvent (button, centre, {}));
}

juce::Image render (juce::Component& component)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f);
}

juce::Colour padFill (const juce::Image& image, juce::Point<float> centre)
{
    return image.getPixelAt (static_cast<int> (centre.x), static_cast<int> (centre.y) - 14);
}
