/*
 * Turns the latest pad values into markers drawn over a curve. showTouches gives the follower its
 * source, update copies any news into values, and paint draws from that copy, so a repaint between
 * two ticks shows the same touches.
 */
#include "TouchMarkers.h"

#include "PadHoneycomb.h"

const juce::Colour TouchMarkers::colour = PadHoneycomb::pressureColour;

TouchMarkers::TouchMarkers (juce::Component& editorToRepaint) : editor (editorToRepaint) {}

void TouchMarkers::showTouches (const PadTouches& touches)
{
    follower.follow (touches);
}

void TouchMarkers::update()
{
    const auto* changed = follower.changed();
    if (changed == nullptr)
        return;

    // Clamping to 0..fullPressure matters beyond this loop: positions uses the stored value
    // directly as an index into the curve table.
    for (int pad = 0; pad < PadTouches::numPads; ++pad)
        values[static_cast<size_t> (pad)] = juce::jlimit (0, PadTouches::fullPressure, changed->valueOf (pad));
    editor.repaint();
}

std::vector<juce::Point<float>> TouchMarkers::positions (const std::atomic<float>* table, float xScale, int height) const
{
    std::vector<juce::Point<float>> result;
    for (const int value : values)
    {
        if (value <= 0)
            continue;
        const float mapped = juce::jlimit (0.0f, 1.0f, table[value].load());
        // Screen y grows downwards, hence the 1 - mapped: in a graph 200 high, a mapped value of
        // 0.75 lands at y = 50.
        result.push_back ({ static_cast<float> (value) * xScale, static_cast<float> (height) * (1.0f - mapped) });
    }
    return result;
}

void TouchMarkers::paint (juce::Graphics& g, const std::atomic<float>* table, float xScale, int height) const
{
    const float radius = juce::jmax (3.0f, static_cast<float> (height) / 40.0f);
    for (const auto& centre : positions (table, xScale, height))
    {
        g.setColour (colour);
        g.fillEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre));
        g.setColour (juce::Colours::white);
        g.drawEllipse (juce::Rectangle<float> (2.0f * radius, 2.0f * radius).withCentre (centre), 1.0f);
    }
}
