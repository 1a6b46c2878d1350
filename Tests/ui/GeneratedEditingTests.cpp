// Random editing at random window sizes, each sequence followed by a save
// and a load: whatever a musician does in the editors, the file Padweave
// writes loads back to the same settings and the same curve tables.

#include "ArbEditor.h"
#include "EditorTestHelpers.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MantaData.h"
#include "MapperGraph.h"
#include "PanelGrid.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>

namespace
{
// The four editors on one model, sized as the main panel sizes its editor
// area for a window of the given size.
struct EditorBench
{
    EditorBench (int windowWidth, int windowHeight)
    {
        const auto area = PanelGrid (windowWidth, windowHeight).editorArea();
        for (juce::Component* editor : editors())
        {
            editor->setSize (area.getWidth(), area.getHeight());
            render (*editor); // hit areas take their size from the first paint
        }
    }

    std::vector<juce::Component*> editors() { return { &lineGraph, &mapperGraph, &isoEditor, &arbEditor }; }

    MantaData data;
    LineGraph lineGraph { data.lineGraphCurve };
    MapperGraph mapperGraph { data.mapperCurve };
    IsoEditor isoEditor { data.isoLayout, data.status };
    ArbEditor arbEditor { data.arbLayout, data.status };
};

// The curve's invariants in curve units, exactly, or what breaks them.
std::string curveFault (const LineGraphCurve& curve)
{
    std::ostringstream fault;
    const int last = curve.numNodes - 1;
    if (curve.nodeArray[0].x != 0.0f)
        fault << "first node at x " << curve.nodeArray[0].x << "; ";
    if (curve.nodeArray[last].x != 210.0f)
        fault << "last node at x " << curve.nodeArray[last].x << "; ";
    for (int k = 0; k < curve.numNodes; ++k)
    {
        const auto& node = curve.nodeArray[k];
        if (k > 0 && node.x < curve.nodeArray[k - 1].x)
            fault << "node " << k << " left of node " << k - 1 << "; ";
        if (! (node.y >= 0.0f && node.y <= 1.0f))
            fault << "node " << k << " at y " << node.y << "; ";
    }
    return fault.str();
}

template <typename Table>
int firstDifference (const Table& a, const Table& b)
{
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].load() != b[i].load())
            return static_cast<int> (i);
    return -1;
}

class EditingGenerator
{
public:
    explicit EditingGenerator (unsigned seed) : random (seed) {}

    int pick (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); }
    float anywhere (int size) { return static_cast<float> (pick (-40, size + 40)); }

    // One random action on one of the editors, described for the report.
    std::string act (EditorBench& bench)
    {
        switch (pick (0, 9))
        {
            case 0: return dragNode (bench.lineGraph, bench.data.lineGraphCurve);
            case 1: return doubleClick (bench.lineGraph, bench.data.lineGraphCurve);
            case 2: return pressCurveButton (bench.lineGraph);
            case 3: return stroke (bench.mapperGraph);
            case 4: return pressCurveButton (bench.mapperGraph);
            case 5: return clickPad (bench.isoEditor, "iso");
            case 6: return clickPad (bench.arbEditor, "free");
            case 7: return chooseInBox (bench.isoEditor, "iso");
            case 8: return chooseInBox (bench.arbEditor, "free");
            default: return copyBetweenLayouts (bench.data);
        }
    }

private:
    static juce::Point<float> nodeOnScreen (const LineGraph& graph, const LineGraphCurve& curve, int k)
    {
        const auto& node = curve.nodeArray[k];
        return { std::round (node.x * graph.xScale),
                 std::round (static_cast<float> (graph.getHeight()) - node.y * graph.yScale) };
    }

    std::string dragNode (LineGraph& graph, const LineGraphCurve& curve)
    {
        const int k = pick (0, curve.numNodes - 1);
        const auto from = nodeOnScreen (graph, curve, k);
        // Half the drags push against a neighbour, the rest go anywhere.
        juce::Point<float> to { anywhere (graph.getWidth()), anywhere (graph.getHeight()) };
        if (pick (0, 1) == 0 && curve.numNodes > 1)
            to.x = nodeOnScreen (graph, curve, k > 0 ? k - 1 : k + 1).x + static_cast<float> (pick (-3, 3));
        graph.mouseDown (mouseEvent (graph, from));
        graph.mouseDrag (mouseEvent (graph, to));
        graph.mouseDrag (mouseEvent (graph, to));
        graph.mouseUp (mouseEvent (graph, to, {}));
        return "drag node " + std::to_string (k) + " to " + to.toString().toStdString();
    }

    std::string doubleClick (LineGraph& graph, const LineGraphCurve& curve)
    {
        juce::Point<float> at { anywhere (graph.getWidth()), anywhere (graph.getHeight()) };
        if (pick (0, 1) == 0) // exactly in line with a node
            at.x = nodeOnScreen (graph, curve, pick (0, curve.numNodes - 1)).x;
        graph.mouseDoubleClick (mouseEvent (graph, at, leftButton, 2));
        return "double-click at " + at.toString().toStdString();
    }

    std::string pressCurveButton (juce::Component& editor)
    {
        static const char* const names[] { "invertButton", "flipButton", "resetButton" };
        const char* name = names[pick (0, 2)];
        clickButton (button (editor, name));
        return std::string ("press ") + name + (dynamic_cast<LineGraph*> (&editor) != nullptr ? " of the line graph" : " of the mapper");
    }

    std::string stroke (MapperGraph& graph)
    {
        const juce::Point<float> from { anywhere (graph.getWidth()), anywhere (graph.getHeight()) };
        const juce::Point<float> to { anywhere (graph.getWidth()), anywhere (graph.getHeight()) };
        graph.mouseDown (mouseEvent (graph, from));
        for (int step = 0; step <= 8; ++step)
        {
            const auto point = from + (to - from) * (static_cast<float> (step) / 8.0f);
            graph.mouseDrag (mouseEvent (graph, point));
        }
        graph.mouseUp (mouseEvent (graph, to, {}));
        return "stroke from " + from.toString().toStdString() + " to " + to.toString().toStdString();
    }

    std::string clickPad (juce::Component& editor, const std::string& name)
    {
        static const juce::ModifierKeys modifiers[] { leftButton, rightButton, middleButton, shiftLeftButton,
                                                      shiftRightButton };
        const juce::Point<float> at { static_cast<float> (pick (0, editor.getWidth())),
                                      static_cast<float> (pick (0, editor.getHeight())) };
        const int m = pick (0, 4);
        click (editor, at, modifiers[m]);
        return "click " + name + " at " + at.toString().toStdString() + " with modifiers " + std::to_string (m);
    }

    std::string chooseInBox (juce::Component& editor, const std::string& name)
    {
        std::vector<juce::ComboBox*> boxes;
        for (auto* child : editor.getChildren())
            if (auto* comboBox = dynamic_cast<juce::ComboBox*> (child))
                boxes.push_back (comboBox);
        if (boxes.empty())
            return "no box on " + name;
        auto& chosen = *boxes[static_cast<size_t> (pick (0, static_cast<int> (boxes.size()) - 1))];
        const int index = pick (0, chosen.getNumItems() - 1);
        chosen.setSelectedItemIndex (index, juce::sendNotificationSync);
        return "choose item " + std::to_string (index) + " in " + name + " " + chosen.getComponentID().toStdString();
    }

    std::string copyBetweenLayouts (MantaData& data)
    {
        if (pick (0, 3) == 0)
        {
            data.copyNotesIsoToFree();
            return "copy notes to the free layout";
        }
        const auto what = static_cast<LedCopy> (pick (1, 4));
        const auto direction = pick (0, 1) == 0 ? CopyDirection::isoToFree : CopyDirection::freeToIso;
        data.copyLeds (what, direction);
        return "copy LEDs " + std::to_string (static_cast<int> (what)) + (direction == CopyDirection::isoToFree ? " to free" : " to iso");
    }

    std::mt19937 random;
};

std::string describe (unsigned seed, int width, int height, const std::vector<std::string>& steps)
{
    std::ostringstream text;
    text << "seed " << seed << ", window " << width << "x" << height << ", after these steps:\n";
    for (size_t i = 0; i < steps.size(); ++i)
        text << "  " << i << ": " << steps[i] << "\n";
    return text.str();
}
} // namespace

TEST (GeneratedEditing, EveryFileWrittenLoadsBackEqualAtAnyWindowSize)
{
    constexpr unsigned numberOfSequences = 150;
    constexpr int stepsPerSequence = 25;

    for (unsigned seed = 1; seed <= numberOfSequences; ++seed)
    {
        EditingGenerator generator (seed);
        const int width = generator.pick (500, 1200);
        const int height = generator.pick (500, 1200);
        EditorBench bench (width, height);
        std::vector<std::string> steps;

        for (int step = 0; step < stepsPerSequence; ++step)
        {
            steps.push_back (generator.act (bench));
            const auto fault = curveFault (bench.data.lineGraphCurve);
            ASSERT_TRUE (fault.empty()) << fault << "\n" << describe (seed, width, height, steps);
        }

        const auto text = bench.data.createValueTree().toXmlString();
        MantaData loaded;
        const auto result = loaded.loadFromText (text, "generated.manta");
        ASSERT_EQ (result.outcome, FileResult::succeeded)
            << result.message << "\n" << describe (seed, width, height, steps);
        ASSERT_TRUE (loaded.snapshot() == bench.data.snapshot())
            << "the loaded settings differ\n" << describe (seed, width, height, steps);
        ASSERT_EQ (firstDifference (loaded.lineGraphCurve.graphMap, bench.data.lineGraphCurve.graphMap), -1)
            << "line graph table\n" << describe (seed, width, height, steps);
        ASSERT_EQ (firstDifference (loaded.mapperCurve.curveTable, bench.data.mapperCurve.curveTable), -1)
            << "mapper table\n" << describe (seed, width, height, steps);

        // The loaded file plays the same whatever was on screen before.
        bench.data.lineGraphCurve.reset();
        ASSERT_EQ (bench.data.loadFromText (text, "generated.manta").outcome, FileResult::succeeded);
        ASSERT_EQ (firstDifference (loaded.lineGraphCurve.graphMap, bench.data.lineGraphCurve.graphMap), -1)
            << "line graph table after reloading over another curve\n" << describe (seed, width, height, steps);
    }
}
