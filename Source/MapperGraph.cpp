#include "MapperGraph.h"

#include "LineGraph.h"

#include <algorithm>
#include <iostream>

MapperGraph::MapperGraph()
{
    std::fill (std::begin (mapGraph), std::end (mapGraph), 0.0f);
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[i] = resetValue (i);
    updateCurveTable();
    LineGraph::addCurveButtons (*this, *this, invertButton, flipButton, resetButton);
    std::cout << "MapperGraph constructed\n";
}

MapperGraph::~MapperGraph() = default;

void MapperGraph::buttonClicked (juce::Button* button)
{
    if (button == &invertButton)
        invert();
    else if (button == &flipButton)
        flip();
    else if (button == &resetButton)
        reset();
}

void MapperGraph::resized()
{
    graphWidth = static_cast<int> (getWidth() * 0.8);
    xScale = static_cast<float> (graphWidth / 210.0);
    yScale = static_cast<float> (getHeight() * 0.0078125);

    invertButton.setBounds (LineGraph::sidePanelRow (getWidth(), getHeight(), graphWidth, 0));
    flipButton.setBounds (LineGraph::sidePanelRow (getWidth(), getHeight(), graphWidth, 1));
    resetButton.setBounds (LineGraph::sidePanelRow (getWidth(), getHeight(), graphWidth, 2));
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
    for (int i = 0; i < drawnEntries; ++i)
    {
        const float scaled = mapGraph[i] * yScale;
        g.fillRect (static_cast<int> (xScale * static_cast<float> (i)),
                    static_cast<int> (static_cast<float> (height) - scaled), 2, static_cast<int> (scaled));
    }
}

void MapperGraph::mouseEnter (const juce::MouseEvent&) {}

void MapperGraph::mouseExit (const juce::MouseEvent&) {}

void MapperGraph::mouseDown (const juce::MouseEvent&)
{
    newStroke = true;
}

void MapperGraph::mouseDrag (const juce::MouseEvent& event)
{
    // The side panel (and a graph not laid out yet) is no place to draw.
    if (graphWidth <= 0 || getHeight() <= 0 || event.x >= graphWidth)
        return;

    const int index = indexAt (event.x);
    const int value = valueAt (event.y);
    if (newStroke)
    {
        newStroke = false;
        lastIndex = index;
    }

    if (index == lastIndex)
        mapGraph[index] = static_cast<float> (value);
    else
        drawLineTo (index, value);

    lastIndex = index;
    updateCurveTable();
    repaint();
}

int MapperGraph::indexAt (int x) const
{
    const float nx = static_cast<float> (juce::jmax (x, 0)) / static_cast<float> (graphWidth);
    return juce::jmin (drawnEntries - 1, static_cast<int> (nx * 210.0f));
}

// 0 at the bottom edge (and the lowest half unit above it) to 127 at the top.
int MapperGraph::valueAt (int y) const
{
    const int height = getHeight();
    const float ny = 1.0f - static_cast<float> (juce::jlimit (0, height, y)) / static_cast<float> (height);
    return static_cast<int> (static_cast<double> (ny * 128.0f) - 0.5);
}

// From the value stored at lastIndex to the new point. The running sum is
// truncated at every entry, so an entry may come out one below the exact line.
void MapperGraph::drawLineTo (int index, int value)
{
    const float start = mapGraph[lastIndex];
    const int direction = index > lastIndex ? 1 : -1;
    const int steps = std::abs (index - lastIndex);
    const float step = (static_cast<float> (value) - start) / static_cast<float> (steps);

    float sum = start;
    for (int k = 1; k <= steps; ++k)
    {
        sum += step;
        mapGraph[lastIndex + k * direction] = static_cast<float> (static_cast<int> (sum));
    }
}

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
