// The layout editors show the pads being played: which are pressed and how
// hard, in both editors, and as the device lights them.

#include "ArbEditor.h"
#include "EditorTestHelpers.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MantaData.h"
#include "MapperGraph.h"

#include <gtest/gtest.h>

#include <functional>

namespace
{
// One editor under test, with what the shared tests need to know of it. The two callables are
// handed the fixture's own MantaData, so each test starts with a fresh editor and a fresh layout.
struct EditorCase
{
    const char* name;
    std::function<std::unique_ptr<LayoutEditor> (MantaData&)> make;
    // Gives the layout by reference, so a mode chosen through it reaches the editor that shows it.
    std::function<NoteLayout& (MantaData&)> layout;
    juce::Colour yellow;
    int redPad;    // a pad whose LED is red in the default layout
    int yellowPad; // and one whose LED is yellow
};

void PrintTo (const EditorCase& c, std::ostream* os) { *os << c.name; }

// How many pixels of a pad's square show the pressure ring's colour.
int ringPixels (const juce::Image& image, const LayoutEditor& editor, int pad)
{
    // Counts over the pad's bounding square, edges included. Only an exact colour match counts, so
    // pixels blended at the ring's edge are left out: the count serves for comparing rings, not as
    // an area.
    const auto centre = editor.padCentres[pad].toInt();
    const int half = editor.padSize / 2;
    int count = 0;
    for (int y = centre.y - half; y <= centre.y + half; ++y)
        for (int x = centre.x - half; x <= centre.x + half; ++x)
            if (image.getPixelAt (x, y) == PadHoneycomb::pressureColour)
                ++count;
    return count;
}

class LivePads : public ::testing::TestWithParam<EditorCase>
{
protected:
    void SetUp() override
    {
        editor = GetParam().make (data);
        editor->setSize (editorWidth, editorHeight);
        // Gives the editor the store that updateTouches reads; press relies on this link.
        editor->showTouches (data.touches);
        GetParam().layout (data).refresh(); // as showing the editor does
        render (*editor);
    }

    // What the engine thread does for a pad event, then a frame tick.
    void press (int pad, int value)
    {
        data.touches.store (pad, value);
        editor->updateTouches();
    }

    // Stays above editor: the editor reads data.touches, so it has to be destroyed first.
    MantaData data;
    std::unique_ptr<LayoutEditor> editor;
};
} // namespace

TEST_P (LivePads, RingFollowsThePressure)
{
    const int pad = 20;
    EXPECT_EQ (ringPixels (render (*editor), *editor, pad), 0);

    std::vector<int> rings;
    // The values rise from a light touch to 210, which is full pressure, since 105 shows as 0.5.
    for (int value : { 10, 100, 210 })
    {
        press (pad, value);
        rings.push_back (ringPixels (render (*editor), *editor, pad));
        EXPECT_EQ (ringPixels (render (*editor), *editor, pad + 1), 0) << "the pad beside is untouched";
    }
    EXPECT_GT (rings[0], 0) << "the lightest touch shows";
    EXPECT_GT (rings[1], rings[0]);
    EXPECT_GT (rings[2], rings[1]) << "pressing harder thickens the ring";

    press (pad, 0);
    EXPECT_EQ (ringPixels (render (*editor), *editor, pad), 0) << "released";
}

TEST_P (LivePads, TheWindowTakesTheValuesAtItsOwnPace)
{
    data.touches.store (7, 105);
    // 105 of 210 is 0.5, yet the editor goes on showing 0 until updateTouches fetches the stored
    // value.
    EXPECT_EQ (editor->touchesShown().pressure[7], 0.0f) << "the engine only stores";
    editor->updateTouches();
    EXPECT_FLOAT_EQ (editor->touchesShown().pressure[7], 0.5f);

    data.touches.clear();
    editor->updateTouches();
    EXPECT_EQ (editor->touchesShown().pressure[7], 0.0f);
}

TEST_P (LivePads, InTheTouchModesTheScreenLightsTouchedPadsAsTheDeviceDoes)
{
    const auto& c = GetParam();
    auto& layout = c.layout (data);
    // Taken before any touch, as the stored colour that the red pad has to keep or return to
    // below.
    const auto red = padFill (render (*editor), editor->padCentres[c.redPad]);
    press (c.redPad, 20);
    press (c.yellowPad, 20);

    // touchedYellow says whether a touch turns the red pad yellow in that mode: with redAndYellow
    // it keeps its red, in the other two it changes. The yellow pad shows yellow under a touch in
    // all three, so it needs no column.
    struct Row { DeviceLedMode mode; bool touchedYellow; };
    for (const auto r : { Row { DeviceLedMode::redAndYellow, false }, Row { DeviceLedMode::redOnly, true },
                          Row { DeviceLedMode::yellowOnTouchOnly, true } })
    {
        // The pads stay pressed while the mode changes, so the picture has to follow the mode
        // without a new touch.
        layout.chooseDeviceLedMode (r.mode);
        const auto image = render (*editor);
        EXPECT_EQ (padFill (image, editor->padCentres[c.redPad]), r.touchedYellow ? c.yellow : red) << numberOf (r.mode);
        EXPECT_EQ (padFill (image, editor->padCentres[c.yellowPad]), c.yellow) << numberOf (r.mode);
    }

    // Released, with both colours sent again, it shows its stored colour.
    layout.chooseDeviceLedMode (DeviceLedMode::redAndYellow);
    press (c.redPad, 0);
    EXPECT_EQ (padFill (render (*editor), editor->padCentres[c.redPad]), red) << "released, its stored colour again";

    // Untouched, "Red Only" leaves a yellow pad dark and "yellow on touch only" every pad, as the device does.
    press (c.yellowPad, 0);
    layout.chooseDeviceLedMode (DeviceLedMode::redOnly);
    // Grey is how the screen shows an LED that is off.
    EXPECT_EQ (padFill (render (*editor), editor->padCentres[c.yellowPad]), juce::Colours::grey);
    EXPECT_EQ (padFill (render (*editor), editor->padCentres[c.redPad]), red);
    layout.chooseDeviceLedMode (DeviceLedMode::yellowOnTouchOnly);
    EXPECT_EQ (padFill (render (*editor), editor->padCentres[c.redPad]), juce::Colours::grey);
}

TEST_P (LivePads, NoteNamesAreDarkOnLightPads)
{
    const auto& c = GetParam();
    const auto image = render (*editor);
    const auto centre = editor->padCentres[c.yellowPad].toInt();
    // Starts at the brightest value and takes the darkest pixel in a box 25 wide and 11 high round
    // the centre. One dark pixel is enough, so the test does not depend on the shape or exact
    // place of the letters.
    float darkest = 1.0f;
    for (int y = centre.y - 5; y <= centre.y + 5; ++y)
        for (int x = centre.x - 12; x <= centre.x + 12; ++x)
            darkest = juce::jmin (darkest, image.getPixelAt (x, y).getPerceivedBrightness());
    EXPECT_LT (darkest, 0.25f) << "the label is drawn dark on the yellow fill";

    for (auto fill : { juce::Colours::gold, juce::Colours::goldenrod, juce::Colours::white, juce::Colours::lightgrey,
                       juce::Colours::yellow })
        EXPECT_EQ (PadHoneycomb::textColourOn (fill, { c.yellow, juce::Colours::red, juce::Colours::white }),
                   juce::Colours::black)
            << fill.toDisplayString (false);
    // The counter case: without it, a textColourOn that gave black for every fill would pass.
    EXPECT_EQ (PadHoneycomb::textColourOn (juce::Colours::darkblue, { c.yellow, juce::Colours::red, juce::Colours::white }),
               juce::Colours::white) << "light text where the fill is dark";
}

// In both default layouts pad 3 plays a C (red) and pad 5 an E (yellow).
INSTANTIATE_TEST_SUITE_P (
    BothLayouts, LivePads,
    ::testing::Values (
        EditorCase { "Iso", [] (MantaData& d) { return std::make_unique<IsoEditor> (d.isoLayout, d.status); },
                     [] (MantaData& d) -> NoteLayout& { return d.isoLayout; }, juce::Colours::gold, 3, 5 },
        EditorCase { "Arb", [] (MantaData& d) { return std::make_unique<ArbEditor> (d.arbLayout, d.status); },
                     [] (MantaData& d) -> NoteLayout& { return d.arbLayout; }, juce::Colours::goldenrod, 3, 5 }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (TouchMarkers, EveryPressedPadRidesTheCurveItPlays)
{
    MantaData data;
    LineGraph line (data.lineGraphCurve);
    MapperGraph mapper (data.mapperCurve);
    // xScale is held by reference because the list is built before setSize, in the loop body,
    // gives the editor its scale; a copy would keep the earlier value. table points at the live
    // entries that give the markers their heights.
    struct Shown { const char* name; juce::Component& editor; TouchMarkers& markers; const std::atomic<float>* table; const float& xScale; };
    for (const auto& e : { Shown { "line graph", line, line.touchesShown(), data.lineGraphCurve.graphMap.data(), line.xScale },
                           Shown { "drawn curve", mapper, mapper.touchesShown(), data.mapperCurve.curveTable.data(), mapper.xScale } })
    {
        e.editor.setSize (editorWidth, editorHeight);
        e.markers.showTouches (data.touches);
        // Needed for the second editor: both share data.touches, and the first round ends with pad
        // 9 still pressed.
        data.touches.clear();
        e.markers.update();
        EXPECT_TRUE (e.markers.positions (e.table, e.xScale, editorHeight).empty()) << e.name << ": nothing pressed";

        data.touches.store (4, 42);
        data.touches.store (9, 180);
        e.markers.update();
        const auto image = render (e.editor);
        const auto at = e.markers.positions (e.table, e.xScale, editorHeight);
        ASSERT_EQ (at.size(), 2u) << e.name;
        for (size_t k = 0; k < at.size(); ++k)
        {
            // Positions come in pad order, so pad 4 with 42 is first and pad 9 with 180 second. At
            // a scale of 2.9714 they lie at x 124.8 and 534.9.
            const int value = k == 0 ? 42 : 180;
            EXPECT_FLOAT_EQ (at[k].x, static_cast<float> (value) * e.xScale) << e.name;
            EXPECT_FLOAT_EQ (at[k].y, editorHeight * (1.0f - e.table[value].load())) << e.name << ": on the curve";
            // Inside the marker, also when it sits on the graph's edge.
            const int y = juce::jlimit (3, editorHeight - 4, juce::roundToInt (at[k].y));
            EXPECT_EQ (image.getPixelAt (juce::roundToInt (at[k].x), y), TouchMarkers::colour) << e.name << ", value " << value;
        }

        // Kept from before the release, because positions no longer lists pad 4 afterwards, while
        // its old place is looked up in the next picture. The other marker is some 410 pixels away
        // and cannot cover it.
        const auto released = at[0];
        data.touches.store (4, 0);
        e.markers.update();
        EXPECT_EQ (e.markers.positions (e.table, e.xScale, editorHeight).size(), 1u) << e.name << ": released";
        const int y = juce::jlimit (3, editorHeight - 4, juce::roundToInt (released.y));
        EXPECT_NE (render (e.editor).getPixelAt (juce::roundToInt (released.x), y), TouchMarkers::colour) << e.name;
    }
}
