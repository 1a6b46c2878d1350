#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Editor of the expression curve drawn freehand. mapGraph keeps the values on
// its own 0..128 scale (as saved in settings files); curveTable is the same
// curve on the 0..1 scale that the engine reads when this curve is active.
class MapperGraph final : public juce::Component
{
public:
    static constexpr int tableSize = 211;
    static constexpr int drawnEntries = 210;

    MapperGraph();
    ~MapperGraph() override;

    void reset();
    void invert();
    void flip();

    // Brings curveTable up to date with mapGraph; every change of mapGraph
    // must end with it.
    void updateCurveTable();

    // The straight line from 0 to 127: floor(128 x i / 210).
    static float resetValue (int index);

    float mapGraph[tableSize];
    std::atomic<float> curveTable[tableSize];
    int graphWidth = 0;
    bool newStroke = true;
    float xScale = 0.0f;
    float yScale = 0.0f;
    int lastIndex = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapperGraph)
};
