#pragma once

#include "AsyncRepainter.h"
#include "LayoutLeds.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class MantaData;

// What the two layout editors show and do on screen alike: the 48 pads as a
// honeycomb of hexagons (row 0 at the bottom, odd rows shifted half a pad to
// the right), the column of controls beside it, the two LED boxes, the LED
// click, and the way their callbacks report errors.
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
    // Name and octave, or "-" for a pad that plays no MIDI note.
    static juce::String labelOf (int note);

    // The first pad whose hexagon holds the position, or -1.
    static int padAt (const Paths& paths, juce::Point<float> position);

    // A click that sets LEDs: cycles the colour of the pad under the position
    // in the current setting mode and asks the engine to send what changed.
    // Returns the pad clicked, or -1.
    static int clickLeds (MantaData& data, const LayoutLedArrays& arrays, const Paths& paths,
                          juce::Point<float> position);

    // A layout's refresh: rebuilds what its pads show, asks the engine to send
    // every pad again and repaints the editor, from either thread.
    static void refresh (MantaData& data, const LayoutLedArrays& arrays, AsyncRepainter& repainter);

    // Turns off every LED of the current setting mode's array (no refresh).
    static void clearLeds (MantaData& data, const LayoutLedArrays& arrays);

    // A setting mode chosen in an editor's box; the engine sends all LEDs again.
    static void chooseSettingMode (MantaData& data, std::atomic<int>& settingMode, int mode);

    static void setUpLedSettingBox (juce::ComboBox& box, const juce::String& midiNoteItem);
    static void setUpMantaLedModeBox (juce::ComboBox& box);
    static void setUpClearButton (juce::TextButton& button);

    // Shows a setting mode and a device LED mode loaded from a file, without notifying.
    static void loadLedBoxes (juce::ComboBox& ledSettingBox, juce::ComboBox& mantaLedModeBox, int settingMode,
                              int ledMantaMode);
};
