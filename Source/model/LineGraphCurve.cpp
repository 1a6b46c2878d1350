/*
 * Keeps an editable curve of nodes and the lookup table computed from it. An edit changes the
 * nodes, recalcGraphMap turns the straight lines between them into table entries, and changed
 * tells the listeners. moveNode leaves the table alone, so a caller that moves a node must finish
 * with endEdit for the table to follow. The nodes are expected in ascending order of x, which is
 * why moving and inserting hold a node between its neighbours.
 */
#include "LineGraphCurve.h"

#include "DebugLines.h"

#include <cmath>
#include <ostream>

LineGraphCurve::LineGraphCurve()
{
    reset();
}

int LineGraphCurve::nodesInUse() const
{
    // The stored count may be anything, so loops take this clamped one and stay inside nodeArray.
    return juce::jlimit (0, nodeSlots, numNodes);
}

void LineGraphCurve::changed()
{
    sendChangeMessage();
}

void LineGraphCurve::reset()
{
    // recalcGraphMap never writes entry 0, so this is where it gets its 0.
    for (auto& entry : graphMap)
        entry.store (0.0f);

    // A settings file or code may have left any count; reset keeps a usable one.
    numNodes = juce::jlimit (minNodes, maxNodes, numNodes);
    for (int i = 0; i < numNodes; ++i)
        nodeArray[static_cast<size_t> (i)] = resetNode (i, numNodes);

    debuglines::out() << "initialised nodeArray \n";
    recalcGraphMap();
    changed();
}

void LineGraphCurve::invert()
{
    for (int i = 0; i < nodesInUse(); ++i)
        nodeArray[static_cast<size_t> (i)].y = 1.0f - nodeArray[static_cast<size_t> (i)].y;
    debuglines::out() << "inverted nodeArray \n";
    recalcGraphMap();
    changed();
}

void LineGraphCurve::flip()
{
    // The copy is needed because the nodes are overwritten while being read. Mirroring x reverses
    // the order, so the nodes are also taken from the last to the first, which keeps x ascending.
    const auto old = nodeArray;
    const int count = nodesInUse();
    for (int j = 0; j < count; ++j)
    {
        const Node& source = old[static_cast<size_t> (count - 1 - j)];
        nodeArray[static_cast<size_t> (j)] = { lastX - source.x, source.y };
    }
    debuglines::out() << "flipped nodeArray \n";
    recalcGraphMap();
    changed();
}

void LineGraphCurve::moveNode (int index, Node position)
{
    const int last = nodesInUse() - 1;
    if (index < 0 || index > last)
        return;

    auto& node = nodeArray[static_cast<size_t> (index)];
    // The end nodes keep their x and move only up and down, so the curve goes on spanning the full
    // width.
    if (index == 0)
        node.x = 0.0f;
    else if (index == last)
        node.x = lastX;
    else
        node.x = juce::jlimit (nodeArray[static_cast<size_t> (index - 1)].x,
                               nodeArray[static_cast<size_t> (index + 1)].x, position.x);
    node.y = juce::jlimit (0.0f, 1.0f, position.y);
    changed();
}

void LineGraphCurve::removeNode (int index)
{
    debuglines::out() << "doubleclick in node = " << index << "\n";
    const int count = nodesInUse();
    // The end nodes cannot be removed; an index outside the nodes is ignored too.
    if (index <= 0 || index >= count - 1)
        return;
    for (int k = index; k + 1 < count; ++k)
        nodeArray[static_cast<size_t> (k)] = nodeArray[static_cast<size_t> (k + 1)];
    numNodes = count - 1;
    recalcGraphMap();
    changed();
}

void LineGraphCurve::insertNode (int slot, Node node)
{
    const int count = nodesInUse();
    if (count >= maxNodes || count < minNodes)
        return;

    // A slot of 0 or past the last node is pulled inward, so the new node never becomes an end.
    // The shift runs from the top down, so no node is overwritten before it is copied.
    slot = juce::jlimit (1, count - 1, slot);
    for (int k = count; k > slot; --k)
        nodeArray[static_cast<size_t> (k)] = nodeArray[static_cast<size_t> (k - 1)];
    numNodes = count + 1;

    const auto& before = nodeArray[static_cast<size_t> (slot - 1)];
    // After the shift this is the node that stood at the slot before, the new node's right-hand
    // neighbour.
    const auto& after = nodeArray[static_cast<size_t> (slot + 1)];
    nodeArray[static_cast<size_t> (slot)] = { juce::jlimit (before.x, after.x, node.x), juce::jlimit (0.0f, 1.0f, node.y) };
    recalcGraphMap();
    changed();
}

void LineGraphCurve::endEdit()
{
    recalcGraphMap();
    changed();
}

void LineGraphCurve::setNodes (const LineGraphSettings& nodes)
{
    // Assigns only the settings part of this object, so its listeners stay registered.
    static_cast<LineGraphSettings&> (*this) = nodes;
    recalcGraphMap();
    changed();
}

void LineGraphCurve::recalcGraphMap()
{
    const int count = nodesInUse();
    // With too few nodes the table keeps its previous contents.
    if (count < minNodes)
        return;

    const auto tableIndex = [] (float x) {
        // Positions outside the table are held at its ends, so no write can leave it.
        return static_cast<int> (juce::jlimit (0.0f, static_cast<float> (lastIndex), x));
    };

    for (int k = 0; k + 1 < count; ++k)
    {
        const Node& from = nodeArray[static_cast<size_t> (k)];
        const Node& to = nodeArray[static_cast<size_t> (k + 1)];
        if (! (std::isfinite (from.x) && std::isfinite (to.x) && std::isfinite (from.y) && std::isfinite (to.y)))
            continue;

        const int x0 = tableIndex (from.x);
        const int x1 = tableIndex (to.x);
        // Nodes that fall on the same entry would give a division by zero. With nodes at x 10, 10
        // and 20, entry 10 keeps the value the line before it reached, and the next line starts
        // from the second node's y.
        if (x1 <= x0)
            continue;

        // From (0, 0) to (4, 1) the step is 0.25, and entries 1 to 4 become 0.25, 0.5, 0.75 and 1.
        // The starting entry is not written here: it belongs to the line before or to the stretch
        // held at the first node's value.
        const float step = (to.y - from.y) / static_cast<float> (x1 - x0);
        float value = from.y;
        for (int m = 1; m <= x1 - x0; ++m)
        {
            value += step;
            graphMap[static_cast<size_t> (x0 + m)].store (value);
        }
    }

    // Beyond the end nodes the curve holds their values. Entry 0, a pad at
    // rest, is never interpolated and stays 0.
    const Node& first = nodeArray[0];
    const Node& last = nodeArray[static_cast<size_t> (count - 1)];
    // A first node at x = 3 fills entries 1 to 3 with its y, its own entry included, since the
    // first line begins writing at entry 4.
    if (std::isfinite (first.x) && std::isfinite (first.y))
        for (int i = 1; i <= tableIndex (first.x); ++i)
            graphMap[static_cast<size_t> (i)].store (first.y);
    if (std::isfinite (last.x) && std::isfinite (last.y))
        for (int i = tableIndex (last.x) + 1; i < tableSize; ++i)
            graphMap[static_cast<size_t> (i)].store (last.y);
}
