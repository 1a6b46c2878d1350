#include "MapperCurve.h"

#include <algorithm>

MapperCurve::MapperCurve()
{
    updateCurveTable();
}

void MapperCurve::changed()
{
    updateCurveTable();
    sendChangeMessage();
}

void MapperCurve::reset()
{
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[static_cast<size_t> (i)] = resetValue (i);
    changed();
}

void MapperCurve::invert()
{
    for (int i = 0; i < drawnEntries; ++i)
        mapGraph[static_cast<size_t> (i)] = 128.0f - mapGraph[static_cast<size_t> (i)];
    changed();
}

void MapperCurve::flip()
{
    std::reverse (mapGraph.begin(), mapGraph.begin() + drawnEntries);
    changed();
}

void MapperCurve::setValues (const MapperSettings& values)
{
    static_cast<MapperSettings&> (*this) = values;
    changed();
}

void MapperCurve::beginStroke()
{
    newStroke = true;
}

void MapperCurve::drawPoint (int index, int value)
{
    index = juce::jlimit (0, drawnEntries - 1, index);
    value = juce::jlimit (0, 127, value);
    if (newStroke)
    {
        newStroke = false;
        lastIndex = index;
    }

    if (index == lastIndex)
        mapGraph[static_cast<size_t> (index)] = static_cast<float> (value);
    else
        drawLineTo (index, value);

    lastIndex = index;
    changed();
}

// From the value stored at lastIndex to the new point. The running sum is
// truncated at every entry, so an entry may come out one below the exact line.
void MapperCurve::drawLineTo (int index, int value)
{
    const float start = mapGraph[static_cast<size_t> (lastIndex)];
    const int direction = index > lastIndex ? 1 : -1;
    const int steps = std::abs (index - lastIndex);
    const float step = (static_cast<float> (value) - start) / static_cast<float> (steps);

    float sum = start;
    for (int k = 1; k <= steps; ++k)
    {
        sum += step;
        mapGraph[static_cast<size_t> (lastIndex + k * direction)] = static_cast<float> (static_cast<int> (sum));
    }
}

void MapperCurve::updateCurveTable()
{
    // Drawn values reach 127, so dividing by 127 lets a curve drawn to the top
    // give full velocity and full expression; inverting can give 128, held at 1.
    for (int i = 0; i < drawnEntries; ++i)
        curveTable[static_cast<size_t> (i)].store (juce::jlimit (0.0f, 1.0f, mapGraph[static_cast<size_t> (i)] / 127.0f));

    // Full pressure reads entry 210, which no drawing writes: it follows 209.
    curveTable[drawnEntries].store (curveTable[drawnEntries - 1].load());
}
