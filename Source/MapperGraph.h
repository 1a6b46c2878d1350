#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Editor of the expression curve drawn freehand. mapGraph keeps the values on
// its own 0..128 scale (as saved in settings files); curveTable is the same
// curve on the 0..1 scale that the engine reads when this curve is active.
// Dragging across the graph writes the table under the pointer; within one
// stroke (from a press on) each drag event is joined to the previous one by a
// straight line, so a quick movement still leaves a continuous curve.
class MapperGraph final : public juce::Component, public juce::Button::Listener
{
public:
    static constexpr int tableSize = 211;
    static constexpr int drawnEntries = 210;

    MapperGraph();
    ~MapperGraph() override;

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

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
    juce::TextButton invertButton { "Invert" };
    juce::TextButton flipButton { "Flip" };
    juce::TextButton resetButton { "Reset" };
    int graphWidth = 0;
    bool newStroke = true;
    float xScale = 0.0f;
    float yScale = 0.0f;
    int lastIndex = -1;

private:
    int indexAt (int x) const;
    int valueAt (int y) const;
    void drawLineTo (int index, int value);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MapperGraph)
};
