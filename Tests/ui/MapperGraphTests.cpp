/*
 * Drives the freehand curve editor with synthetic mouse events and checks the 210 drawn values in
 * mapGraph and, where the engine's side matters, the scaled atomics in curveTable. A press only
 * begins a stroke; the first drag event inside the graph sets one entry, and later ones also fill
 * the entries between the last point and the new one. A test that wants a joined line therefore
 * sends a drag to the starting point first.
 */
#include "EditorTestHelpers.h"
#include "MantaData.h"
#include "MapperGraph.h"

#include <gtest/gtest.h>

namespace
{
class MapperGraphTest : public ::testing::Test
{
protected:
    void SetUp() override { graph.setSize (editorWidth, editorHeight); }

    void press (juce::Point<float> at) { graph.mouseDown (mouseEvent (graph, at)); }
    void dragTo (juce::Point<float> at) { graph.mouseDrag (mouseEvent (graph, at)); }

    std::vector<float> table() const { return { std::begin (curve.mapGraph), std::end (curve.mapGraph) }; }

    MantaData data;
    MapperCurve& curve = data.mapperCurve;
    MapperGraph graph { curve };
};

// At 780 by 240: x 30 is index 10, x 60 index 20, x 120 index 40; y 240 is value 0 and y 51 value 100.
constexpr float x10 = 30, x20 = 60, x40 = 120;
// With 1.875 pixels to a step, (240 - 51) / 1.875 is 100.8, which is cut to 100.
constexpr float bottom = 240, y100 = 51;
} // namespace

TEST_F (MapperGraphTest, LayoutAtTheReferenceSize)
{
    EXPECT_EQ (graph.graphWidth, 624);
    EXPECT_NEAR (graph.xScale, 2.9714, 1e-4);
    EXPECT_FLOAT_EQ (graph.yScale, 1.875f);
    EXPECT_EQ (button (graph, "invertButton").getBounds(), juce::Rectangle<int> (640, 16, 124, 24));
    EXPECT_EQ (button (graph, "flipButton").getBounds(), juce::Rectangle<int> (640, 56, 124, 24));
    EXPECT_EQ (button (graph, "resetButton").getBounds(), juce::Rectangle<int> (640, 96, 124, 24));
    EXPECT_EQ (button (graph, "invertButton").getTooltip(), "Invert graph");
}

TEST_F (MapperGraphTest, AStrokeJoinsItsEventsWithARunningSumLine)
{
    const auto before = table();
    press ({ x10, bottom });
    dragTo ({ x10, bottom });
    dragTo ({ x20, y100 });

    EXPECT_EQ (curve.mapGraph[10], 0.0f);
    // The line climbs from 0 at entry 10 to 100 at entry 20, so by 10 an entry. Whole steps add up
    // without rounding, which is why an exact comparison holds.
    for (int i = 11; i <= 20; ++i)
        EXPECT_EQ (curve.mapGraph[i], 10.0f * static_cast<float> (i - 10)) << i;
    EXPECT_EQ (curve.mapGraph[9], before[9]);
    EXPECT_EQ (curve.mapGraph[21], before[21]);
    EXPECT_FLOAT_EQ (curve.curveTable[20].load(), 100.0f / 127.0f) << "the engine's table follows";
}

TEST_F (MapperGraphTest, DrawingLeftwardsFillsTheSkippedEntriesToo)
{
    press ({ x20, bottom });
    dragTo ({ x20, bottom });
    dragTo ({ x10, y100 });
    for (int i = 10; i <= 19; ++i)
        EXPECT_EQ (curve.mapGraph[i], 10.0f * static_cast<float> (20 - i)) << i;
}

TEST_F (MapperGraphTest, APressWithoutDragChangesNothing)
{
    const auto before = table();
    press ({ x10, y100 });
    graph.mouseUp (mouseEvent (graph, { x10, y100 }, {}));
    EXPECT_EQ (table(), before);
}

TEST_F (MapperGraphTest, ANewPressStartsAStrokeOfItsOwn)
{
    press ({ x10, bottom });
    dragTo ({ x20, y100 });
    const auto afterFirst = table();

    // No mouseUp came between, so the press alone has to forget the last point; otherwise this
    // stroke would run on from entry 20.
    press ({ x40, bottom });
    dragTo ({ x40, bottom });

    auto expected = afterFirst;
    expected[40] = 0.0f;
    EXPECT_EQ (table(), expected) << "entries 21 to 39 are not joined to the last stroke";
}

TEST_F (MapperGraphTest, TheSidePanelIsIgnoredUntilThePointerEntersTheGraph)
{
    const auto before = table();
    press ({ 700, 100 });
    dragTo ({ 700, 100 });
    // The graph covers pixels 0 to 623, so 624 is the first column outside it.
    dragTo ({ 624, 0 });
    EXPECT_EQ (table(), before);

    dragTo ({ x10, -30 });
    auto expected = before;
    expected[10] = 127.0f; // above the top edge counts as the top
    EXPECT_EQ (table(), expected) << "the first event inside sets one entry";

    dragTo ({ x10, 300 });
    EXPECT_EQ (curve.mapGraph[10], 0.0f) << "below the bottom edge counts as the bottom";
}

TEST_F (MapperGraphTest, ButtonsInvertFlipAndReset)
{
    clickButton (button (graph, "invertButton"));
    // Inverting takes each value from 128, so 0 becomes 128 and 127 becomes 1. The engine's entry
    // is 1.0 and not 128 / 127: the scaled value stops at the top of its range.
    EXPECT_EQ (curve.mapGraph[0], 128.0f);
    EXPECT_EQ (curve.mapGraph[209], 1.0f);
    EXPECT_FLOAT_EQ (curve.curveTable[0].load(), 1.0f);

    clickButton (button (graph, "flipButton"));
    EXPECT_EQ (curve.mapGraph[0], 1.0f);
    EXPECT_EQ (curve.mapGraph[209], 128.0f);

    clickButton (button (graph, "resetButton"));
    EXPECT_EQ (curve.mapGraph[105], 64.0f);
    EXPECT_FLOAT_EQ (curve.curveTable[209].load(), 1.0f);
}

TEST_F (MapperGraphTest, BarsShowTheTable)
{
    press ({ x40, 0 });
    dragTo ({ x40, 0 });
    const auto image = render (graph);
    // 40 * 2.9714 is 118.86, cut to 118. The entry holds 127, a bar of 238 pixels, so y 5 is
    // inside it.
    const int barX = static_cast<int> (graph.xScale * 40);
    EXPECT_EQ (image.getPixelAt (barX, 5), juce::Colour (200, 200, 200)) << "entry 40 drawn to the top";
    // Entry 30 holds 18 of 128: its bar rises 33 pixels from the bottom.
    EXPECT_EQ (image.getPixelAt (static_cast<int> (graph.xScale * 30), 230), juce::Colour (200, 200, 200));
    EXPECT_EQ (image.getPixelAt (static_cast<int> (graph.xScale * 30), 200), juce::Colours::white);
    EXPECT_EQ (image.getPixelAt (700, 200), juce::Colours::lightgrey);
}
