// Undo and redo of the user's edits, and the keys that reach them.

#include "InstrumentProbe.h"
#include "ArbEditor.h"
#include "EditorTestHelpers.h"
#include "IsoEditor.h"
#include "LineGraph.h"
#include "MainComponent.h"
#include "MapperGraph.h"
#include "MidiRecorder.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>

namespace vm = virtualmanta;

namespace
{
// Drives the whole window the way a user does, with buttons, boxes, mouse events and keys, and
// checks that undo and redo restore the model, the controls, the device's LEDs and the sounding
// notes. A fixture builds a fresh instrument and window for each test, and replaces the file
// choosers with callbacks so that no dialog opens. One parameterised test puts every kind of edit
// through the same cycle of undo and redo; the single tests cover what undo must leave alone,
// loading, saving and the route of the keys. Most checks compare whole snapshots of the settings
// taken before and after a step.
const juce::KeyPress ctrlZ ('z', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlShiftZ ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);
const juce::KeyPress ctrlY ('y', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlS ('s', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlO ('o', juce::ModifierKeys::commandModifier, 0);
const juce::KeyPress ctrlShiftS ('s', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

// The panel holds a reference to the instrument, so the instrument is built first and destroyed
// last. Tests change the model through data() when they play the part of the device, and through
// the panel's controls when they play the user.
class HistoryTest : public ::testing::Test
{
public:
    void SetUp() override
    {
        // Comes before the instrument is built, so that no virtual device left by an earlier test
        // is found when it starts.
        vm::reset();
        instrument = std::make_unique<Instrument> (Instrument::Options {});
        panel = std::make_unique<MainContentComponent> (*instrument);
    }

    void TearDown() override
    {
        // The panel goes first because it still refers to the instrument.
        panel.reset();
        instrument.reset();
    }

    MantaData& data() { return instrument->model(); }
    TopBar& topBar() { return control<TopBar> (*panel, "topBar"); }
    juce::String status() { return label (*panel, "statusLabel").getText(); }

    // Shows an editor as a click on its selector does, painted so that clicks find its pads.
    template <typename Editor>
    Editor& show (const char* selector, const char* editorId)
    {
        // triggerClick only posts the click, so the message loop has to run before the editor can
        // be looked up and used.
        button (*panel, selector).triggerClick();
        pump();
        auto& editor = control<Editor> (*panel, editorId);
        // Painting gives the editor's hit areas their size; without it a click at a pad's centre
        // could miss.
        render (editor);
        return editor;
    }

    // Writes default settings with the given changes, so a test names only what matters to it.
    // Each call writes the same file name, so a second call in one test replaces the first file. A
    // failed save is reported but the path is still returned.
    juce::File settingsFile (const std::function<void (MantaSettings&)>& change)
    {
        MantaSettings settings;
        change (settings);
        const auto file = folder.getChildFile ("saved.manta");
        EXPECT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
        return file;
    }

    // Declared before the instrument and the panel, so it is destroyed after them and the files
    // outlast whatever may still use them.
    TestFolder folder { "padweave-history" };
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainContentComponent> panel;
};

// One kind of edit. What prepare changes comes before the first snapshot and is not part of the
// step under test; edit must then leave exactly one step in the history.
struct EditCase
{
    // Also the source of the test's name, with the spaces removed: "Move point" becomes
    // "Movepoint". It must therefore stay unique and otherwise hold only letters, digits or
    // underscores.
    const char* step; // the name the status line gives it
    std::function<void (HistoryTest&, MainContentComponent&)> prepare; // shows the editor, sets the stage
    std::function<void (HistoryTest&, MainContentComponent&)> edit;
};

// Lets a failing case print its step name instead of the raw bytes of the struct.
void PrintTo (const EditCase& c, std::ostream* os) { *os << c.step; }

class EachEdit : public HistoryTest, public ::testing::WithParamInterface<EditCase> {};
} // namespace

// The cycle for every kind of edit: snapshot, edit, snapshot, undo, redo, then undo and redo again
// with the other redo key. Comparing whole snapshots also catches an undo that disturbs a setting
// the edit never touched.
TEST_P (EachEdit, UndoesAndRedoesAsOneStep)
{
    const auto& c = GetParam();
    c.prepare (*this, *panel);
    const auto before = data().snapshot();
    c.edit (*this, *panel);
    const auto after = data().snapshot();
    // An edit that did nothing would make the comparison after the undo pass without proving
    // anything.
    ASSERT_NE (before, after) << "the edit changed something";
    // Discards the request left by the edit or its preparation, so that the one read after the
    // undo comes from the undo itself.
    data().takeLedRequest();

    panel->keyPressed (ctrlZ);
    EXPECT_TRUE (data().snapshot() == before) << "one undo takes the whole edit back";
    EXPECT_EQ (status(), juce::String ("Undone: ") + c.step);
    EXPECT_EQ (data().takeLedRequest(), LedRequest::allPads) << "the device is sent the restored LEDs";

    panel->keyPressed (ctrlShiftZ);
    EXPECT_TRUE (data().snapshot() == after);
    EXPECT_EQ (status(), juce::String ("Redone: ") + c.step);

    // The state is the redone one here, so a further undo is needed before the second redo key has
    // something to redo.
    panel->keyPressed (ctrlZ);
    panel->keyPressed (ctrlY);
    EXPECT_TRUE (data().snapshot() == after) << "Ctrl+Y redoes too";
}

INSTANTIATE_TEST_SUITE_P (
    Kinds, EachEdit,
    ::testing::Values (
        EditCase { "Set LED colour", [] (auto& fixture, auto&) { fixture.template show<IsoEditor> ("isoLayoutButton", "isoEditor"); },
                   [] (auto&, auto& p) {
                       auto& iso = control<IsoEditor> (p, "isoEditor");
                       click (iso, iso.padCentres[3]);
                   } },
        EditCase { "Change note", [] (auto& fixture, auto&) { fixture.template show<ArbEditor> ("freeLayoutButton", "arbEditor"); },
                   [] (auto&, auto& p) {
                       auto& arb = control<ArbEditor> (p, "arbEditor");
                       // The press is 8 pixels above the pad's centre, since y grows downwards,
                       // and uses the right button; a left click is what sets an LED in the case
                       // above.
                       click (arb, arb.padCentres[9] - juce::Point<float> (0.0f, 8.0f), rightButton);
                   } },
        EditCase { "Change interval", [] (auto& fixture, auto&) { fixture.template show<IsoEditor> ("isoLayoutButton", "isoEditor"); },
                   [] (auto&, auto& p) { box (p, "upLeftBox").setSelectedId (10, juce::sendNotificationSync); } },
        EditCase { "Change LED setting mode",
                   [] (auto& fixture, auto&) { fixture.template show<IsoEditor> ("isoLayoutButton", "isoEditor"); },
                   [] (auto&, auto& p) { box (p, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync); } },
        EditCase { "Change Manta LED mode",
                   [] (auto& fixture, auto&) { fixture.template show<ArbEditor> ("freeLayoutButton", "arbEditor"); },
                   [] (auto&, auto& p) { box (p, "mantaLedModeBox").setSelectedId (3, juce::sendNotificationSync); } },
        EditCase { "Clear LEDs", [] (auto& fixture, auto&) { fixture.template show<IsoEditor> ("isoLayoutButton", "isoEditor"); },
                   [] (auto&, auto& p) { clickButton (button (p, "clearButton")); } },
        EditCase { "Move point", [] (auto& fixture, auto&) { fixture.template show<LineGraph> ("expGraphButton", "lineGraph"); },
                   [] (auto&, auto& p) {
                       auto& graph = control<LineGraph> (p, "lineGraph");
                       // A node of the untouched curve: a quarter of the way across and, with y
                       // measured from the top, a quarter of the way up.
                       const auto node = juce::Point<float> (graph.graphWidth * 0.25f, graph.getHeight() * 0.75f);
                       // Several drag events in one gesture, to show that the moves between press
                       // and release join into one step.
                       drag (graph, { node, node + juce::Point<float> (4, -10), node + juce::Point<float> (9, -30),
                                      node + juce::Point<float> (12, -50) });
                   } },
        EditCase { "Add point", [] (auto& fixture, auto&) { fixture.template show<LineGraph> ("expGraphButton", "lineGraph"); },
                   [] (auto&, auto& p) {
                       auto& graph = control<LineGraph> (p, "lineGraph");
                       // Away from the nodes, where a double-click adds one; on a node, as in the
                       // next case, it removes it.
                       graph.mouseDoubleClick (mouseEvent (graph, { graph.graphWidth * 0.6f, 40.0f }, leftButton, 2));
                   } },
        EditCase { "Remove point", [] (auto& fixture, auto&) { fixture.template show<LineGraph> ("expGraphButton", "lineGraph"); },
                   [] (auto&, auto& p) {
                       auto& graph = control<LineGraph> (p, "lineGraph");
                       const auto node = juce::Point<float> (graph.graphWidth * 0.5f, graph.getHeight() * 0.5f);
                       graph.mouseDoubleClick (mouseEvent (graph, node, leftButton, 2));
                   } },
        EditCase { "Invert curve", [] (auto& fixture, auto&) { fixture.template show<LineGraph> ("expGraphButton", "lineGraph"); },
                   [] (auto&, auto& p) { clickButton (button (p, "invertButton")); } },
        EditCase { "Flip curve", [] (auto& fixture, auto&) { fixture.template show<MapperGraph> ("expGraph2Button", "mapperGraph"); },
                   [] (auto&, auto& p) { clickButton (button (p, "flipButton")); } },
        EditCase { "Reset curve", [] (auto& fixture, auto& p) {
                      fixture.template show<MapperGraph> ("expGraph2Button", "mapperGraph");
                      // Resetting an untouched curve would change nothing and fail the check that
                      // the edit did something. The inversion belongs to the preparation, so
                      // undoing the reset must return to the inverted curve.
                      clickButton (button (p, "invertButton"));
                  },
                   [] (auto&, auto& p) { clickButton (button (p, "resetButton")); } },
        EditCase { "Draw curve", [] (auto& fixture, auto&) { fixture.template show<MapperGraph> ("expGraph2Button", "mapperGraph"); },
                   [] (auto&, auto& p) {
                       drag (control<MapperGraph> (p, "mapperGraph"),
                             { { 10.0f, 200.0f }, { 40.0f, 150.0f }, { 90.0f, 20.0f }, { 200.0f, 60.0f } });
                   } },
        EditCase { "Transpose", [] (auto&, auto&) {},
                   [] (auto&, auto& p) {
                       button (p, "octaveUpButton").triggerClick();
                       // The click is only posted, and the snapshot after the edit is taken as
                       // soon as this returns.
                       pump();
                   } },
        EditCase { "Copy notes", [] (auto& fixture, auto&) { fixture.data().isoLayout.setUpLeft (3); }, // so that the layouts differ
                   [] (auto&, auto& p) {
                       button (p, "copyNotesButton").triggerClick();
                       pump();
                   } },
        EditCase { "Copy LEDs", [] (auto& fixture, auto&) { fixture.data().arbLayout.padLedArrayArb[4].store (LedColour::red); },
                   [] (auto&, auto& p) { box (p, "copyLedsFreeToIsoBox").setSelectedId (3, juce::sendNotificationSync); } },
        EditCase { "Load settings", [] (auto& fixture, auto&) {
                      // Changes a box's setting, a layout interval and a curve value, so that one
                      // undo has to restore different parts of the settings together.
                      const auto file = fixture.settingsFile ([] (MantaSettings& s) {
                          s.channel = 9;
                          s.upRight = 2;
                          s.mapGraph[3] = 100.0f;
                      });
                      // The file is captured by value because the callback runs later, when the
                      // edit picks the load item, after this function has returned.
                      fixture.topBar().chooseFileToLoad = [file] { return file; };
                  },
                   [] (auto&, auto& p) { box (p, "fileBox").setSelectedId (4, juce::sendNotificationSync); } }),
    [] (const auto& testInfo) { return juce::String (testInfo.param.step).removeCharacters (" ").toStdString(); });

// Restoring the model is not enough: the boxes and the notes worked out from the settings must
// follow. This is checked for an edit in an editor and then for a load, which changes boxes of the
// top bar.
TEST_F (HistoryTest, UndoShowsTheRestoredSettings)
{
    show<IsoEditor> ("isoLayoutButton", "isoEditor");
    box (*panel, "upLeftBox").setSelectedId (10, juce::sendNotificationSync); // 3
    ASSERT_EQ (data().isoLayout.upLeft, 3);
    panel->undo();
    EXPECT_EQ (data().isoLayout.upLeft, 5);
    EXPECT_EQ (box (*panel, "upLeftBox").getText(), "5") << "the box shows it again";
    // The note table is derived from the intervals, so undo has to work it out again as well as
    // put the interval back to 5.
    EXPECT_EQ (data().isoLayout.isoNote[16].load(), 42) << "and the engine plays it";

    const auto file = settingsFile ([] (MantaSettings& s) { s.thin = 4.0f; s.channel = 12; });
    topBar().chooseFileToLoad = [file] { return file; };
    topBar().loadSettings();
    ASSERT_EQ (box (*panel, "channelBox").getText(), "ch 12");
    panel->undo();
    EXPECT_EQ (box (*panel, "channelBox").getText(), "ch 1");
    EXPECT_EQ (box (*panel, "thinBox").getText(), "Thinning 1");
}

// Undo must not simply put the old snapshot back. Two changes that are not steps follow the copy,
// and undoing the copy has to leave both in place.
TEST_F (HistoryTest, UndoTakesBackOnlyWhatItsStepChanged)
{
    button (*panel, "copyNotesButton").triggerClick(); // a step: the free layout takes the iso notes
    pump();
    data().transpose (2);                                        // the device's button: no step
    box (*panel, "channelBox").setSelectedId (4, juce::sendNotificationSync); // a box: no step
    // Read after the transposition, so the later comparison fails if undo returns the iso notes to
    // their state at the time of the copy.
    const int isoNote = data().isoLayout.isoNote[0].load();

    panel->undo();
    EXPECT_EQ (status(), "Undone: Copy notes");
    EXPECT_EQ (data().arbLayout.arbNote[0].load(), 42) << "the free layout's own notes are back";
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), isoNote) << "the later transposition stays";
    EXPECT_EQ (data().channel.load(), 4) << "and so does the channel";
}

// The panel's transposition is a step and the device's is not, so undo and redo must shift the
// notes rather than restore stored ones. Pad 0 starts at 30: the panel's semitone makes 31 and the
// device's octave 43; undo gives 42 and redo 43.
TEST_F (HistoryTest, UndoingATranspositionKeepsTheMantasOwn)
{
    // Looks up the active note map on each call, so it follows a change of layout instead of
    // keeping an old table.
    const auto padNote = [this] (int pad) { return data().activeNoteMap.load()[pad].load(); };
    button (*panel, "semitoneUpButton").triggerClick();
    pump();
    data().transpose (12); // the Manta's octave button, from the engine thread
    ASSERT_EQ (padNote (0), 43);

    panel->keyPressed (ctrlZ);
    EXPECT_EQ (padNote (0), 42) << "the panel's semitone undone, the Manta's octave kept";
    panel->keyPressed (ctrlShiftZ);
    EXPECT_EQ (padNote (0), 43);

    panel->keyPressed (ctrlZ);
    // Five more octaves between undo and redo: 42 becomes 102, the redone semitone makes 103, and
    // the last undo returns to 102.
    for (int press = 0; press < 5; ++press)
        data().transpose (12);
    panel->keyPressed (ctrlShiftZ);
    EXPECT_EQ (padNote (0), 103);
    panel->keyPressed (ctrlZ);
    const MantaSettings defaults;
    // Six octaves from the device are 72 semitones. Checking every pad shows that none lost its
    // distance from the others by being held at a limit on the way up and back.
    for (int pad = 0; pad < 48; ++pad)
        ASSERT_EQ (padNote (pad), defaults.isoNote[static_cast<size_t> (pad)] + 72) << "pad " << pad;
}

// A load must switch what plays, which editor is shown and what the boxes say, and its undo must
// switch them all back. Pad 0 tells the layouts apart: by default it is 42 in the free layout and
// 30 in the isomorphic one.
TEST_F (HistoryTest, ALoadPlaysAndShowsWhatTheFileSays)
{
    const auto padNote = [this] (int pad) { return data().activeNoteMap.load()[pad].load(); };
    // An editor counts as shown when it has a parent. An ID that is not found throws, so a
    // misspelt one fails the test instead of reading as hidden.
    const auto shown = [this] (const char* editorId) {
        return control<juce::Component> (*panel, editorId).getParentComponent() != nullptr;
    };
    const auto file = settingsFile ([] (MantaSettings& s) {
        s.editMode = EditMode::freeLayout;
        s.activeLayout = ActiveLayout::free;
        s.activeCurve = ActiveCurve::mapperGraph;
        s.polyMono = PolyMono::monoRetrig;
    });
    ASSERT_TRUE (shown ("lineGraph"));
    topBar().chooseFileToLoad = [file] { return file; };
    topBar().loadSettings();

    EXPECT_EQ (padNote (0), 42) << "the free layout plays";
    // Compares addresses, not contents, so it shows which table is in use even if both curves held
    // equal values.
    EXPECT_EQ (data().activeCurve.load(), data().mapperCurve.curveTable.data()) << "and the drag mapper's curve";
    EXPECT_TRUE (shown ("arbEditor"));
    EXPECT_TRUE (button (*panel, "freeLayoutButton").getToggleState());
    EXPECT_EQ (box (*panel, "polyMonoBox").getText(), "Mono Retrig");
    EXPECT_EQ (data().polyMono.load(), PolyMono::monoRetrig);

    panel->keyPressed (ctrlZ);
    EXPECT_EQ (padNote (0), 30);
    EXPECT_EQ (data().activeCurve.load(), data().lineGraphCurve.graphMap.data());
    EXPECT_TRUE (shown ("lineGraph"));
    EXPECT_EQ (box (*panel, "polyMonoBox").getText(), "Polyphonic");
}

// Two drags in the same editor must not merge, although the moves within each do. The third undo
// finds the history empty and must change nothing but the status line.
TEST_F (HistoryTest, EachDragIsAStepOfItsOwn)
{
    auto& graph = show<MapperGraph> ("expGraph2Button", "mapperGraph");
    const auto start = data().snapshot();
    drag (graph, { { 10.0f, 200.0f }, { 60.0f, 100.0f }, { 120.0f, 150.0f } });
    const auto afterFirst = data().snapshot();
    drag (graph, { { 200.0f, 10.0f }, { 300.0f, 30.0f }, { 400.0f, 230.0f } });
    // Makes sure the second drag changed the curve, since otherwise the undo below could not tell
    // one step from two.
    ASSERT_NE (data().snapshot(), afterFirst);

    panel->undo();
    EXPECT_TRUE (data().snapshot() == afterFirst);
    panel->undo();
    EXPECT_TRUE (data().snapshot() == start);
    panel->undo();
    EXPECT_EQ (status(), "Nothing to undo");
    EXPECT_TRUE (data().snapshot() == start);
}

// The undone octave is dropped once the semitone is added. Pad 0 goes from 30 to 42, back to 30
// and then to 31; a redo that still worked would move it away from 31.
TEST_F (HistoryTest, ANewEditDropsWhatCouldBeRedone)
{
    button (*panel, "octaveUpButton").triggerClick();
    pump();
    panel->undo();
    button (*panel, "semitoneUpButton").triggerClick();
    pump();
    panel->redo();
    EXPECT_EQ (status(), "Nothing to redo");
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 31);
}

// Undoing a load changes the channel under a held note, so the note has to end first, and on its
// old channel. Undoing a layout edit has no such effect and must let the note sound on.
TEST_F (HistoryTest, UndoingALoadEndsHeldNotesAsLoadingDoes)
{
    // Attached before the pad is pressed, so that it records the note's whole life.
    MidiRecorder recorder (InstrumentProbe::engine (*instrument).midiOutput());
    // Set before the load, so the state that undo returns to has expression off, as the file does,
    // and the two do not differ in that mode.
    data().expressionMode.store (ExpressionMode::off);
    const auto file = settingsFile ([] (MantaSettings& s) { s.channel = 3; s.expressionMode = ExpressionMode::off; });
    topBar().chooseFileToLoad = [file] { return file; };
    topBar().loadSettings();

    EngineProbe::device (InstrumentProbe::engine (*instrument)).PadEvent (0, 0, 0, 150);
    // Without a note that really sounds, the check after the undo would pass for nothing.
    ASSERT_TRUE (EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (0));
    panel->undo();
    EXPECT_FALSE (EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (0));
    const auto lines = recorder.lines();
    // The loaded channel is 3 and the undo leaves it, so a note-off sent after the channel had
    // changed would carry another number and this exact line would not be found.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "main ch3 off 30 v64"), lines.end())
        << "ended on the channel it started on";

    // A layout edit's undo leaves a held note alone, as the edit itself does.
    EngineProbe::device (InstrumentProbe::engine (*instrument)).PadEvent (0, 0, 1, 0);
    EngineProbe::device (InstrumentProbe::engine (*instrument)).PadEvent (0, 0, 1, 150);
    ASSERT_TRUE (EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (1));
    button (*panel, "octaveUpButton").triggerClick();
    pump();
    panel->undo();
    EXPECT_TRUE (EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (1));
}

// Saves channel 7, changes it to 2 and loads again, so the 7 at the end can only have come from
// the file. The return values matter too: true means the key was used, false lets it travel on to
// other components.
TEST_F (HistoryTest, SaveAndLoadKeys)
{
    const auto chosen = folder.getChildFile ("evening");
    topBar().chooseFileToSave = [chosen] { return chosen; };
    data().channel.store (7);
    EXPECT_TRUE (panel->keyPressed (ctrlS));
    const auto saved = folder.getChildFile ("evening.manta");
    ASSERT_TRUE (saved.existsAsFile()) << "the name got its extension";
    EXPECT_EQ (status(), "Saved settings to \"evening.manta\"");

    data().channel.store (2);
    topBar().chooseFileToLoad = [saved] { return saved; };
    EXPECT_TRUE (panel->keyPressed (ctrlO));
    EXPECT_EQ (data().channel.load(), 7);
    EXPECT_EQ (status(), "Loaded \"evening.manta\"");

    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('z', {}, 0))) << "a plain z is no shortcut";
    EXPECT_FALSE (panel->keyPressed (juce::KeyPress ('q', juce::ModifierKeys::commandModifier, 0)));
}

// A routine save is one key: the file in use is written without a chooser
// or a question. "save as" always asks, and its file is in use after.
TEST_F (HistoryTest, SaveWritesTheFileInUseAndSaveAsAsks)
{
    int choosersShown = 0;
    int questionsAsked = 0;
    // The chooser callback captures this by reference, so each step can change what the user would
    // have typed.
    juce::File typed = folder.getChildFile ("first");
    topBar().chooseFileToSave = [&] { ++choosersShown; return typed; };
    topBar().confirmReplace = [&] (const juce::File&) { ++questionsAsked; return true; };
    // Reads the channel from the file's text rather than loading it, so the check does not depend
    // on the loading code. A missing file or attribute gives 0, which no step uses.
    const auto channelIn = [] (const juce::File& file) {
        return file.loadFileAsString().fromFirstOccurrenceOf ("channel=\"", false, false).getIntValue();
    };

    // One save in a running sequence. The steps depend on each other, because the file in use
    // carries over from one to the next, so their order matters.
    struct Step
    {
        const char* what;
        std::function<void()> act;
        // Stored just before the save and different in each step, so the number found in a file
        // tells which step wrote it last.
        int channel;
        // "ignored" marks the steps where no chooser should open; if one did, the count would be
        // too high and the expected file would keep its old channel.
        const char* typedName;
        // The total since the start of the test, not the number shown by this step.
        int choosersAfter;
        const char* writtenFile;
    };
    const std::vector<Step> steps {
        { "Ctrl+S with no file in use asks", [&] { panel->keyPressed (ctrlS); }, 4, "first", 1, "first.manta" },
        { "Ctrl+S again writes the file in use", [&] { panel->keyPressed (ctrlS); }, 5, "ignored", 1, "first.manta" },
        { "the menu's save does the same", [&] { box (*panel, "fileBox").setSelectedId (2, juce::sendNotificationSync); },
          6, "ignored", 1, "first.manta" },
        { "Ctrl+Shift+S asks", [&] { panel->keyPressed (ctrlShiftS); }, 7, "second", 2, "second.manta" },
        { "and the file chosen is in use after", [&] { panel->keyPressed (ctrlS); }, 8, "ignored", 2, "second.manta" },
        { "the menu's save as asks", [&] { box (*panel, "fileBox").setSelectedId (3, juce::sendNotificationSync); },
          9, "first", 3, "first.manta" },
    };
    for (const auto& step : steps)
    {
        data().channel.store (step.channel);
        typed = folder.getChildFile (step.typedName);
        step.act();
        const auto written = folder.getChildFile (step.writtenFile);
        EXPECT_EQ (choosersShown, step.choosersAfter) << step.what;
        EXPECT_EQ (channelIn (written), step.channel) << step.what;
        EXPECT_EQ (status(), "Saved settings to \"" + written.getFileName() + "\"") << step.what;
        // The box must go back to its caption after a command, as a menu does, rather than keep
        // showing the item chosen.
        EXPECT_EQ (box (*panel, "fileBox").getText(), "file") << step.what;
    }
    // The first choices of "first" and "second" name new files, and saving to the file in use asks
    // nothing. Only the last step picks an existing file that is not in use.
    EXPECT_EQ (questionsAsked, 1) << "only the save as over an existing file asks before replacing it";
    EXPECT_EQ (channelIn (folder.getChildFile ("second.manta")), 8) << "saving as another file left this one alone";
}

TEST_F (HistoryTest, TooltipsNameTheShortcuts)
{
    EXPECT_TRUE (box (*panel, "fileBox").getTooltip().contains ("Ctrl+S"));
    EXPECT_TRUE (box (*panel, "fileBox").getTooltip().contains ("Ctrl+O"));
    show<IsoEditor> ("isoLayoutButton", "isoEditor");
    EXPECT_TRUE (button (*panel, "clearButton").getTooltip().contains ("Ctrl+Z"));
}

// A shortcut must work while a box has the focus. The test follows the route of a real key press:
// the focused component is asked first, then each parent in turn until one takes the key.
TEST_F (HistoryTest, KeysReachThePanelFromAFocusedControl)
{
    button (*panel, "octaveUpButton").triggerClick();
    pump();
    // A combo box handles the keys it knows and passes the others on to its parents.
    auto& channel = box (*panel, "channelBox");
    // Has to be false, because a box that consumed the key would keep it from ever reaching the
    // panel.
    EXPECT_FALSE (channel.keyPressed (ctrlZ));
    bool handled = false;
    for (auto* c = channel.getParentComponent(); c != nullptr && ! handled; c = c->getParentComponent())
        handled = c->keyPressed (ctrlZ);
    EXPECT_TRUE (handled);
    // Back at the default 30 from the 42 the octave made, so the key was not just accepted but did
    // undo the step.
    EXPECT_EQ (data().isoLayout.isoNote[0].load(), 30);
}
