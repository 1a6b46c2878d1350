#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Editor of the expression curve as a polyline of 2 to 10 nodes. The nodes
// are interpolated into graphMap, the 211-entry table (pad value 0..210 to a
// curve value 0..1) that the engine reads when this curve is active.
class LineGraph final : public juce::Component
{
public:
    struct Node
    {
        float x = 0.0f; // curve index, 0..210
        float y = 0.0f; // curve value, 0..1
    };

    static constexpr int tableSize = 211;
    static constexpr int lastIndex = tableSize - 1;
    static constexpr int minNodes = 2;
    static constexpr int maxNodes = 10;
    static constexpr int nodeSlots = 11;

    LineGraph();
    ~LineGraph() override;

    void reset();
    void invert();
    void flip();
    void recalcGraphMap();

    // The reset nodes for a given count: evenly spread on the diagonal.
    static Node resetNode (int index, int count);

    std::atomic<float> graphMap[tableSize];
    int numNodes = 5;
    Node nodeArray[nodeSlots];
    int graphWidth = 0;
    int nodeRadius = 0;
    bool draggingNode = false;
    bool firstDragEvent = false;
    float xScale = 0.0f;
    float yScale = 0.0f;
    int selectedNode = -1;

private:
    int nodesInUse() const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineGraph)
};
