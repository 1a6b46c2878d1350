#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>

class MantaData;

// The arrays of one note layout that decide what its pads show: the notes,
// the three LED colour arrays (per pad, per pitch class, per MIDI note), the
// setting mode that picks one of them, and the derived picture ledsShown.
struct LayoutLedArrays
{
    std::atomic<int>* notes;          // 50 entries
    std::atomic<int>* padLeds;        // 50 entries
    std::atomic<int>* pitchClassLeds; // 14 entries
    std::atomic<int>* midiNoteLeds;   // 130 entries
    std::atomic<int>* ledsShown;      // 50 entries
    std::atomic<int>* settingMode;
};

// LED derivation shared by both layout editors. Colour codes: 0 off, 1 yellow,
// 2 red. A pad whose note lies outside 0..127 is silent and shows colour 0.
class LayoutLeds final
{
public:
    static constexpr int numPads = 48;
    static constexpr int padArraySize = 50;
    static constexpr int pitchClassArraySize = 14;
    static constexpr int midiNoteArraySize = 130;
    static constexpr int allPads = 50;

    enum SettingMode
    {
        byPitchClass = 1,
        byPad = 2,
        byMidiNote = 3
    };

    // A and C red, E flat and E yellow.
    static const int defaultPitchClassLeds[pitchClassArraySize];

    static bool isPlayable (int note) { return note >= 0 && note <= 127; }

    // (note + 3) mod 12, so 0 is A and 3 is C; -1 for a note that is not playable.
    static int pitchClassOf (int note);

    // The colour a pad with this note shows in the given arrays and mode.
    static int colourOfPad (const LayoutLedArrays& arrays, int pad);

    // Rebuilds ledsShown from the array of the current setting mode; throws
    // std::invalid_argument "invalid ledsetting Mode" for any other mode.
    static void deriveShown (const LayoutLedArrays& arrays);
    static void setByPitchClass (const LayoutLedArrays& arrays);
    static void setByMidiNote (const LayoutLedArrays& arrays);

    // Sets every entry of the current setting mode's array to off.
    static void clear (const LayoutLedArrays& arrays);

    // A click on a pad: advances off -> yellow -> red -> off in the current
    // mode's array and updates ledsShown. Returns the LED request it makes:
    // the pad in mode 2, all pads in modes 1 and 3, -1 for a silent pad.
    static int cycleColourOfPad (const LayoutLedArrays& arrays, int pad);

    static void checkSettingMode (int mode);
};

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

    // A setting mode chosen in an editor's box; the engine sends all LEDs again.
    static void chooseSettingMode (MantaData& data, std::atomic<int>& settingMode, int mode);

    static void setUpLedSettingBox (juce::ComboBox& box, const juce::String& midiNoteItem);
    static void setUpMantaLedModeBox (juce::ComboBox& box);
    static void setUpClearButton (juce::TextButton& button);

    // Shows a setting mode and a device LED mode loaded from a file, without notifying.
    static void loadLedBoxes (juce::ComboBox& ledSettingBox, juce::ComboBox& mantaLedModeBox, int settingMode,
                              int ledMantaMode);

    // Runs what a user's action asks for. An error must not escape into the
    // framework's event loop: it goes to the status line, and the editor
    // stays as usable as it was.
    static void reportErrors (MantaData& data, const std::function<void()>& action);
};

template <typename T, int N>
void fillAll (std::atomic<T> (&values)[N], T value)
{
    for (auto& v : values)
        v.store (value);
}

template <typename T, int N>
void copyAll (std::atomic<T> (&destination)[N], const std::atomic<T> (&source)[N])
{
    for (int i = 0; i < N; ++i)
        destination[i].store (source[i].load());
}
