#include "LineGraph.h"

#include "Controls.h"

#include <cmath>
#include <iostream>
#include <utility>

namespace
{
// Cuts a pixel position towards zero. Slots past the last node may hold any
// finite value from a settings file, far beyond what an int can hold.
int truncated (float value)
{
    if (! std::isfinite (value))
        return 0;
    return static_cast<int> (juce::jlimit (-1.0e7f, 1.0e7f, value));
}
} // namespace

LineGraph::LineGraph (LineGraphCurve& curveToEdit) : curve (curveToEdit)
{
    positionLabel.setComponentID ("positionLabel");
    positionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (positionLabel);
    curve.addChangeListener (this);
    std::cout << "LineGraph constructed\n";
}

LineGraph::~LineGraph()
{
    curve.removeChangeListener (this);
}

void LineGraph::changeListenerCallback (juce::ChangeBroadcaster*)
{
    repaint();
}

void LineGraph::resized()
{
    graphWidth = static_cast<int> (getWidth() * 0.8);
    xScale = static_cast<float> (graphWidth / 210.0);
    yScale = static_cast<float> (getHeight());

    buttons.layOut (getWidth(), getHeight(), graphWidth);
    positionLabel.setBounds (CurveEditorButtons::sidePanelRow (getWidth(), getHeight(), graphWidth, 3));
    positionLabel.setText ("pos", juce::dontSendNotification);
    // Sized for the longest position it shows while a node is dragged.
    controls::fitText (positionLabel, 0.6f, "In 210, Out 0.999");
}

void LineGraph::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const juce::Rectangle<int> sidePanel (graphWidth, 0, width - graphWidth, height);
    nodeRadius = graphWidth / 100 + 2;

    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::lightgrey);
    g.fillRect (sidePanel);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);
    g.drawRect (sidePanel, 1);

    // The table as bars; it follows a dragged node only when it is released.
    g.setColour (juce::Colour (225, 235, 255));
    for (int i = 0; i < LineGraphCurve::lastIndex; ++i)
    {
        const float scaled = curve.graphMap[static_cast<size_t> (i)].load() * yScale;
        g.fillRect (truncated (xScale * static_cast<float> (i)), truncated (static_cast<float> (height) - scaled), 2,
                    truncated (scaled));
    }
    g.drawLine (0.0f, static_cast<float> (height / 2), static_cast<float> (graphWidth), static_cast<float> (height / 2));
    g.drawLine (static_cast<float> (graphWidth / 2), 0.0f, static_cast<float> (graphWidth / 2), static_cast<float> (height));

    g.setColour (juce::Colours::green);
    const float radius = static_cast<float> (nodeRadius);
    for (int k = 0; k < curve.nodesInUse(); ++k)
    {
        const auto centre = centreOf (curve.nodeArray[static_cast<size_t> (k)]);
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius - 1.0f, 2.0f * radius - 1.0f);
        if (k >= 1)
            g.drawLine (juce::Line<float> (centreOf (curve.nodeArray[static_cast<size_t> (k - 1)]), centre), 2.0f);
    }

    touchMarkers.paint (g, curve.graphMap.data(), xScale, height);
}

juce::Point<float> LineGraph::centreOf (const Node& node) const
{
    return { node.x * xScale, static_cast<float> (getHeight()) - node.y * yScale };
}

int LineGraph::pixelX (const Node& node) const
{
    return truncated (node.x * xScale);
}

LineGraph::Node LineGraph::nodeAtPixel (int x, int y) const
{
    return { static_cast<float> (x) / xScale, getRealY (y) };
}

int LineGraph::clickInNode (int x, int y)
{
    const auto pixel = juce::Point<int> (x, y).toFloat();
    const float radius = static_cast<float> (nodeRadius);
    for (int k = 0; k < curve.nodesInUse(); ++k)
    {
        // A square around the dot, open on all four sides.
        const auto centre = centreOf (curve.nodeArray[static_cast<size_t> (k)]);
        if (std::abs (pixel.x - centre.x) < radius && std::abs (pixel.y - centre.y) < radius)
        {
            selectedNode = k;
            return k;
        }
    }
    return -1;
}

int LineGraph::getRealX (int x) const
{
    return xScale > 0.0f ? truncated (static_cast<float> (x) / xScale) : 0;
}

float LineGraph::getRealY (int y) const
{
    return static_cast<float> (getHeight() - y) / yScale;
}

void LineGraph::mouseDown (const juce::MouseEvent& event)
{
    draggingNode = false;
    firstDragEvent = true;
    nodeMovedInDrag = false;
    if (clickInNode (event.x, event.y) >= 0)
        draggingNode = true;
}

void LineGraph::mouseDrag (const juce::MouseEvent& event)
{
    positionLabel.setText ("In " + juce::String (getRealX (event.x)) + ", Out "
                               + juce::String (getRealY (event.y)).substring (0, 5),
                           juce::dontSendNotification);

    // The first drag event only shows the position, so a click that trembles does not move the node.
    if (draggingNode && ! firstDragEvent && xScale > 0.0f)
    {
        const auto move = [this, to = nodeAtPixel (event.x, juce::jlimit (0, getHeight(), event.y))] {
            curve.moveNode (selectedNode, to);
        };
        // The whole drag is one step to undo.
        if (std::exchange (nodeMovedInDrag, true))
            edits.continueStep ("Move point", move);
        else
            edits.step ("Move point", move);
    }
    firstDragEvent = false;
}

void LineGraph::mouseUp (const juce::MouseEvent&)
{
    if (draggingNode)
        curve.endEdit();
    draggingNode = false;
}

void LineGraph::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int hit = clickInNode (event.x, event.y);
    if (hit > 0 && hit < curve.nodesInUse() - 1)
        edits.step ("Remove point", [this, hit] { curve.removeNode (hit); });
    else if (event.x < graphWidth && curve.numNodes < LineGraphCurve::maxNodes && xScale > 0.0f)
        edits.step ("Add point", [this, &event, hit] { addNodeAt (event.x, event.y, hit); });
    else
        curve.endEdit();
}

// The new node goes into the gap between the nodes left of the pointer (or
// under it) and those right of it, only when it is clear of both neighbours'
// dots; otherwise the gap takes a copy of its right neighbour.
void LineGraph::addNodeAt (int x, int y, int nodeHit)
{
    std::cout << "doubleclick outside node = " << nodeHit << "\n";

    const int count = curve.nodesInUse();
    int gap = 0;
    while (gap < count && pixelX (curve.nodeArray[static_cast<size_t> (gap)]) <= x)
        ++gap;
    gap = juce::jlimit (1, count - 1, gap);

    const auto& left = curve.nodeArray[static_cast<size_t> (gap - 1)];
    const auto right = curve.nodeArray[static_cast<size_t> (gap)];
    const bool clear = x - nodeRadius > pixelX (left) && x + nodeRadius < pixelX (right);
    curve.insertNode (gap, clear ? nodeAtPixel (x, juce::jlimit (0, getHeight(), y)) : right);
}
