#pragma once

#include "PadTouches.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The pads being pressed, shown on a curve editor: each pressed pad's value
// rides the curve as a marker, where the curve maps it, so a musician sees
// where the touch lands while shaping the curve. At the screen's frame rate it
// looks whether the device reported anything new and repaints its editor only
// then; the engine thread does no more than store the values.
class TouchMarkers final
{
public:
    explicit TouchMarkers (juce::Component& editorToRepaint);

    void showTouches (const PadTouches& source);
    // Takes the latest pad values and repaints the editor if they changed;
    // the frame ticks call it.
    void update();

    // Where the marker of each pressed pad sits in a graph `height` high
    // whose x is the pad value times xScale and whose y is the table's
    // value there (0 at the bottom, 1 at the top).
    std::vector<juce::Point<float>> positions (const std::atomic<float>* table, float xScale, int height) const;
    void paint (juce::Graphics& g, const std::atomic<float>* table, float xScale, int height) const;

    static const juce::Colour colour;

private:
    juce::Component& editor;
    PadTouchesFollower follower;
    std::array<int, PadTouches::numPads> values {};
    // Last, so that it stops before anything it calls goes.
    juce::VBlankAttachment frameTicks { &editor, [this] { update(); } };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TouchMarkers)
};
