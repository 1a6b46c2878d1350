#include "LineGraph.h"

#include <cmath>
#include <iostream>

LineGraph::LineGraph()
{
    for (auto& entry : graphMap)
        entry.store (0.0f);
    reset();
    std::cout << "LineGraph constructed\n";
}

LineGraph::~LineGraph() = default;

int LineGraph::nodesInUse() const
{
    return juce::jlimit (0, nodeSlots, numNodes);
}

LineGraph::Node LineGraph::resetNode (int index, int count)
{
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
        if (x1 <= x0)
            continue;

        const float step = (to.y - from.y) / static_cast<float> (x1 - x0);
        float value = from.y;
        for (int m = 1; m <= x1 - x0; ++m)
        {
            value += step;
            graphMap[x0 + m].store (value);
        }
    }
}
