#pragma once

#include "SettingsRecords.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>

// The expression curve as a polyline of 2 to 10 nodes, interpolated into
// graphMap: the 211-entry table (pad value 0..210 to a curve value 0..1) the
// engine reads while this curve is active.
//
// Editing keeps the nodes valid in curve units, exactly: the first node at
// x 0, the last at x 210, x never decreasing, y within 0..1. A file may hold
// nodes that do not reach both ends; the table then holds the end nodes'
// values beyond them, so it depends on the nodes alone.
//
// Message thread only, except graphMap, which the engine thread reads.
class LineGraphCurve final : public LineGraphSettings, public juce::ChangeBroadcaster
{
public:
    static constexpr int tableSize = 211;
    static constexpr int lastIndex = tableSize - 1;

    LineGraphCurve();

    void reset();
    void invert();
    void flip();
    void recalcGraphMap();

    int nodesInUse() const;

    // Moves a node to the given position, held where the node may go: the
    // ends keep their x, an inner node stays between its neighbours, y
    // stays within 0..1. The table follows when the edit ends (endEdit).
    void moveNode (int index, Node position);

    void removeNode (int index);

    // Inserts a node into slot `slot` (1 .. count - 1), moving the nodes from
    // there up one slot; its position is held between its new neighbours.
    void insertNode (int slot, Node node);

    // Rebuilds the table after a drag and tells the editor.
    void endEdit();

    // Replaces every node, as a loaded file does, and rebuilds the table.
    void setNodes (const LineGraphSettings& nodes);

    std::array<std::atomic<float>, tableSize> graphMap {};

private:
    void changed();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LineGraphCurve)
};
