#pragma once

#include "SettingsRecords.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// The expression curve drawn freehand. mapGraph keeps the values on its own
// 0..128 scale (as saved in settings files); curveTable is the same curve on
// the 0..1 scale that the engine reads while this curve is active. Every
// change of mapGraph ends with updateCurveTable.
//
// A stroke writes the table under the pointer; within one stroke each point
// is joined to the previous one by a straight line, so a quick movement still
// leaves a continuous curve.
//
// Message thread only, except curveTable, which the engine thread reads.
class MapperCurve final : public MapperSettings, public juce::ChangeBroadcaster
{
public:
    MapperCurve();

    void reset();
    void invert();
    void flip();
    void updateCurveTable();

    // A new stroke starts at the next point drawn.
    void beginStroke();
    // Draws the point (index 0..209, value 0..127) of the current stroke.
    void drawPoint (int index, int value);

    // Replaces the whole curve, as a loaded file does.
    void setValues (const MapperSettings& values);

    std::array<std::atomic<float>, tableSize> curveTable {};

private:
    void drawLineTo (int index, int value);
    void changed();

    bool newStroke = true;
    int lastIndex = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapperCurve)
};
