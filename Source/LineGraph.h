#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

// Editor of the expression curve as a polyline of 2 to 10 nodes. The nodes
// are interpolated into graphMap, the 211-entry table (pad value 0..210 to a
// curve value 0..1) that the engine reads when this curve is active.
// Nodes are dragged with the mouse and added or removed by double-clicks; the
// first node stays at x 0 and the last at x 210, and neither is ever removed.
class LineGraph final : public juce::Component, public juce::Button::Listener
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

    void mouseEnter (const juce::MouseEvent& event) override;
    void mouseExit (const juce::MouseEvent& event) override;
    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

    void reset();
    void invert();
    void flip();
    void recalcGraphMap();

    // The side panel right of the graph in both curve editors: the buttons
    // "Invert", "Flip" and "Reset", and the bounds of its rows from the top.
    static void addCurveButtons (juce::Component& editor, juce::Button::Listener& listener,
                                 juce::TextButton& invertButton, juce::TextButton& flipButton,
                                 juce::TextButton& resetButton);
    static juce::Rectangle<int> sidePanelRow (int width, int height, int graphWidth, int row);

    // The first node whose dot holds the pixel, also kept in selectedNode; -1 for none.
    int clickInNode (int x, int y);
    // Pixel to curve index and to curve value.
    int getRealX (int x) const;
    float getRealY (int y) const;

    // The reset nodes for a given count: evenly spread on the diagonal.
    static Node resetNode (int index, int count);

    std::atomic<float> graphMap[tableSize];
    int numNodes = 5;
    Node nodeArray[nodeSlots];
    juce::TextButton invertButton { "Invert" };
    juce::TextButton flipButton { "Flip" };
    juce::TextButton resetButton { "Reset" };
    juce::Label positionLabel;
    int graphWidth = 0;
    int nodeRadius = 0;
    bool draggingNode = false;
    bool firstDragEvent = false;
    float xScale = 0.0f;
    float yScale = 0.0f;
    int selectedNode = -1;

private:
    int nodesInUse() const;
    juce::Point<float> centreOf (const Node& node) const;
    int pixelX (const Node& node) const;
    Node nodeAtPixel (int x, int y) const;
    void moveSelectedNode (int x, int y);
    void removeNode (int index);
    void addNode (int x, int y, int nodeHit);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineGraph)
};
