#include "MapperGraph.h"

#include <algorithm>
#include <iostream>

MapperGraph::MapperGraph()
{
    std::fill (std::begin (mapGraph), std::end (mapGraph), 0.0f);
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[i] = resetValue (i);
    updateCurveTable();
    std::cout << "MapperGraph constructed\n";
}

MapperGraph::~MapperGraph() = default;

float MapperGraph::resetValue (int index)
{
    return static_cast<float> ((128 * index) / 210);
}

void MapperGraph::reset()
{
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[i] = resetValue (i);
    updateCurveTable();
    repaint();
}

void MapperGraph::invert()
{
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[i] = 128.0f - mapGraph[i];
    updateCurveTable();
    repaint();
}

void MapperGraph::flip()
{
    std::reverse (mapGraph, mapGraph + drawnEntries);
    updateCurveTable();
    repaint();
}

void MapperGraph::updateCurveTable()
{
    // Drawn values reach 127, so dividing by 127 lets a curve drawn to the top
    // give full velocity and full expression; inverting can give 128, held at 1.
    for (int i = 0; i < drawnEntries; ++i)
        curveTable[i].store (juce::jlimit (0.0f, 1.0f, mapGraph[i] / 127.0f));

    // Full pressure reads entry 210, which no drawing writes: it follows 209.
    curveTable[drawnEntries].store (curveTable[drawnEntries - 1].load());
}
