/*
 * Lays out, paints and hit-tests the hexagonal pads. An editor derives the pad size from its own
 * size, then the grid width and the control column from that. paint() takes notes and LED states
 * from the shared arrays, and fills the caller's centres and paths as it draws. padAt() searches
 * those same paths, so a click is matched with what was last painted.
 */
#include "PadHoneycomb.h"

#include "Controls.h"
#include "NoteLayout.h"

#include <cmath>
#include <iostream>

// Pads are numbered from the bottom left, eight to a row, while y grows downwards, so higher rows
// are subtracted from the height. With padSize 40, padMargin 5, rowOverlap 4 and height 300, pad 9
// is row 1, column 1: x = 5 + 20 + 40 + 20 = 85 and y = 300 - 5 - 20 - 36 = 239.
juce::Point<float> PadHoneycomb::Geometry::centreOf (int pad) const
{
    const int row = pad / 8;
    const int column = pad % 8;
    const int half = padSize / 2;
    const int x = padMargin + (row % 2 == 1 ? half : 0) + column * padSize + half;
    const int y = height - padMargin - half - row * (padSize - rowOverlap);
    return { static_cast<float> (x), static_cast<float> (y) };
}

// The initialisers build on one another, so the members must stay declared in this order. The row
// height is a whole number of pixels. For width 500, height 270 and gridWidth 340: controlRow 30,
// g 10, h 25, x0 350 and cw 140, which leaves a gap of g at the right edge too.
PadHoneycomb::ControlColumn::ControlColumn (int width, int height, int gridWidth)
    : controlRow (static_cast<float> (height / 9)),
      g (controlRow / 3.0f),
      h (controlRow - g / 2.0f),
      x0 (g + static_cast<float> (gridWidth)),
      cw (static_cast<float> (width - gridWidth) - 2.0f * g)
{
}

juce::Rectangle<int> PadHoneycomb::ControlColumn::cut (float x, float y, float w, float h)
{
    return { static_cast<int> (x), static_cast<int> (y), static_cast<int> (w), static_cast<int> (h) };
}

const juce::Colour PadHoneycomb::pressureColour (0xff1f3fbf);

namespace
{
// Contrast as the WCAG measure it: the ratio of relative luminances.
double luminanceOf (juce::Colour colour)
{
    // Undoes the sRGB gamma, since luminance is a weighted sum of linear light.
    const auto linear = [] (juce::uint8 channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow ((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear (colour.getRed()) + 0.7152 * linear (colour.getGreen()) + 0.0722 * linear (colour.getBlue());
}

double contrastBetween (juce::Colour a, juce::Colour b)
{
    const double la = luminanceOf (a), lb = luminanceOf (b);
    // The lighter colour goes on top, so the order of the arguments doesn't matter. The result
    // runs from 1 for equal colours to 21 for black on white.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}
} // namespace

juce::Colour PadHoneycomb::textColourOn (juce::Colour fill, const Look& look)
{
    return contrastBetween (fill, look.text) >= contrastBetween (fill, juce::Colours::black) ? look.text
                                                                                             : juce::Colours::black;
}

int PadHoneycomb::padSizeFor (int width, int height)
{
    // The smaller limit wins, so that the honeycomb fits both ways. Across, eight pads and the
    // half-pad shift of odd rows share at most 80% of the width, and the rest is for the controls.
    // At 500 by 246, byHeight is 240 / 6 + 2 = 42 and byWidth is 400 / 8.5, cut to 47, so the pads
    // are 42.
    const int byHeight = (height - 6) / 6 + 2;
    const int byWidth = static_cast<int> (static_cast<int> (width * 0.8) / 8.5);
    return juce::jmax (0, juce::jmin (byHeight, byWidth));
}

juce::Font PadHoneycomb::labelFontFor (int padSize)
{
    // Measured on fixed names rather than a pad's own label, so that all pads share one text size.
    return controls::fittingFont ({ "C#10", "Bb10" }, static_cast<float> (padSize) * 0.75f,
                                  static_cast<float> (padSize) * 0.4f);
}

int PadHoneycomb::gridWidthFor (int padSize)
{
    return 8 * padSize + padSize / 2;
}

juce::Colour PadHoneycomb::colourOf (LedColour colour, const Look& look)
{
    switch (colour)
    {
        case LedColour::yellow: return look.yellow;
        case LedColour::red: return look.red;
        case LedColour::off: break;
    }
    // A value from nowhere is drawn as off rather than stopping the painting.
    return juce::Colours::grey;
}

LedColour PadHoneycomb::colourShown (LedColour ledShown, int note, bool pressed, DeviceLedMode mode)
{
    // The device lights a touched pad whatever its note, silent or not.
    if (pressed && LayoutLeds::deviceLightsTouchedPads (mode))
        return LedColour::yellow;
    return LayoutLeds::isPlayable (note) ? LayoutLeds::colourOnDevice (ledShown, mode) : LedColour::off;
}

void PadHoneycomb::paint (juce::Graphics& g, juce::Rectangle<int> bounds, const Geometry& geometry,
                          const LayoutLedArrays& arrays, const Look& look, const Touches& touches, Centres& centres,
                          Paths& paths, const std::function<juce::String (int note)>& labelOf)
{
    g.fillAll (juce::Colours::lightgrey);
    g.setColour (juce::Colours::grey);
    g.drawRect (bounds, 1);

    const int half = geometry.padSize / 2;
    g.setFont (labelFontFor (geometry.padSize));

    for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
    {
        const auto centre = geometry.centreOf (pad);
        centres[pad] = centre;

        // The black hexagon one pixel larger gives each pad its dark rim.
        juce::Path rim;
        // The radius runs to the corners and angle 0 puts a corner at the top, so neighbours in a
        // row meet along upright sides.
        rim.addPolygon (centre, 6, static_cast<float> (half + 1), 0.0f);
        g.setColour (juce::Colours::black);
        g.fillPath (rim);

        // The paths outlast a paint. Without clearing, old hexagons would pile up and padAt()
        // would still find pads where they were before a resize.
        paths[pad].clear();
        paths[pad].addPolygon (centre, 6, static_cast<float> (half), 0.0f);
        const int note = arrays.notes[pad].load();
        const float pressure = touches.pressure[static_cast<size_t> (pad)];
        const bool pressed = pressure > 0.0f;
        const auto shown = colourShown (arrays.ledsShown[pad].load(), note, pressed, touches.deviceLedMode);
        const auto fill = colourOf (shown, look);
        g.setColour (fill);
        g.fillPath (paths[pad]);

        if (pressed)
        {
            // From a thin line at the lightest touch to a third of the pad's radius.
            const float thickness = 1.5f + pressure * static_cast<float> (half) * 0.33f;
            juce::Path ring;
            // A stroke is centred on its path, so the radius shrinks by half the thickness and the
            // ring grows inwards. With half 20 and full pressure the thickness is 8.1 and the
            // radius 15.95.
            ring.addPolygon (centre, 6, static_cast<float> (half) - thickness / 2.0f, 0.0f);
            g.setColour (pressureColour);
            g.strokePath (ring, juce::PathStrokeType (thickness));
        }

        g.setColour (textColourOn (fill, look));
        const juce::Rectangle<int> square (static_cast<int> (centre.x) - half, static_cast<int> (centre.y) - half,
                                           geometry.padSize, geometry.padSize);
        g.drawFittedText (labelOf (note), square, juce::Justification::centred, 1, controls::squash);
    }
}

// Before the first paint the paths are empty and the answer is -1. The 1.0f is the tolerance for
// flattening curves, not a margin around the pad.
int PadHoneycomb::padAt (const Paths& paths, juce::Point<float> position)
{
    for (int pad = 0; pad < LayoutLeds::numPads; ++pad)
    {
        if (paths[pad].contains (position, 1.0f))
        {
            std::cout << "clicked pad " << pad << "\n";
            return pad;
        }
    }
    return -1;
}
