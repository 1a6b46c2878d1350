/*
 * Shows a curve as bars and lets the user draw it freehand with the mouse. resized() derives the
 * scales that paint() uses, and a drag goes the other way, from pixels to a table index and a
 * value for the curve. The graph keeps no copy of the curve: it repaints when the curve announces
 * a change.
 */
#include "MapperGraph.h"

#include <iostream>
#include <utility>

MapperGraph::MapperGraph (MapperCurve& curveToEdit) : curve (curveToEdit)
{
    curve.addChangeListener (this);
    std::cout << "MapperGraph constructed\n";
}

MapperGraph::~MapperGraph()
{
    // The curve is only referenced and may outlive this graph, so it must not keep a listener that
    // is gone.
    curve.removeChangeListener (this);
}

void MapperGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void MapperGraph::resized()
{
    // The left four fifths hold the graph. A width of 525 gives 420 pixels and an xScale of 2; a
    // height of 256 gives a yScale of 2, so a value of 64 reaches half way up.
    graphWidth = static_cast<int> (getWidth() * 0.8);
    xScale = static_cast<float> (graphWidth / 210.0);
    yScale = static_cast<float> (getHeight() * 0.0078125);
    buttons.layOut (getWidth(), getHeight(), graphWidth);
}

void MapperGraph::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();

    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::lightgrey);
    g.fillRect (graphWidth, 0, width - graphWidth, height);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);

    g.setColour (juce::Colours::lightgrey);
    g.drawLine (0.0f, static_cast<float> (height / 2), static_cast<float> (graphWidth), static_cast<float> (height / 2));
    g.drawLine (static_cast<float> (graphWidth / 2), 0.0f, static_cast<float> (graphWidth / 2), static_cast<float> (height));

    g.setColour (juce::Colour (200, 200, 200));
    for (int i = 0; i < MapperCurve::drawnEntries; ++i)
    {
        const float scaled = curve.mapGraph[static_cast<size_t> (i)] * yScale;
        g.fillRect (static_cast<int> (xScale * static_cast<float> (i)),
                    static_cast<int> (static_cast<float> (height) - scaled), 2, static_cast<int> (scaled));
    }

    // The markers read curveTable, whereas the bars above come from mapGraph.
    touchMarkers.paint (g, curve.curveTable.data(), xScale, height);
}

void MapperGraph::mouseDown (const juce::MouseEvent&)
{
    // Opens no undo step: a click without a drag draws nothing, and the first drag event starts
    // the step.
    curve.beginStroke();
    drawnInStroke = false;
}

void MapperGraph::mouseDrag (const juce::MouseEvent& event)
{
    // The side panel (and a graph not laid out yet) is no place to draw.
    if (graphWidth <= 0 || getHeight() <= 0 || event.x >= graphWidth)
        return;
    // Index and value are worked out now and captured by value, so the step does not depend on the
    // mouse event.
    const auto draw = [this, index = indexAt (event.x), value = valueAt (event.y)] { curve.drawPoint (index, value); };
    // The whole stroke is one step to undo.
    if (std::exchange (drawnInStroke, true))
        edits.continueStep ("Draw curve", draw);
    else
        edits.step ("Draw curve", draw);
}

int MapperGraph::indexAt (int x) const
{
    // Needs a graphWidth above 0, which mouseDrag() checks. At a width of 420, x = 210 gives index
    // 105; positions left of the graph count as 0, and the minimum below keeps the index inside
    // the drawn entries.
    const float nx = static_cast<float> (juce::jmax (x, 0)) / static_cast<float> (graphWidth);
    return juce::jmin (MapperCurve::drawnEntries - 1, static_cast<int> (nx * 210.0f));
}

// 0 at the bottom edge (and the lowest half unit above it) to 127 at the top.
int MapperGraph::valueAt (int y) const
{
    const int height = getHeight();
    // At a height of 256, y = 0 gives 127.5 and so 127, y = 128 gives 63, and y = 256 gives -0.5,
    // which the cast cuts to 0. Pointer positions above or below the graph are first brought to
    // its edges.
    const float ny = 1.0f - static_cast<float> (juce::jlimit (0, height, y)) / static_cast<float> (height);
    return static_cast<int> (static_cast<double> (ny * 128.0f) - 0.5);
}
