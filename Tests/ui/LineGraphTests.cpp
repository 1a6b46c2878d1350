/*
 * Drives the node-based curve editor with synthetic mouse events and checks both halves of the
 * curve it edits: the nodes in nodeArray and the table in graphMap that is interpolated from them.
 * The first fixture works at one fixed size, where pixel positions can be worked out by hand; the
 * second repeats edits near neighbours and ends at several window widths and sends the result
 * through save and load. A node drag runs press, drag, drag, release: the first drag event only
 * shows the position, the second moves the node, and the release rebuilds the table.
 */
#include "EditorTestHelpers.h"
#include "LineGraph.h"
#include "MantaData.h"
#include "PanelGrid.h"

#include <gtest/gtest.h>

namespace
{
class LineGraphTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        graph.setSize (editorWidth, editorHeight);
        render (graph); // the nodes' hit areas get their size from the first paint
    }

    // Where node k is drawn, in whole pixels.
    juce::Point<float> nodeOnScreen (int k) const
    {
        // The y axis is turned over because curve values grow upwards and pixels downwards: node 1
        // at (52.5, 0.25) is drawn at x 52.5 * 624 / 210 = 156 and y 240 - 60 = 180.
        const auto& node = curve.nodeArray[k];
        return { std::round (node.x * graph.xScale), std::round (editorHeight - node.y * graph.yScale) };
    }

    void press (juce::Point<float> at) { graph.mouseDown (mouseEvent (graph, at)); }
    void dragTo (juce::Point<float> at) { graph.mouseDrag (mouseEvent (graph, at)); }
    void release (juce::Point<float> at) { graph.mouseUp (mouseEvent (graph, at, {})); }
    void doubleClick (juce::Point<float> at) { graph.mouseDoubleClick (mouseEvent (graph, at, leftButton, 2)); }

    // Press on node k, drag it in two events (the first only shows the position), release.
    void dragNode (int k, juce::Point<float> to)
    {
        press (nodeOnScreen (k));
        dragTo (to);
        dragTo (to);
        release (to);
    }

    std::vector<float> table() const
    {
        // The entries are atomics, which cannot be copied, so each is loaded into a plain vector
        // that can be kept and compared after an edit.
        std::vector<float> values;
        for (const auto& entry : curve.graphMap)
            values.push_back (entry.load());
        return values;
    }

    std::vector<std::pair<float, float>> nodes() const
    {
        std::vector<std::pair<float, float>> result;
        for (int k = 0; k < curve.numNodes; ++k)
            result.emplace_back (curve.nodeArray[k].x, curve.nodeArray[k].y);
        return result;
    }

    // The order matters: curve refers into data and graph is built on curve. Members are destroyed
    // bottom up, so the editor goes before the curve it edits.
    MantaData data;
    LineGraphCurve& curve = data.lineGraphCurve;
    LineGraph graph { curve };
};
} // namespace

TEST_F (LineGraphTest, LayoutAtTheReferenceSize)
{
    EXPECT_EQ (graph.graphWidth, 624);
    EXPECT_NEAR (graph.xScale, 2.9714, 1e-4);
    EXPECT_EQ (graph.yScale, 240.0f);
    EXPECT_EQ (graph.nodeRadius, 8);
    EXPECT_EQ (button (graph, "invertButton").getBounds(), juce::Rectangle<int> (640, 16, 124, 24));
    EXPECT_EQ (button (graph, "flipButton").getBounds(), juce::Rectangle<int> (640, 56, 124, 24));
    EXPECT_EQ (button (graph, "resetButton").getBounds(), juce::Rectangle<int> (640, 96, 124, 24));
    EXPECT_EQ (label (graph, "positionLabel").getBounds(), juce::Rectangle<int> (640, 136, 124, 24));
    EXPECT_EQ (label (graph, "positionLabel").getText(), "pos");
    EXPECT_EQ (button (graph, "invertButton").getButtonText(), "Invert");
    EXPECT_EQ (button (graph, "flipButton").getTooltip(), "Mirror left to right");
    EXPECT_EQ (button (graph, "resetButton").getTooltip(), "Reset Graph to X=Y");
}

TEST_F (LineGraphTest, PaintsNodesTableAndSidePanel)
{
    const auto image = render (graph);
    EXPECT_EQ (image.getPixelAt (312, 120), juce::Colours::green) << "node 2 at (105, 0.5)";
    // x 101 is about 34 on the curve, where the default line reaches about 0.16, some 39 pixels
    // above the bottom edge: y 230 lies under it and y 20 above.
    EXPECT_EQ (image.getPixelAt (101, 230), juce::Colour (225, 235, 255)) << "under the curve";
    EXPECT_EQ (image.getPixelAt (101, 20), juce::Colours::white) << "above the curve";
    EXPECT_EQ (image.getPixelAt (700, 200), juce::Colours::lightgrey);
}

TEST_F (LineGraphTest, NodeHitAreaIsAnOpenSquare)
{
    // With a radius of 8, an offset of 7 on both axes still hits, corner included, while an offset
    // of exactly 8 misses and gives -1.
    EXPECT_EQ (graph.clickInNode (312 + 7, 120 - 7), 2);
    EXPECT_EQ (graph.clickInNode (312 + 8, 120), -1);
    EXPECT_EQ (graph.clickInNode (200, 120), -1);
    EXPECT_EQ (graph.getRealX (312), 105);
    EXPECT_FLOAT_EQ (graph.getRealY (60), 0.75f);
}

TEST_F (LineGraphTest, TheFirstNodeMovesOnlyVerticallyFromTheSecondDragEvent)
{
    const auto before = table();
    press (nodeOnScreen (0));
    dragTo ({ 100, 120 });
    EXPECT_EQ (nodes()[0], std::make_pair (0.0f, 0.0f)) << "the first drag event only shows the position";
    EXPECT_EQ (label (graph, "positionLabel").getText(), "In 33, Out 0.5");

    dragTo ({ 100, 120 });
    EXPECT_EQ (nodes()[0], std::make_pair (0.0f, 0.5f));
    EXPECT_EQ (table(), before) << "the table follows on release";

    release ({ 100, 120 });
    // Node 1 at x 52.5 falls on entry 52, so the rebuilt table runs from 0.5 to 0.25 in 52 steps
    // and entry 26, half way, holds 0.375.
    EXPECT_NEAR (curve.graphMap[26].load(), 0.5f + 26 * (0.25f - 0.5f) / 52, 1e-5);
    EXPECT_FALSE (graph.draggingNode);
}

// One drag of node 1: the release point in pixels, and where the node must end in curve units. A
// point past a limit gives the limit: pixel 400 lies beyond node 2 at 312, so x is 105.
struct InnerDragCase
{
    juce::Point<float> to;
    float x;
    float y;
};

void PrintTo (const InnerDragCase& c, std::ostream* os) { *os << "drag to " << c.to.toString() << " -> (" << c.x << ", " << c.y << ")"; }

class LineGraphInnerDrag : public LineGraphTest, public ::testing::WithParamInterface<InnerDragCase> {};

TEST_P (LineGraphInnerDrag, StopsAtItsNeighboursAndTheEdges)
{
    const auto c = GetParam();
    dragNode (1, c.to);
    EXPECT_NEAR (curve.nodeArray[1].x, c.x, 1e-3);
    EXPECT_NEAR (curve.nodeArray[1].y, c.y, 1e-6);
    EXPECT_NEAR (curve.nodeArray[2].x, 105.0f, 1e-6) << "the neighbour stays";
}

// Node 1's neighbours are drawn at pixels 0 and 312.
INSTANTIATE_TEST_SUITE_P (Drags, LineGraphInnerDrag,
                          ::testing::Values (InnerDragCase { { 400, 120 }, 105.0f, 0.5f },
                                             InnerDragCase { { -50, 120 }, 0.0f, 0.5f },
                                             InnerDragCase { { 150, -50 }, 150 / (624.0f / 210), 1.0f },
                                             InnerDragCase { { 150, 400 }, 150 / (624.0f / 210), 0.0f }));

TEST_F (LineGraphTest, TheLastNodeKeepsItsPlaceAtTheRight)
{
    dragNode (4, { 300, 180 });
    EXPECT_NEAR (curve.nodeArray[4].x, 210.0f, 1e-3);
    EXPECT_NEAR (curve.nodeArray[4].y, 0.25f, 1e-6);
    EXPECT_NEAR (curve.graphMap[210].load(), 0.25f, 1e-3);
}

TEST_F (LineGraphTest, APressAndReleaseWithoutDragChangeNothing)
{
    const auto nodesBefore = nodes();
    const auto tableBefore = table();

    press (nodeOnScreen (2));
    release (nodeOnScreen (2));
    press ({ 200, 40 });
    dragTo ({ 250, 30 });
    dragTo ({ 260, 20 });
    release ({ 260, 20 });

    EXPECT_EQ (nodes(), nodesBefore);
    EXPECT_EQ (table(), tableBefore);
}

TEST_F (LineGraphTest, DoubleClickRemovesAnInnerNode)
{
    doubleClick (nodeOnScreen (2));
    EXPECT_EQ (nodes(), (std::vector<std::pair<float, float>> { { 0, 0 }, { 52.5f, 0.25f }, { 157.5f, 0.75f }, { 210, 1 } }));
    // With node 2 gone, one straight piece spans entries 52 to 157, and entry 100 holds 0.25 + 48
    // * 0.5 / 105, about 0.479.
    EXPECT_NEAR (curve.graphMap[100].load(), 0.25f + (100 - 52) * 0.5f / (157 - 52), 1e-5) << "the table was rebuilt";
}

class LineGraphEnds : public LineGraphTest, public ::testing::WithParamInterface<int> {};

TEST_P (LineGraphEnds, ANodeAtEitherEndIsNeverRemoved)
{
    doubleClick (nodeOnScreen (GetParam()));
    ASSERT_GE (curve.numNodes, 5);
    EXPECT_EQ (nodes().front(), std::make_pair (0.0f, 0.0f));
    EXPECT_EQ (nodes().back(), std::make_pair (210.0f, 1.0f));
    for (int k = 1; k < curve.numNodes; ++k)
        EXPECT_GE (curve.nodeArray[k].x, curve.nodeArray[k - 1].x) << k;
}

INSTANTIATE_TEST_SUITE_P (Ends, LineGraphEnds, ::testing::Values (0, 4));

TEST_F (LineGraphTest, DoubleClickInAGapAddsANodeAtThePointer)
{
    // 200 / 2.9714 is about 67.3, between node 1 at 52.5 and node 2 at 105, so the new node takes
    // index 2 and the later ones move up by one.
    doubleClick ({ 200, 60 });
    ASSERT_EQ (curve.numNodes, 6);
    EXPECT_NEAR (curve.nodeArray[2].x, 200 / graph.xScale, 1e-4);
    EXPECT_FLOAT_EQ (curve.nodeArray[2].y, 0.75f);
    EXPECT_EQ (nodes()[1], std::make_pair (52.5f, 0.25f));
    EXPECT_EQ (nodes()[3], std::make_pair (105.0f, 0.5f));
    EXPECT_NEAR (curve.graphMap[67].load(), 0.75f, 1e-5) << "the table passes through the new node";
}

TEST_F (LineGraphTest, NoNodeIsPlacedWithinADotsWidthOfAnother)
{
    // Level with node 1 (pixel 156) but far below its dot: the count grows,
    // and the gap keeps the node it held instead of one at the pointer.
    doubleClick ({ 161, 60 });
    // Pixel 161 is 5 from node 1's centre, inside its radius of 8, so the inserted slot shows as a
    // second (105, 0.5) beside the first.
    EXPECT_EQ (nodes(), (std::vector<std::pair<float, float>> {
                            { 0, 0 }, { 52.5f, 0.25f }, { 105, 0.5f }, { 105, 0.5f }, { 157.5f, 0.75f }, { 210, 1 } }));
}

TEST_F (LineGraphTest, AtMostTenNodes)
{
    // Each of these lies clear of the dots beside it.
    for (float x : { 78.0f, 234.0f, 390.0f, 546.0f })
        doubleClick ({ x, 200 });
    ASSERT_EQ (curve.numNodes, 9);

    doubleClick ({ 39, 200 });
    EXPECT_EQ (curve.numNodes, 10);
    const auto full = nodes();

    // 117 is half way between the dots at 78 and 156, 39 pixels from each, so only the limit of
    // ten can be what refuses this node.
    doubleClick ({ 117, 200 });
    EXPECT_EQ (nodes(), full);
}

TEST_F (LineGraphTest, DoubleClickInTheSidePanelChangesNothing)
{
    const auto before = nodes();
    doubleClick ({ 700, 120 });
    doubleClick ({ 624, 120 });
    EXPECT_EQ (nodes(), before);
}

TEST_F (LineGraphTest, ButtonsInvertFlipAndReset)
{
    // Moves node 1 off the default line. That line, inverted and then flipped, would be back where
    // it began, and the flip could not be told from a reset.
    curve.nodeArray[1] = { 30.0f, 0.1f };
    clickButton (button (graph, "invertButton"));
    EXPECT_FLOAT_EQ (curve.nodeArray[1].y, 0.9f);
    EXPECT_NEAR (curve.graphMap[210].load(), 0.0f, 1e-6);

    clickButton (button (graph, "flipButton"));
    // Flipping mirrors x and reverses the order: node 1 at 30 becomes node 3 at 210 - 30 = 180 and
    // keeps its value.
    EXPECT_FLOAT_EQ (curve.nodeArray[3].x, 180.0f);
    EXPECT_FLOAT_EQ (curve.nodeArray[3].y, 0.9f);

    clickButton (button (graph, "resetButton"));
    EXPECT_EQ (nodes(), (std::vector<std::pair<float, float>> { { 0, 0 }, { 52.5f, 0.25f }, { 105, 0.5f }, { 157.5f, 0.75f }, { 210, 1 } }));
}

namespace
{
// Editing at the window widths where pixels and curve units used to disagree
// by a rounding step (545, 555, 566, 596, 607 among them).
class LineGraphAtWindowWidth : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override
    {
        // xScale follows from the window width given as parameter, so a whole pixel need not
        // convert back to the exact curve value it was drawn from.
        const auto area = PanelGrid (GetParam(), 500).editorArea();
        graph.setSize (area.getWidth(), area.getHeight());
        render (graph);
    }

    juce::Point<float> nodeOnScreen (int k) const
    {
        const auto& node = curve.nodeArray[k];
        return { std::round (node.x * graph.xScale), std::round (static_cast<float> (graph.getHeight()) - node.y * graph.yScale) };
    }

    void dragNode (int k, juce::Point<float> to)
    {
        graph.mouseDown (mouseEvent (graph, nodeOnScreen (k)));
        graph.mouseDrag (mouseEvent (graph, to));
        graph.mouseDrag (mouseEvent (graph, to));
        graph.mouseUp (mouseEvent (graph, to, {}));
    }

    // The file written now loads back with the same nodes.
    void expectTheFileLoadsBack()
    {
        // Goes through the saved text rather than a copy, so a curve the loader would refuse shows
        // up here. The ASSERT leaves only this helper; the calling test goes on.
        MantaData loaded;
        const auto result = loaded.loadFromText (data.createValueTree().toXmlString(), "curve.manta");
        ASSERT_EQ (result.outcome, FileResult::succeeded) << result.message;
        EXPECT_TRUE (loaded.snapshot() == data.snapshot());
    }

    MantaData data;
    LineGraphCurve& curve = data.lineGraphCurve;
    LineGraph graph { curve };
};
} // namespace

TEST_P (LineGraphAtWindowWidth, PushingANodeOntoItsNeighbourStopsExactlyThere)
{
    dragNode (1, { 1.0f, 10.0f });
    dragNode (2, { -50.0f, 10.0f });
    // Compared exactly, because a difference of one rounding step could put node 2 before node 1
    // and break the rising order of x.
    EXPECT_EQ (curve.nodeArray[2].x, curve.nodeArray[1].x);
    EXPECT_GE (curve.nodeArray[3].x, curve.nodeArray[2].x);
    expectTheFileLoadsBack();
}

TEST_P (LineGraphAtWindowWidth, TheEndNodesStayExactlyAtTheEndsThroughDragsAndFlips)
{
    const int last = curve.numNodes - 1;
    dragNode (last, { static_cast<float> (graph.getWidth()), 30.0f });
    EXPECT_EQ (curve.nodeArray[last].x, 210.0f);
    clickButton (button (graph, "flipButton"));
    // Flipping gives 210 - 210 and 210 - 0, so exact ends before it give exact ends after it.
    EXPECT_EQ (curve.nodeArray[0].x, 0.0f);
    EXPECT_EQ (curve.nodeArray[last].x, 210.0f);
    expectTheFileLoadsBack();
}

TEST_P (LineGraphAtWindowWidth, ADoubleClickInLineWithTheLastNodeKeepsTheCurveWhole)
{
    const int nodesBefore = curve.numNodes;
    // In the last node's column but half way down, so the pointer is off its dot, which sits at
    // the top edge. Whether the click adds a node is left open below.
    const auto at = juce::Point<float> (nodeOnScreen (nodesBefore - 1).x, static_cast<float> (graph.getHeight() / 2));
    graph.mouseDoubleClick (mouseEvent (graph, at, leftButton, 2));
    const int last = curve.numNodes - 1;
    ASSERT_GE (curve.numNodes, nodesBefore);
    EXPECT_EQ (curve.nodeArray[last].x, 210.0f) << "nothing after the last node is drawn back to the origin";
    for (int k = 1; k < curve.numNodes; ++k)
        EXPECT_GE (curve.nodeArray[k].x, curve.nodeArray[k - 1].x) << "node " << k;
    expectTheFileLoadsBack();
}

INSTANTIATE_TEST_SUITE_P (Widths, LineGraphAtWindowWidth, ::testing::Values (500, 545, 555, 566, 596, 600, 607, 800, 1200));
