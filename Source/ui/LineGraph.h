#pragma once

#include "CurveEditorButtons.h"
#include "EditHistory.h"
#include "TouchMarkers.h"
#include "LineGraphCurve.h"

#include <juce_gui_basics/juce_gui_basics.h>

// Editor of the line graph curve. Nodes are dragged with the mouse and added
// or removed by double-clicks; the first node moves only up and down and the
// last keeps its place at the right, and neither is ever removed. Positions
// on screen become curve units here; the curve keeps its nodes valid.
class LineGraph final : public juce::Component, private juce::ChangeListener
{
public:
    using Node = LineGraphCurve::Node;

    explicit LineGraph (LineGraphCurve& curveToEdit);
    ~LineGraph() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    // Shows each pressed pad's value on the curve; touchesShown() for tests.
    void showTouches (const PadTouches& source) { touchMarkers.showTouches (source); }
    TouchMarkers& touchesShown() { return touchMarkers; }

    // Where the user's changes go to be undone: a whole drag is one step.
    EditSteps edits;

    // The first node whose dot holds the pixel, also kept in selectedNode; -1 for none.
    int clickInNode (int x, int y);
    // Pixel to curve index and to curve value.
    int getRealX (int x) const;
    float getRealY (int y) const;

    int graphWidth = 0;
    int nodeRadius = 0;
    bool draggingNode = false;
    bool firstDragEvent = false;
    bool nodeMovedInDrag = false;
    float xScale = 0.0f;
    float yScale = 0.0f;
    int selectedNode = -1;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    juce::Point<float> centreOf (const Node& node) const;
    int pixelX (const Node& node) const;
    Node nodeAtPixel (int x, int y) const;
    void addNodeAt (int x, int y, int nodeHit);

    LineGraphCurve& curve;
    CurveEditorButtons buttons { *this, [this] { edits.step ("Invert curve", [this] { curve.invert(); }); },
                                 [this] { edits.step ("Flip curve", [this] { curve.flip(); }); },
                                 [this] { edits.step ("Reset curve", [this] { curve.reset(); }); } };
    juce::Label positionLabel { "positionLabel" };

    // Last, so that its frame ticks stop first.
    TouchMarkers touchMarkers { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineGraph)
};
