// Random editing in the whole window at random window sizes: the editors,
// the boxes of the top bar, the expression and layout panels, the panel's
// and the Manta's transpositions, the tuning, undo and redo. After every step the file
// Padweave writes loads back to the same settings and the same curve tables;
// undoing every step returns to the start, apart from what undo leaves by
// design (the boxes, which editor is shown, the Manta's transpositions), and
// redoing them all returns to where undo started.

#include "ArbEditor.h"
#include "EditorTestHelpers.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MainComponent.h"
#include "MantaData.h"
#include "MapperGraph.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <random>
#include <set>
#include <sstream>

namespace
{
// The whole window at a given size, with the four editors in its editor area.
struct PanelBench
{
    PanelBench (int windowWidth, int windowHeight) { panel.setSize (windowWidth, windowHeight); }

    // Shows an editor as a click on its selector does, painted so that its
    // hit areas have their size.
    template <typename Editor>
    Editor& show (const char* selector, const char* editorId)
    {
        clickButton (button (panel, selector));
        auto& editor = control<Editor> (panel, editorId);
        if (painted.insert (&editor).second) // the window keeps its size, so once is enough
            render (editor);
        return editor;
    }

    LineGraph& lineGraph() { return show<LineGraph> ("expGraphButton", "lineGraph"); }
    MapperGraph& mapperGraph() { return show<MapperGraph> ("expGraph2Button", "mapperGraph"); }
    IsoEditor& isoEditor() { return show<IsoEditor> ("isoLayoutButton", "isoEditor"); }
    ArbEditor& arbEditor() { return show<ArbEditor> ("freeLayoutButton", "arbEditor"); }

    // No Manta from an earlier test is plugged in when the window starts.
    struct NoManta
    {
        NoManta() { virtualmanta::reset(); }
    } noManta;
    Instrument instrument { Instrument::Options {} };
    MainContentComponent panel { instrument };
    MantaData& data = instrument.model();
    std::set<juce::Component*> painted;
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

    // One random action, described for the report.
    std::string act (PanelBench& bench)
    {
        switch (pick (0, 18))
        {
            case 0: return dragNode (bench.lineGraph(), bench.data.lineGraphCurve);
            case 1: return doubleClick (bench.lineGraph(), bench.data.lineGraphCurve);
            case 2: return pressCurveButton (bench.lineGraph());
            case 3: return stroke (bench.mapperGraph());
            case 4: return pressCurveButton (bench.mapperGraph());
            case 5: return clickPad (bench.isoEditor(), "iso");
            case 6: return clickPad (bench.arbEditor(), "free");
            case 7: return chooseInBox (bench.isoEditor(), "iso");
            case 8: return chooseInBox (bench.arbEditor(), "free");
            case 9: return chooseInBox (control<juce::Component> (bench.panel, "layoutSettings"), "layout panel");
            case 10: return pressPanelButton (bench.panel);
            case 11: return chooseInBox (control<juce::Component> (bench.panel, "topBar"), "top bar");
            case 12: return chooseInBox (control<juce::Component> (bench.panel, "expressionSettings"), "expression panel");
            case 13: return transposeFromTheManta (bench.data);
            case 14: return countNodes (bench.lineGraph(), bench.data.lineGraphCurve);
            case 15: return showAnEditor (bench);
            case 16:
                bench.panel.undo();
                return "undo";
            case 17: return changeTheTuning (bench.instrument);
            default:
                bench.panel.redo();
                return "redo";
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

    std::string chooseInBox (juce::Component& parent, const std::string& name)
    {
        std::vector<juce::ComboBox*> boxes;
        for (auto* child : parent.getChildren())
            if (auto* comboBox = dynamic_cast<juce::ComboBox*> (child); comboBox != nullptr && comboBox->isEnabled())
                boxes.push_back (comboBox);
        if (boxes.empty())
            return "no box on " + name;
        auto& chosen = *boxes[static_cast<size_t> (pick (0, static_cast<int> (boxes.size()) - 1))];
        const auto id = chosen.getComponentID().toStdString();
        if (id == "fileBox")
            return "leave the file menu alone";
        const int index = pick (0, chosen.getNumItems() - 1);
        chosen.setSelectedItemIndex (index, juce::sendNotificationSync);
        return "choose item " + std::to_string (index) + " in " + name + " " + id;
    }

    // The panel's transpositions and "Copy notes", each a step.
    std::string pressPanelButton (juce::Component& panel)
    {
        static const char* const names[] { "semitoneDownButton", "semitoneUpButton", "octaveDownButton", "octaveUpButton",
                                           "copyNotesButton" };
        const char* name = names[pick (0, 4)];
        clickButton (button (panel, name));
        return std::string ("press ") + name;
    }

    // The Manta's own buttons transpose outside the history.
    std::string transposeFromTheManta (MantaData& data)
    {
        static const int steps[] { -12, -1, 1, 12 };
        const int semitones = steps[pick (0, 3)];
        data.transpose (semitones);
        return "the Manta transposes by " + std::to_string (semitones);
    }

    // Adds or removes nodes by double-clicks until the curve has a chosen
    // count, so that every count from 2 to 10 is edited.
    std::string countNodes (LineGraph& graph, const LineGraphCurve& curve)
    {
        const int wanted = pick (LineGraphCurve::minNodes, LineGraphCurve::maxNodes);
        for (int attempt = 0; attempt < 30 && curve.numNodes != wanted; ++attempt)
        {
            juce::Point<float> at { static_cast<float> (pick (0, graph.graphWidth - 1)), anywhere (graph.getHeight()) };
            if (curve.numNodes > wanted)
                at = nodeOnScreen (graph, curve, pick (1, curve.numNodes - 2));
            graph.mouseDoubleClick (mouseEvent (graph, at, leftButton, 2));
        }
        return "double-clicks towards " + std::to_string (wanted) + " nodes, reaching " + std::to_string (curve.numNodes);
    }

    // A scale of equal steps or of ratios, a keyboard mapping, the bend
    // ranges (in range or not), a damaged scale, or back to twelve equal steps.
    std::string changeTheTuning (Instrument& instrument)
    {
        const auto file = folder.getChildFile ("generated.scl");
        switch (pick (0, 4))
        {
            case 0:
            {
                const int steps = pick (5, 31);
                juce::String scale = "! generated.scl\n" + juce::String (steps) + " equal steps\n " + juce::String (steps) + "\n";
                for (int k = 1; k <= steps; ++k)
                    scale << juce::String (1200.0 * k / steps, 4) << "\n";
                file.replaceWithText (scale, false, false, "\n");
                instrument.loadTuningScale (file);
                return "load a scale of " + std::to_string (steps) + " equal steps";
            }
            case 1:
                file.replaceWithText ("Just\n4\n! a comment\n5/4\n3/2\n7/4\n2/1\n", false, false, "\r\n");
                instrument.loadTuningScale (file);
                return "load a just scale";
            case 2:
            {
                const auto mapping = folder.getChildFile ("generated.kbm");
                const int middle = pick (48, 72);
                mapping.replaceWithText ("3\n0\n127\n" + juce::String (middle) + "\n" + juce::String (middle)
                                             + "\n440.0\n2\n0\nx\n1\n",
                                         false, false, "\n");
                instrument.loadTuningMapping (mapping);
                return "load a mapping around key " + std::to_string (middle);
            }
            case 3:
            {
                const int mpe = pick (0, 97), multi = pick (1, 96);
                instrument.setBendRanges (mpe, multi);
                return "bend ranges " + std::to_string (mpe) + " and " + std::to_string (multi);
            }
            default:
                if (pick (0, 1) == 0)
                {
                    file.replaceWithText ("Cut short\n5\n100.0\n", false, false, "\n");
                    instrument.loadTuningScale (file);
                    return "load a damaged scale";
                }
                instrument.useTwelveEqualSteps();
                return "back to twelve equal steps";
        }
    }

    std::string showAnEditor (PanelBench& bench)
    {
        switch (pick (0, 3))
        {
            case 0: bench.lineGraph(); return "show the line graph";
            case 1: bench.mapperGraph(); return "show the drag mapper";
            case 2: bench.isoEditor(); return "show the isomorphic layout";
            default: bench.arbEditor(); return "show the free layout";
        }
    }

    std::mt19937 random;
    // Where the tuning steps write their files, gone with the generator.
    TestFolder folder { "padweave-generated" };
};

std::string describe (unsigned seed, int width, int height, const std::vector<std::string>& steps)
{
    std::ostringstream text;
    text << "seed " << seed << ", window " << width << "x" << height << ", after these steps:\n";
    for (size_t i = 0; i < steps.size(); ++i)
        text << "  " << i << ": " << steps[i] << "\n";
    return text.str();
}

// What a file written now loads back as in `loaded`, or what differs. (A
// file says every setting, so what `loaded` held before does not matter.)
std::string saveAndLoadFault (MantaData& data, MantaData& loaded)
{
    const auto text = data.createValueTree().toXmlString();
    const auto result = loaded.loadFromText (text, "generated.manta");
    if (result.outcome != FileResult::succeeded)
        return "the file was refused: " + result.message.toStdString();
    if (! (loaded.snapshot() == data.snapshot()))
        return "the loaded settings differ";
    if (firstDifference (loaded.lineGraphCurve.graphMap, data.lineGraphCurve.graphMap) != -1)
        return "the loaded line graph table differs";
    if (firstDifference (loaded.mapperCurve.curveTable, data.mapperCurve.curveTable) != -1)
        return "the loaded mapper table differs";
    return {};
}

// The keys of the file whose values differ, for the report.
std::string differingKeys (const MantaSettings& a, const MantaSettings& b)
{
    std::string keys;
    const auto compare = [&keys] (const juce::ValueTree& x, const juce::ValueTree& y, const juce::String& prefix) {
        for (int i = 0; i < x.getNumProperties(); ++i)
        {
            const auto name = x.getPropertyName (i);
            if (x[name] != y[name])
                keys += (prefix + name.toString() + " " + x[name].toString() + " vs " + y[name].toString() + "; ").toStdString();
        }
    };
    const auto treeA = a.toValueTree(), treeB = b.toValueTree();
    compare (treeA, treeB, {});
    for (int c = 0; c < treeA.getNumChildren(); ++c)
        compare (treeA.getChild (c), treeB.getChildWithName (treeA.getChild (c).getType()), treeA.getChild (c).getType().toString() + " ");
    return keys;
}

// The settings after undoing every step: the start, except what undo leaves
// by design as it is now: the boxes' settings, which editor is shown and so
// what plays, and each layout's notes moved as far as the Manta's buttons
// moved it (held within what a file holds).
MantaSettings afterUndoingAll (const MantaData::EditState& start, const MantaData::EditState& now)
{
    auto expected = start.settings;
    static_cast<PanelSettings<Plain>&> (expected) = now.settings;
    static_cast<PlayingSettings&> (expected) = now.settings;
    // The bend ranges, though set beside the boxes, are steps of their own.
    expected.mpeBendRange = start.settings.mpeBendRange;
    expected.multiBendRange = start.settings.multiBendRange;
    const auto move = [] (auto& notes, int semitones) {
        for (auto& note : notes)
            note = juce::jlimit (lowestStoredNote, highestStoredNote, note + semitones);
    };
    move (expected.isoNote, now.transposed.iso - start.transposed.iso);
    move (expected.arbNote, now.transposed.arb - start.transposed.arb);
    return expected;
}

// Undoes (or redoes) every step there is; false if that never ends.
bool stepThroughAll (PanelBench& bench, bool undo)
{
    const juce::String none = undo ? "Nothing to undo" : "Nothing to redo";
    for (int step = 0; step < 500; ++step)
    {
        undo ? bench.panel.undo() : bench.panel.redo();
        if (bench.data.status.lastMessage() == none)
            return true;
    }
    return false;
}
} // namespace

TEST (GeneratedEditing, EveryFileWrittenLoadsBackEqualAtAnyWindowSize)
{
    constexpr unsigned numberOfSequences = 12;
    constexpr int stepsPerSequence = 30;
    std::set<int> nodeCountsEdited;

    for (unsigned seed = 1; seed <= numberOfSequences; ++seed)
    {
        EditingGenerator generator (seed);
        const int width = generator.pick (500, 1200);
        const int height = generator.pick (500, 1200);
        PanelBench bench (width, height);
        std::vector<std::string> steps;
        const auto start = bench.data.editState();
        MantaData reloaded;

        for (int step = 0; step < stepsPerSequence; ++step)
        {
            steps.push_back (generator.act (bench));
            nodeCountsEdited.insert (bench.data.lineGraphCurve.numNodes);
            const auto fault = curveFault (bench.data.lineGraphCurve) + saveAndLoadFault (bench.data, reloaded);
            ASSERT_TRUE (fault.empty()) << fault << "\n" << describe (seed, width, height, steps);
        }

        // From the last step there is, back to the start and forward again.
        ASSERT_TRUE (stepThroughAll (bench, false)) << describe (seed, width, height, steps);
        const auto end = bench.data.snapshot();
        ASSERT_TRUE (stepThroughAll (bench, true)) << describe (seed, width, height, steps);
        const auto expectedStart = afterUndoingAll (start, bench.data.editState());
        ASSERT_TRUE (bench.data.snapshot() == expectedStart)
            << "undoing every step did not return to the start: " << differingKeys (bench.data.snapshot(), expectedStart)
            << "\n" << describe (seed, width, height, steps);
        ASSERT_TRUE (stepThroughAll (bench, false)) << describe (seed, width, height, steps);
        ASSERT_TRUE (bench.data.snapshot() == end)
            << "redoing every step did not return to the end: " << differingKeys (bench.data.snapshot(), end) << "\n"
            << describe (seed, width, height, steps);

        // The loaded file plays the same whatever was on screen before.
        const auto text = bench.data.createValueTree().toXmlString();
        MantaData loaded;
        ASSERT_EQ (loaded.loadFromText (text, "generated.manta").outcome, FileResult::succeeded);
        bench.data.lineGraphCurve.reset();
        ASSERT_EQ (bench.data.loadFromText (text, "generated.manta").outcome, FileResult::succeeded);
        ASSERT_EQ (firstDifference (loaded.lineGraphCurve.graphMap, bench.data.lineGraphCurve.graphMap), -1)
            << "line graph table after reloading over another curve\n" << describe (seed, width, height, steps);
    }

    for (int count = LineGraphCurve::minNodes; count <= LineGraphCurve::maxNodes; ++count)
        EXPECT_EQ (nodeCountsEdited.count (count), 1u) << "no curve of " << count << " nodes was edited";
}
