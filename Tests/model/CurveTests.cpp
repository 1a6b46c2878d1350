/*
 * Pins the numbers that two editable curves give for pad pressures from 0 to 210. LineGraphCurve
 * holds up to ten nodes, and recalcGraphMap turns them into graphMap; code that writes nodes
 * directly must call it, while invert and reset refill the table themselves. MapperCurve holds
 * drawn values in mapGraph and keeps a second table, curveTable, scaled to 0 to 1, in step when it
 * is inverted, flipped or reset. Both are checked for exact entries and for operations that undo
 * themselves, and the node curve also for node data that makes no sense.
 */
#include "LineGraphCurve.h"
#include "MapperCurve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The count is asserted first, so the loop does not compare nodes that are not in use. The ASSERT
// leaves only this helper, not the test that called it.
void expectNodes (const LineGraphCurve& graph, std::initializer_list<LineGraphCurve::Node> expected)
{
    ASSERT_EQ (graph.numNodes, static_cast<int> (expected.size()));
    int k = 0;
    for (const auto& node : expected)
    {
        EXPECT_NEAR (graph.nodeArray[k].x, node.x, 1e-4) << "node " << k;
        EXPECT_NEAR (graph.nodeArray[k].y, node.y, 1e-6) << "node " << k;
        ++k;
    }
}

// Copies the nodes in use, so that later changes to the graph do not touch the result.
std::vector<LineGraphCurve::Node> nodesOf (const LineGraphCurve& graph)
{
    return std::vector<LineGraphCurve::Node> (graph.nodeArray.begin(), graph.nodeArray.begin() + graph.numNodes);
}
} // namespace

TEST (LineGraphCurve, StartsOnTheDiagonal)
{
    LineGraphCurve graph;
    // Five nodes leave four gaps of 210 / 4 = 52.5.
    expectNodes (graph, { { 0, 0 }, { 52.5f, 0.25f }, { 105, 0.5f }, { 157.5f, 0.75f }, { 210, 1 } });
    EXPECT_EQ (graph.graphMap[0].load(), 0.0f);
    // Node x 52.5 and 157.5 count as 52 and 157, so the segments bend a little.
    for (int i = 1; i <= 210; ++i)
        EXPECT_NEAR (graph.graphMap[i].load(), i / 210.0, 3e-3) << i;
    // The bend is greatest at the inner nodes: entry 52 holds 0.25 where a straight line gives 52
    // / 210 = 0.2476. That gap of 0.0024 is why the loop above allows 3e-3.
    EXPECT_NEAR (graph.graphMap[52].load(), 0.25, 1e-5);
    EXPECT_NEAR (graph.graphMap[105].load(), 0.5, 1e-5);
    EXPECT_NEAR (graph.graphMap[210].load(), 1.0, 1e-5);
}

TEST (LineGraphCurve, ResetRestoresTheDiagonalKeepingTheNodeCount)
{
    LineGraphCurve graph;
    graph.numNodes = 3;
    graph.nodeArray[1] = { 30, 0.9f };
    // Writing to nodeArray leaves the table as it was. This call puts 0.9 into entry 30, so the
    // check after reset shows that the table was refilled and not just the nodes.
    graph.recalcGraphMap();
    graph.reset();
    expectNodes (graph, { { 0, 0 }, { 105, 0.5f }, { 210, 1 } });
    EXPECT_NEAR (graph.graphMap[30].load(), 30 / 210.0, 1e-5) << "105 and 210 are whole, so this curve is straight";
    EXPECT_NEAR (graph.graphMap[210].load(), 1.0, 1e-5);
}

TEST (LineGraphCurve, InvertTwiceAndFlipTwiceRestoreTheNodes)
{
    LineGraphCurve graph;
    graph.nodeArray[1] = { 20, 0.7f };
    graph.nodeArray[3] = { 190, 0.1f };
    const auto before = nodesOf (graph);

    graph.invert();
    EXPECT_NEAR (graph.nodeArray[1].y, 0.3f, 1e-6);
    graph.invert();
    // Flipping turns x into 210 - x and also reverses the order of the nodes, so that they still
    // run from left to right.
    graph.flip();
    EXPECT_NEAR (graph.nodeArray[1].x, 20.0f, 1e-4) << "node 3 at 190 mirrors to 20";
    EXPECT_NEAR (graph.nodeArray[1].y, 0.1f, 1e-6);
    graph.flip();

    const auto after = nodesOf (graph);
    for (size_t k = 0; k < before.size(); ++k)
    {
        EXPECT_NEAR (after[k].x, before[k].x, 1e-4);
        EXPECT_NEAR (after[k].y, before[k].y, 1e-6);
    }
}

TEST (LineGraphCurve, InvertKeepsEntryZeroWhichIsNeverInterpolated)
{
    LineGraphCurve graph;
    graph.invert();
    EXPECT_EQ (graph.graphMap[0].load(), 0.0f);
    // Inverting puts node 0 at 1 and node 1 at 0.75. Node 1 counts as x 52, so the first step down
    // is 0.25 / 52.
    EXPECT_NEAR (graph.graphMap[1].load(), 1.0 - 0.25 / 52, 1e-5);
    EXPECT_NEAR (graph.graphMap[210].load(), 0.0, 1e-5);
}

TEST (LineGraphCurve, RecalculationIsARunningSumBetweenTruncatedNodePositions)
{
    LineGraphCurve graph;
    graph.numNodes = 3;
    graph.nodeArray[0] = { 0, 0 };
    // Cut to 10, this node gives steps of 1 / 10, so entry 5 holds 0.5. After it both ends are at
    // 1, the step is 0 and the sum stays there.
    graph.nodeArray[1] = { 10.9f, 1 };
    graph.nodeArray[2] = { 210, 1 };
    graph.recalcGraphMap();
    EXPECT_NEAR (graph.graphMap[5].load(), 0.5, 1e-6) << "x 10.9 counts as 10";
    EXPECT_NEAR (graph.graphMap[10].load(), 1.0, 1e-6);
    EXPECT_NEAR (graph.graphMap[150].load(), 1.0, 1e-6);
}

TEST (LineGraphCurve, NodesAtTheSamePositionAreSkipped)
{
    LineGraphCurve graph;
    graph.numNodes = 3;
    graph.nodeArray[0] = { 0, 0 };
    // A segment of no width has no slope, as its step would be a division by zero. Its end value
    // still counts: the next segment starts from 1.
    graph.nodeArray[1] = { 0, 1 }; // a vertical step at 0
    graph.nodeArray[2] = { 210, 1 };
    graph.recalcGraphMap();
    EXPECT_NEAR (graph.graphMap[1].load(), 1.0, 1e-6);
}

TEST (LineGraphCurve, NodeDataFromOutsideCannotWriteOutsideTheTable)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case { int numNodes; LineGraphCurve::Node a, b; };
    // Covers counts below 2 and above 10, positions outside 0 to 210, values that are not finite
    // and nodes in falling order.
    for (const auto c : { Case { 0, { 0, 0 }, { 210, 1 } }, Case { 1, { 0, 0 }, { 210, 1 } },
                          Case { 11, { -1000, 0 }, { 1e9f, 1 } }, Case { 2, { 300, 0 }, { 500, 1 } },
                          Case { 2, { nan, 0 }, { 210, 1 } }, Case { 2, { 0, inf }, { 210, 1 } },
                          Case { 2, { 210, 1 }, { 0, 0 } }, Case { -5, { 0, 0 }, { 210, 1 } },
                          Case { 1000, { 0, 0 }, { 210, 1 } } })
    {
        LineGraphCurve graph;
        graph.numNodes = c.numNodes;
        graph.nodeArray[0] = c.a;
        graph.nodeArray[1] = c.b;
        graph.recalcGraphMap();
        graph.invert();
        graph.flip();
        for (auto& entry : graph.graphMap)
            EXPECT_TRUE (std::isfinite (entry.load()));

        // Whatever the count was, reset must bring it into 2 to 10 and leave a usable diagonal; a
        // single node would have no gap to spread over.
        graph.reset();
        EXPECT_GE (graph.numNodes, 2);
        EXPECT_LE (graph.numNodes, 10);
        EXPECT_NEAR (graph.graphMap[210].load(), 1.0, 1e-5);
    }
}

TEST (MapperCurve, StartsAsAStraightLine)
{
    MapperCurve mapper;
    EXPECT_EQ (mapper.mapGraph[0], 0.0f);
    EXPECT_EQ (mapper.mapGraph[2], 1.0f);
    EXPECT_EQ (mapper.mapGraph[105], 64.0f);
    // The four values fit i * 128 / 210 with the fraction dropped: 209 gives 127.4 and so 127, 2
    // gives 1.2 and so 1.
    EXPECT_EQ (mapper.mapGraph[209], 127.0f);
}

TEST (MapperCurve, InvertTwiceRestores)
{
    MapperCurve mapper;
    mapper.invert();
    // Inverting is 128 - value, so the range becomes 1 to 128 and the top lies above the MIDI
    // maximum of 127. Whole numbers come back exactly the second time.
    EXPECT_EQ (mapper.mapGraph[0], 128.0f);
    EXPECT_EQ (mapper.mapGraph[209], 1.0f);
    mapper.invert();
    for (int i = 0; i < 210; ++i)
        EXPECT_EQ (mapper.mapGraph[i], MapperCurve::resetValue (i));
}

TEST (MapperCurve, FlipMirrorsAndTwiceRestores)
{
    MapperCurve mapper;
    // Entry i changes places with 209 - i, so 104 and 105 are the middle pair. The odd value 3
    // shows which way each one went.
    mapper.mapGraph[104] = 3.0f;
    mapper.flip();
    EXPECT_EQ (mapper.mapGraph[0], 127.0f);
    EXPECT_EQ (mapper.mapGraph[209], 0.0f);
    EXPECT_EQ (mapper.mapGraph[105], 3.0f);
    EXPECT_EQ (mapper.mapGraph[104], 64.0f);
    mapper.flip();
    EXPECT_EQ (mapper.mapGraph[104], 3.0f);
    EXPECT_EQ (mapper.mapGraph[105], 64.0f);
}

TEST (MapperCurve, EngineTableIsOnTheZeroToOneScale)
{
    MapperCurve mapper;
    EXPECT_EQ (mapper.curveTable[0].load(), 0.0f);
    // The divisor is 127, not 128, so that the highest drawn value reaches exactly 1.
    EXPECT_FLOAT_EQ (mapper.curveTable[105].load(), 64.0f / 127.0f);
    EXPECT_FLOAT_EQ (mapper.curveTable[209].load(), 1.0f) << "drawn to the top gives full velocity";
    EXPECT_FLOAT_EQ (mapper.curveTable[210].load(), 1.0f) << "full pressure follows entry 209";

    // Entry 0 is now 128, and 128 / 127 would be above 1. The scaled table is read without any
    // call to refresh it.
    mapper.invert();
    EXPECT_FLOAT_EQ (mapper.curveTable[0].load(), 1.0f) << "128 is held at 1";
    EXPECT_FLOAT_EQ (mapper.curveTable[209].load(), 1.0f / 127.0f);
    EXPECT_FLOAT_EQ (mapper.curveTable[210].load(), 1.0f / 127.0f);

    mapper.flip();
    EXPECT_FLOAT_EQ (mapper.curveTable[0].load(), 1.0f / 127.0f);
    mapper.reset();
    EXPECT_FLOAT_EQ (mapper.curveTable[1].load(), 0.0f);
    EXPECT_FLOAT_EQ (mapper.curveTable[2].load(), 1.0f / 127.0f);
}
