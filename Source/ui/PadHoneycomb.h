#pragma once

#include "LayoutLeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

// How the layout editors draw the 48 pads: a honeycomb of hexagons (row 0 at
// the bottom, odd rows shifted half a pad to the right) beside a column of
// controls.
class PadHoneycomb final
{
public:
    using Centres = juce::Point<float>[LayoutLeds::numPads];
    using Paths = juce::Path[LayoutLeds::numPads];

    struct Geometry
    {
        int padMargin;
        int rowOverlap;
        int padSize;
        int height;

        juce::Point<float> centreOf (int pad) const;
    };

    // An editor's colours for LED colour codes 1 and 2 and for the note text.
    struct Look
    {
        juce::Colour yellow;
        juce::Colour red;
        juce::Colour text;
    };

    // The column right of the honeycomb: rows of controlRow pixels, a gap g
    // above the first, controls h high, starting at x0 and cw wide.
    struct ControlColumn
    {
        ControlColumn (int width, int height, int gridWidth);

        // Bounds with every value cut towards zero.
        static juce::Rectangle<int> cut (float x, float y, float w, float h);

        float controlRow;
        float g;
        float h;
        float x0;
        float cw;
    };

    static int padSizeFor (int width, int height);
    static int gridWidthFor (int padSize);

    // Paints the background and every pad, and records where each pad was
    // drawn: its centre and the hexagon that clicks are tested against.
    static void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Geometry& geometry,
                       const LayoutLedArrays& arrays, const Look& look, Centres& centres, Paths& paths);

    static juce::Colour colourOf (int colourCode, const Look& look);

    // The first pad whose hexagon holds the position, or -1.
    static int padAt (const Paths& paths, juce::Point<float> position);
};
