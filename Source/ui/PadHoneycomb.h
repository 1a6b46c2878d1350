#pragma once

#include "LayoutLeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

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

    // An editor's colours for yellow and red LEDs and for the note text.
    struct Look
    {
        juce::Colour yellow;
        juce::Colour red;
        juce::Colour text;
    };

    // How the pads are being played: each pad's pressure, 0 (untouched) to 1,
    // and the device LED mode, so that the screen shows what the Manta shows:
    // only the colours the mode sends, and touched pads yellow where the
    // Manta itself lights them.
    struct Touches
    {
        std::array<float, LayoutLeds::numPads> pressure {};
        DeviceLedMode deviceLedMode = DeviceLedMode::redAndYellow;
    };

    // The colour the Manta shows for a pad.
    static LedColour colourShown (LedColour ledShown, int note, bool pressed, DeviceLedMode mode);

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
    // The font of the pads' note names: the widest (notes of the tenth
    // octave) fit a pad whole.
    static juce::Font labelFontFor (int padSize);
    static int gridWidthFor (int padSize);

    // Paints the background and every pad, and records where each pad was
    // drawn: its centre and the hexagon that clicks are tested against.
    // A pressed pad gets a ring inside its rim that thickens with pressure.
    static void paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Geometry& geometry,
                       const LayoutLedArrays& arrays, const Look& look, const Touches& touches, Centres& centres,
                       Paths& paths, const std::function<juce::String (int note)>& labelOf);

    static juce::Colour colourOf (LedColour colour, const Look& look);

    // The text colour that reads best on a fill: the look's light text or black.
    static juce::Colour textColourOn (juce::Colour fill, const Look& look);

    // The colour of the ring that shows a pressed pad.
    static const juce::Colour pressureColour;

    // The first pad whose hexagon holds the position, or -1.
    static int padAt (const Paths& paths, juce::Point<float> position);
};
