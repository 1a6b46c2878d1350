/*
 * Edits a curve of nodes joined by straight lines and turns it into graphMap, a table of output
 * values. The editor places nodes at x from 0 to 210 and y from 0 to 1, and converts them to
 * pixels with xScale and yScale, which resized sets. Handlers that change nodeArray then call
 * recalcGraphMap, except that a drag waits for the release. Nodes have to stay in rising x order,
 * since recalcGraphMap fills the table segment by segment and passes over one that does not lead
 * to the right.
 */
#include "LineGraph.h"

#include <cmath>
#include <iostream>

namespace
{
// Cuts a pixel position towards zero. Slots past the last node may hold any
// finite value from a settings file, far beyond what an int can hold.
int truncated (float value)
{
    // NaN and infinity have no integer value, and casting a float beyond the int range is
    // undefined, so both are dealt with before the cast.
    if (! std::isfinite (value))
        return 0;
    return static_cast<int> (juce::jlimit (-1.0e7f, 1.0e7f, value));
}
} // namespace

LineGraph::LineGraph()
{
    for (auto& entry : graphMap)
        entry.store (0.0f);

    addCurveButtons (*this, *this, invertButton, flipButton, resetButton);
    positionLabel.setJustificationType (juce::Justification::centred);
    addAndMakeVisible (positionLabel);

    reset();
    std::cout << "LineGraph constructed\n";
}

LineGraph::~LineGraph() = default;

void LineGraph::addCurveButtons (juce::Component& editor, juce::Button::Listener& listener,
                                 juce::TextButton& invertButton, juce::TextButton& flipButton,
                                 juce::TextButton& resetButton)
{
    invertButton.setTooltip ("Invert graph");
    flipButton.setTooltip ("Mirror left to right");
    resetButton.setTooltip ("Reset Graph to X=Y");
    for (auto* button : { &invertButton, &flipButton, &resetButton })
    {
        editor.addAndMakeVisible (button);
        button->addListener (&listener);
    }
}

juce::Rectangle<int> LineGraph::sidePanelRow (int width, int height, int graphWidth, int row)
{
    // For width 1000, height 500 and graphWidth 800, buttons are 160 wide, the margin m is 20 and
    // rows are 50 high, so row 1 starts at x 820, y 2 * 20 + 50 = 90.
    const int buttonWidth = static_cast<int> ((width - graphWidth) * 0.8);
    const int m = (width - graphWidth - buttonWidth) / 2;
    const int rowHeight = height / 10;
    return { graphWidth + m, (row + 1) * m + row * rowHeight, buttonWidth, rowHeight };
}

void LineGraph::buttonClicked (juce::Button* button)
{
    if (button == &invertButton)
        invert();
    else if (button == &flipButton)
        flip();
    else if (button == &resetButton)
        reset();
}

void LineGraph::resized()
{
    graphWidth = static_cast<int> (getWidth() * 0.8);
    xScale = static_cast<float> (graphWidth / 210.0);
    yScale = static_cast<float> (getHeight());

    invertButton.setBounds (sidePanelRow (getWidth(), getHeight(), graphWidth, 0));
    flipButton.setBounds (sidePanelRow (getWidth(), getHeight(), graphWidth, 1));
    resetButton.setBounds (sidePanelRow (getWidth(), getHeight(), graphWidth, 2));
    positionLabel.setBounds (sidePanelRow (getWidth(), getHeight(), graphWidth, 3));
    positionLabel.setText ("pos", juce::dontSendNotification);
}

void LineGraph::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    const juce::Rectangle<int> sidePanel (graphWidth, 0, width - graphWidth, height);
    // clickInNode and addNode use this same radius, so clicks are matched to the dots as last
    // painted; graphWidth 800 gives 10.
    nodeRadius = graphWidth / 100 + 2;

    g.fillAll (juce::Colours::white);
    g.setColour (juce::Colours::lightgrey);
    g.fillRect (sidePanel);
    g.setColour (juce::Colours::grey);
    g.drawRect (getLocalBounds(), 1);
    g.drawRect (sidePanel, 1);

    // The table as bars; it follows a dragged node only when it is released.
    g.setColour (juce::Colour (225, 235, 255));
    for (int i = 0; i < lastIndex; ++i)
    {
        const float scaled = graphMap[i].load() * yScale;
        g.fillRect (truncated (xScale * static_cast<float> (i)), truncated (static_cast<float> (height) - scaled), 2,
                    truncated (scaled));
    }
    g.drawLine (0.0f, static_cast<float> (height / 2), static_cast<float> (graphWidth), static_cast<float> (height / 2));
    g.drawLine (static_cast<float> (graphWidth / 2), 0.0f, static_cast<float> (graphWidth / 2), static_cast<float> (height));

    g.setColour (juce::Colours::green);
    const float radius = static_cast<float> (nodeRadius);
    for (int k = 0; k < nodesInUse(); ++k)
    {
        const auto centre = centreOf (nodeArray[k]);
        g.fillEllipse (centre.x - radius, centre.y - radius, 2.0f * radius - 1.0f, 2.0f * radius - 1.0f);
        if (k >= 1)
            g.drawLine (juce::Line<float> (centreOf (nodeArray[k - 1]), centre), 2.0f);
    }
}

juce::Point<float> LineGraph::centreOf (const Node& node) const
{
    // Output 0 lies at the bottom and 1 at the top, while screen y grows downwards: with height
    // 400, y 0.25 is drawn at 400 - 100 = 300.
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
    for (int k = 0; k < nodesInUse(); ++k)
    {
        // A square around the dot, open on all four sides.
        const auto centre = centreOf (nodeArray[k]);
        if (std::abs (pixel.x - centre.x) < radius && std::abs (pixel.y - centre.y) < radius)
        {
            // Where dots overlap, the lowest index wins. A miss leaves selectedNode as it was, so
            // mouseDown keeps the outcome in draggingNode.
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

void LineGraph::mouseEnter (const juce::MouseEvent&) {}

void LineGraph::mouseExit (const juce::MouseEvent&) {}

void LineGraph::mouseDown (const juce::MouseEvent& event)
{
    draggingNode = false;
    firstDragEvent = true;
    if (clickInNode (event.x, event.y) >= 0)
        draggingNode = true;
}

void LineGraph::mouseDrag (const juce::MouseEvent& event)
{
    // Shows where the pointer is, which differs from the node's place once the node is held at a
    // neighbour or an edge.
    positionLabel.setText ("In " + juce::String (getRealX (event.x)) + ", Out "
                               + juce::String (getRealY (event.y)).substring (0, 5),
                           juce::dontSendNotification);

    // The first drag event only shows the position, so a click that trembles does not move the node.
    if (draggingNode && ! firstDragEvent)
        moveSelectedNode (event.x, event.y);
    firstDragEvent = false;
}

void LineGraph::moveSelectedNode (int x, int y)
{
    const int k = selectedNode;
    const int last = nodesInUse() - 1;
    // selectedNode can outlast the node it stood for, for instance after a removal, so it is
    // checked against the present count.
    if (k < 0 || k > last)
        return;

    // The ends keep their x; an inner node stays between its neighbours.
    int px = graphWidth;
    if (k == 0)
        px = 0;
    else if (k < last)
        px = juce::jmax (pixelX (nodeArray[k - 1]), juce::jmin (x, pixelX (nodeArray[k + 1])));

    // With neighbours at pixels 200 and 400, a pointer at 450 puts the node at 400. Holding y
    // between 0 and the height keeps the stored output within 0..1.
    nodeArray[k] = nodeAtPixel (px, juce::jlimit (0, getHeight(), y));
    repaint();
}

void LineGraph::mouseUp (const juce::MouseEvent&)
{
    if (draggingNode)
    {
        recalcGraphMap();
        repaint();
    }
    draggingNode = false;
}

void LineGraph::mouseDoubleClick (const juce::MouseEvent& event)
{
    const int hit = clickInNode (event.x, event.y);
    // A hit on the first or last node removes nothing and goes on to the add branch, which needs a
    // count below maxNodes.
    if (hit > 0 && hit < nodesInUse() - 1)
        removeNode (hit);
    else if (event.x < graphWidth && numNodes < maxNodes)
        addNode (event.x, event.y, hit);

    recalcGraphMap();
    repaint();
}

void LineGraph::removeNode (int index)
{
    std::cout << "doubleclick in node = " << index << "\n";
    const int count = nodesInUse();
    for (int k = index; k + 1 < count; ++k)
        nodeArray[k] = nodeArray[k + 1];
    numNodes = count - 1;
}

void LineGraph::addNode (int x, int y, int nodeHit)
{
    std::cout << "doubleclick outside node = " << nodeHit << "\n";

    // The loop writes slots j and j + 1, so it has to read from a copy. With nodes at pixels 0,
    // 400 and 800, radius 10 and a click at 200, slot 0 stays, slot 1 gets the new node, and old
    // nodes 1 and 2 move to slots 2 and 3.
    Node old[nodeSlots];
    std::copy (std::begin (nodeArray), std::end (nodeArray), old);
    const int oldCount = juce::jmax (0, numNodes);
    numNodes = oldCount + 1;

    // Each old node stays or moves up one slot by which side of the pointer it
    // lies; the new node goes into the gap only when it is clear of both
    // neighbours' dots. Otherwise the gap keeps the copy it held.
    for (int j = 0; j < oldCount; ++j)
    {
        const int px = pixelX (old[j]);
        const int pxNext = pixelX (old[j + 1]);
        // If the click is too close to a dot, the copy left in the gap repeats a neighbour's x,
        // and recalcGraphMap passes over that segment of no width.
        if (x - nodeRadius > px && x + nodeRadius < pxNext)
            nodeArray[j + 1] = nodeAtPixel (x, y);
        if (x < px)
            nodeArray[j + 1] = old[j];
        if (x > px)
            nodeArray[j] = old[j];
    }
}

int LineGraph::nodesInUse() const
{
    // numNodes can hold any count from a settings file, so loops over nodeArray use this limited
    // one.
    return juce::jlimit (0, nodeSlots, numNodes);
}

LineGraph::Node LineGraph::resetNode (int index, int count)
{
    // count has to be at least 2, since count - 1 is the divisor. With count 4, node 1 lands at x
    // 70, y 0.333.
    const float segments = static_cast<float> (count - 1);
    return { 210.0f / segments * static_cast<float> (index), 1.0f / segments * static_cast<float> (index) };
}

void LineGraph::reset()
{
    for (int i = 0; i < lastIndex; ++i)
        graphMap[i].store (0.0f);

    // A settings file or code may have left any count; reset keeps a usable one.
    numNodes = juce::jlimit (minNodes, maxNodes, numNodes);
    for (int i = 0; i < numNodes; ++i)
        nodeArray[i] = resetNode (i, numNodes);

    std::cout << "initialised nodeArray \n";
    recalcGraphMap();
    repaint();
}

void LineGraph::invert()
{
    // y 0.25 becomes 0.75 while x stays, so the node order is kept and a second call brings the
    // curve back.
    for (int i = 0; i < nodesInUse(); ++i)
        nodeArray[i].y = 1.0f - nodeArray[i].y;
    std::cout << "inverted nodeArray \n";
    recalcGraphMap();
    repaint();
}

void LineGraph::flip()
{
    Node old[nodeSlots];
    std::copy (std::begin (nodeArray), std::end (nodeArray), old);

    const int count = nodesInUse();
    for (int j = 0; j < count; ++j)
    {
        // Reversing the index along with x keeps x rising: nodes at 0, 70 and 210 become 0, 140
        // and 210.
        const Node& source = old[count - 1 - j];
        nodeArray[j] = { 210.0f - source.x, source.y };
    }
    std::cout << "flipped nodeArray \n";
    recalcGraphMap();
    repaint();
}

void LineGraph::recalcGraphMap()
{
    const int count = nodesInUse();
    if (count < minNodes)
        return;

    for (int k = 0; k + 1 < count; ++k)
    {
        const Node& from = nodeArray[k];
        const Node& to = nodeArray[k + 1];
        if (! (std::isfinite (from.x) && std::isfinite (to.x) && std::isfinite (from.y) && std::isfinite (to.y)))
            continue;

        // Positions outside the table are held at its ends, so no write can leave it.
        const int x0 = static_cast<int> (juce::jlimit (0.0f, static_cast<float> (lastIndex), from.x));
        const int x1 = static_cast<int> (juce::jlimit (0.0f, static_cast<float> (lastIndex), to.x));
        // Also keeps a zero width out of the division below. Two nodes at x 70 with y 0.2 and 0.8
        // make a jump: the segment before them ends with 0.2 at entry 70, and the one after counts
        // on from 0.8 at entry 71.
        if (x1 <= x0)
            continue;

        const float step = (to.y - from.y) / static_cast<float> (x1 - x0);
        float value = from.y;
        // Entry x0 is left alone, so at a node shared by two segments the value comes from the one
        // that ends there. From (0, 0) to (70, 0.35) the step is 0.005: entry 1 gets 0.005 and
        // entry 70 about 0.35.
        for (int m = 1; m <= x1 - x0; ++m)
        {
            value += step;
            graphMap[x0 + m].store (value);
        }
    }
}
