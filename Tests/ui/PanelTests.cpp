/*
 * Builds an Instrument and the panel that views it over simulated Mantas, drives the panel's
 * controls, and compares what follows in the model, the engine, the recorded MIDI, the LED reports
 * and the status line. PanelTest owns the three objects, and the parameterised fixtures derive
 * from it to run one check over a table of window sizes, boxes or settings files. The order of
 * plugging matters: a device plugged before makePanel is connected at start, while one plugged
 * later has to be found by the connection's watcher or by a click. The engine and the watcher work
 * apart from the message loop, so tests wait for them in bounded loops that pump it.
 */
#include "InstrumentProbe.h"
#include "EditorTestHelpers.h"
#include "LayoutEditor.h"
#include "LineGraph.h"
#include "MainComponent.h"
#include "MapperGraph.h"
#include "MidiRecorder.h"
#include "ModePrinting.h"
#include "SettingBoxes.h"
#include "TestTime.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

namespace vm = virtualmanta;

namespace
{
// Clicks a button as a user would: the click goes through the message loop.
void click (juce::Button& button)
{
    // triggerClick only posts the click, so without the pump a caller's next check would run
    // before the button's handler.
    button.triggerClick();
    pump();
}

// The synchronous notification runs the box's handler before this returns, so no pump is needed. A
// ComboBox notifies only when its selection changes: choosing the item already shown runs no
// handler.
void choose (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::sendNotificationSync);
}

juce::String text (const juce::Label& shown)
{
    return shown.getText();
}

// Where a component lies in the panel.
juce::Rectangle<int> inPanel (MainContentComponent& p, juce::Component& c)
{
    // getBounds would be relative to the direct parent, so the area is converted up through
    // whatever components lie between the control and the panel.
    return p.getLocalArea (&c, c.getLocalBounds());
}

// The editor the panel shows, or nullptr.
juce::Component* shownEditor (MainContentComponent& p)
{
    // If several editors were found, the last in the list would win.
    // EditorSelectorsShowTheirEditorsAndSetWhatIsActive checks that exactly one is there.
    juce::Component* shown = nullptr;
    for (const char* id : { "lineGraph", "mapperGraph", "isoEditor", "arbEditor" })
        if (auto* editor = controls::findById (p, id))
            shown = editor;
    return shown;
}

bool isShown (MainContentComponent& p, const char* editorId)
{
    // Shown means that the editor can be found by its id under the panel; its visibility flag is
    // not asked here.
    return controls::findById (p, editorId) != nullptr;
}

// Owns the instrument, its panel and a recorder on its MIDI output. The pointers stay null until
// makePanel, so a test can prepare the simulated devices first; data() and status() need makePanel
// to have run.
class PanelTest : public ::testing::Test
{
protected:
    // The simulated devices are shared by the whole process, so those an earlier test plugged in
    // are cleared before this one starts.
    void SetUp() override { vm::reset(); }

    // The recorder and the panel are both built on the instrument, so they go before it. Resetting
    // an empty pointer does nothing, which lets a test call this itself before the framework does.
    void TearDown() override
    {
        recorder.reset();
        panel.reset();
        instrument.reset();
    }

    // Makes a fresh set of objects, after dropping any panel and recorder that still refer to an
    // earlier instrument.
    void makePanel()
    {
        recorder.reset();
        panel.reset();
        // The new Instrument is built before the assignment destroys an old one, so for a moment
        // both would exist. A test that makes several panels on plugged devices calls TearDown
        // between them.
        instrument = std::make_unique<Instrument> (Instrument::Options {});
        panel = std::make_unique<MainContentComponent> (*instrument);
        recorder = std::make_unique<MidiRecorder> (InstrumentProbe::engine (*instrument).midiOutput());
    }

    MantaData& data() { return instrument->model(); }
    juce::String status() { return text (label (*panel, "statusLabel")); }

    // Members are destroyed in reverse order of declaration, so even without TearDown the recorder
    // and the panel would go before the instrument they use.
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainContentComponent> panel;
    std::unique_ptr<MidiRecorder> recorder;
};

// One expectation of the layout: at this window size the named control has these bounds, in the
// panel's coordinates. The name must be a key of the map in boundsOf.
struct LayoutCase
{
    int width, height;
    const char* control;
    juce::Rectangle<int> bounds;
};

// GoogleTest finds this by argument type and prints a failing case as, for example, "600x600
// channelBox" instead of as raw bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " " << c.control; }

// Turns a name from the table into bounds. Most entries look a component up, but "editorArea" is
// worked out by PanelGrid from the panel's size, so the table can check both the computed area and
// the editor that should fill it.
juce::Rectangle<int> boundsOf (MainContentComponent& p, const std::string& name)
{
    // Each entry is a function, so only the control asked for is looked up. The functions hold
    // references to p, which is why the map is rebuilt on every call and must not be made static.
    const std::map<std::string, std::function<juce::Rectangle<int>()>> controls {
        { "channelBox", [&] { return inPanel (p, box (p, "channelBox")); } },
        { "fileBox", [&] { return inPanel (p, box (p, "fileBox")); } },
        { "pollIntervalBox", [&] { return inPanel (p, box (p, "pollIntervalBox")); } },
        { "fastVelButton", [&] { return inPanel (p, button (p, "fastVelButton")); } },
        { "panicButton", [&] { return inPanel (p, button (p, "panicButton")); } },
        { "connectButton", [&] { return inPanel (p, button (p, "connectButton")); } },
        { "polyMonoBox", [&] { return inPanel (p, box (p, "polyMonoBox")); } },
        { "expressionLabel", [&] { return inPanel (p, label (p, "expressionLabel")); } },
        { "slider0Box", [&] { return inPanel (p, box (p, "slider0Box")); } },
        { "slider1Box", [&] { return inPanel (p, box (p, "slider1Box")); } },
        { "expressionModeBox", [&] { return inPanel (p, box (p, "expressionModeBox")); } },
        { "expChannelBox", [&] { return inPanel (p, box (p, "expChannelBox")); } },
        { "ccToUseBox", [&] { return inPanel (p, box (p, "ccToUseBox")); } },
        { "hiResBox", [&] { return inPanel (p, box (p, "hiResBox")); } },
        { "numMultiChannelsBox", [&] { return inPanel (p, box (p, "numMultiChannelsBox")); } },
        { "mpeMembersBox", [&] { return inPanel (p, box (p, "mpeMembersBox")); } },
        { "thinBox", [&] { return inPanel (p, box (p, "thinBox")); } },
        { "expOutBox", [&] { return inPanel (p, box (p, "expOutBox")); } },
        { "layoutLabel", [&] { return inPanel (p, label (p, "layoutLabel")); } },
        { "semitoneDownButton", [&] { return inPanel (p, button (p, "semitoneDownButton")); } },
        { "semitoneUpButton", [&] { return inPanel (p, button (p, "semitoneUpButton")); } },
        { "octaveDownButton", [&] { return inPanel (p, button (p, "octaveDownButton")); } },
        { "octaveUpButton", [&] { return inPanel (p, button (p, "octaveUpButton")); } },
        { "copyNotesButton", [&] { return inPanel (p, button (p, "copyNotesButton")); } },
        { "copyLedsFreeToIsoBox", [&] { return inPanel (p, box (p, "copyLedsFreeToIsoBox")); } },
        { "copyLedsIsoToFreeBox", [&] { return inPanel (p, box (p, "copyLedsIsoToFreeBox")); } },
        { "expGraphButton", [&] { return inPanel (p, button (p, "expGraphButton")); } },
        { "expGraph2Button", [&] { return inPanel (p, button (p, "expGraph2Button")); } },
        { "isoLayoutButton", [&] { return inPanel (p, button (p, "isoLayoutButton")); } },
        { "freeLayoutButton", [&] { return inPanel (p, button (p, "freeLayoutButton")); } },
        { "statusLabel", [&] { return inPanel (p, label (p, "statusLabel")); } },
        { "editorArea", [&] { return PanelGrid (p.getWidth(), p.getHeight()).editorArea(); } },
        { "topBand", [&] { return inPanel (p, control<juce::Component> (p, "topBar")); } },
        { "leftPanel", [&] { return inPanel (p, control<juce::Component> (p, "expressionSettings")); } },
        { "rightPanel", [&] { return inPanel (p, control<juce::Component> (p, "layoutSettings")); } },
        { "shownEditor", [&] { return inPanel (p, *shownEditor (p)); } },
    };
    // An unknown name makes at() throw, which fails the test instead of comparing with empty
    // bounds.
    return controls.at (name)();
}
} // namespace

// Runs the panel fixture once for each row of the size table.
class PanelLayout : public PanelTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P (PanelLayout, FollowsTheWindowSize)
{
    const auto& c = GetParam();
    makePanel();
    // setSize lays the children out before it returns, so the bounds can be read without a pump.
    panel->setSize (c.width, c.height);
    EXPECT_EQ (boundsOf (*panel, c.control), c.bounds);
}

// Horizontal measures follow the width and vertical ones the height, each rounded to whole pixels.
// The channel box starts at x 15 in a width of 600, 12 in 500 and 30 in 1200, and is 22, 19 and 45
// high for those same heights. At 1200x500 it therefore takes x 30 and width 127 from the 1200
// case but y 12 and height 19 from the 500 case. numMultiChannelsBox and mpeMembersBox have equal
// bounds on purpose: one is visible at a time. shownEditor must match editorArea.
INSTANTIATE_TEST_SUITE_P (
    Sizes, PanelLayout,
    ::testing::Values (
        LayoutCase { 600, 600, "channelBox", { 15, 15, 63, 22 } },
        LayoutCase { 600, 600, "fileBox", { 86, 15, 63, 22 } },
        LayoutCase { 600, 600, "pollIntervalBox", { 157, 15, 63, 22 } },
        LayoutCase { 600, 600, "fastVelButton", { 229, 15, 135, 22 } },
        LayoutCase { 600, 600, "panicButton", { 372, 15, 63, 22 } },
        LayoutCase { 600, 600, "connectButton", { 443, 15, 135, 22 } },
        LayoutCase { 600, 600, "polyMonoBox", { 15, 45, 135, 22 } },
        LayoutCase { 600, 600, "expressionLabel", { 15, 82, 214, 22 } },
        LayoutCase { 600, 600, "slider0Box", { 15, 112, 166, 22 } },
        LayoutCase { 600, 600, "slider1Box", { 15, 142, 166, 22 } },
        LayoutCase { 600, 600, "expressionModeBox", { 15, 172, 166, 22 } },
        LayoutCase { 600, 600, "expChannelBox", { 188, 172, 95, 22 } },
        LayoutCase { 600, 600, "ccToUseBox", { 15, 202, 166, 22 } },
        LayoutCase { 600, 600, "hiResBox", { 188, 202, 95, 22 } },
        LayoutCase { 600, 600, "numMultiChannelsBox", { 15, 232, 166, 22 } },
        LayoutCase { 600, 600, "mpeMembersBox", { 15, 232, 166, 22 } },
        LayoutCase { 600, 600, "thinBox", { 15, 262, 166, 22 } },
        LayoutCase { 600, 600, "expOutBox", { 188, 262, 95, 22 } },
        LayoutCase { 600, 600, "layoutLabel", { 345, 82, 206, 22 } },
        LayoutCase { 600, 600, "semitoneDownButton", { 345, 112, 63, 22 } },
        LayoutCase { 600, 600, "semitoneUpButton", { 416, 112, 63, 22 } },
        LayoutCase { 600, 600, "octaveDownButton", { 345, 142, 63, 22 } },
        LayoutCase { 600, 600, "octaveUpButton", { 416, 142, 63, 22 } },
        LayoutCase { 600, 600, "copyNotesButton", { 345, 172, 206, 22 } },
        LayoutCase { 600, 600, "copyLedsFreeToIsoBox", { 345, 202, 206, 22 } },
        LayoutCase { 600, 600, "copyLedsIsoToFreeBox", { 345, 232, 206, 22 } },
        LayoutCase { 600, 600, "expGraphButton", { 7, 301, 127, 22 } },
        LayoutCase { 600, 600, "expGraph2Button", { 134, 301, 127, 22 } },
        LayoutCase { 600, 600, "isoLayoutButton", { 262, 301, 127, 22 } },
        LayoutCase { 600, 600, "freeLayoutButton", { 390, 301, 127, 22 } },
        LayoutCase { 600, 600, "statusLabel", { 15, 570, 570, 30 } },
        LayoutCase { 600, 600, "editorArea", { 7, 324, 585, 240 } },
        LayoutCase { 600, 600, "shownEditor", { 7, 324, 585, 240 } },
        LayoutCase { 600, 600, "topBand", { 7, 7, 585, 67 } },
        LayoutCase { 600, 600, "leftPanel", { 7, 75, 317, 217 } },
        LayoutCase { 600, 600, "rightPanel", { 333, 75, 259, 217 } },
        LayoutCase { 500, 500, "channelBox", { 12, 12, 53, 19 } },
        LayoutCase { 500, 500, "connectButton", { 369, 12, 113, 19 } },
        LayoutCase { 500, 500, "slider0Box", { 12, 93, 139, 19 } },
        LayoutCase { 500, 500, "expGraphButton", { 6, 251, 107, 19 } },
        LayoutCase { 500, 500, "freeLayoutButton", { 327, 251, 107, 19 } },
        LayoutCase { 500, 500, "editorArea", { 6, 270, 488, 200 } },
        LayoutCase { 500, 500, "statusLabel", { 12, 475, 476, 25 } },
        LayoutCase { 1200, 1200, "channelBox", { 30, 30, 127, 45 } },
        LayoutCase { 1200, 1200, "connectButton", { 887, 30, 270, 45 } },
        LayoutCase { 1200, 1200, "slider0Box", { 30, 225, 332, 45 } },
        LayoutCase { 1200, 1200, "isoLayoutButton", { 526, 603, 255, 45 } },
        LayoutCase { 1200, 1200, "editorArea", { 15, 648, 1170, 480 } },
        LayoutCase { 1200, 1200, "statusLabel", { 30, 1140, 1140, 60 } },
        // Rows keep to the height's margins in a window wider than high.
        LayoutCase { 800, 600, "channelBox", { 20, 15, 85, 22 } },
        LayoutCase { 1200, 500, "channelBox", { 30, 12, 127, 19 } },
        LayoutCase { 1200, 500, "slider0Box", { 30, 93, 332, 19 } },
        LayoutCase { 1200, 500, "expGraphButton", { 15, 251, 255, 19 } },
        LayoutCase { 1200, 500, "editorArea", { 15, 270, 1170, 200 } },
        LayoutCase { 800, 600, "editorArea", { 10, 324, 780, 240 } }),
    [] (const ::testing::TestParamInfo<LayoutCase>& param) {
        // Gives names such as "600x600_channelBox". GoogleTest accepts letters, digits and
        // underscores and needs each name to be unique, so the same size and control may not
        // appear in two rows.
        return std::to_string (param.param.width) + "x" + std::to_string (param.param.height) + "_" + param.param.control;
    });

// Fixes what the panel shows before anything is touched: the item texts, the defaults, and which
// controls the starting expression mode leaves disabled.
TEST_F (PanelTest, StartsCompleteWithoutAManta)
{
    makePanel();
    EXPECT_EQ (panel->getWidth(), 600);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    EXPECT_FALSE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (status(), "double click to add or remove points") << "the first editor's hint replaces the connection message";
    EXPECT_TRUE (button (*panel, "expGraphButton").getToggleState());
    EXPECT_TRUE (isShown (*panel, "lineGraph"));
    // With no device to read, the engine's loop thread is not started.
    EXPECT_FALSE (EngineProbe::loop (InstrumentProbe::engine (*instrument)).isThreadRunning());

    EXPECT_EQ (box (*panel, "channelBox").getSelectedId(), 1);
    // getItemText takes an index counted from 0 while ids here start at 1, so index 15 is the
    // sixteenth channel.
    EXPECT_EQ (box (*panel, "channelBox").getItemText (15), "ch 16");
    EXPECT_EQ (box (*panel, "pollIntervalBox").getItemText (0), "poll 1ms");
    EXPECT_EQ (box (*panel, "thinBox").getText(), "Thinning 1");
    EXPECT_EQ (box (*panel, "slider0Box").getText(), "Sli1 CC2 Breath");
    EXPECT_EQ (box (*panel, "slider1Box").getText(), "Sli2 CC5 Porta");
    // In this box the item id is the channel count itself and starts at 2, so index 14 is the item
    // for 16 channels.
    EXPECT_EQ (box (*panel, "numMultiChannelsBox").getItemId (0), 2);
    EXPECT_EQ (box (*panel, "numMultiChannelsBox").getText(), "8 channel multi");
    EXPECT_EQ (box (*panel, "numMultiChannelsBox").getItemText (14), "16 channel multi");
    EXPECT_EQ (box (*panel, "mpeMembersBox").getText(), "15 member channels");
    // The singular is a text of its own: one member is a "channel", two or more are "channels".
    EXPECT_EQ (box (*panel, "mpeMembersBox").getItemText (0), "1 member channel");
    EXPECT_EQ (box (*panel, "mpeMembersBox").getItemText (1), "2 member channels");
    EXPECT_EQ (box (*panel, "mpeMembersBox").getNumItems(), 15);
    EXPECT_FALSE (box (*panel, "mpeMembersBox").isVisible()) << "MPE only";
    EXPECT_TRUE (box (*panel, "numMultiChannelsBox").isVisible());
    EXPECT_EQ (box (*panel, "ccToUseBox").getText(), "Pad Chan Press");
    EXPECT_EQ (box (*panel, "expOutBox").getText(), "Normal");
    // The routing flag exists twice, in the model and in the engine's MIDI output. Both have to
    // start off, or messages would go elsewhere than the box says.
    EXPECT_FALSE (instrument->model().exprOut.load());
    EXPECT_FALSE (InstrumentProbe::engine (*instrument).midiOutput().expOut.load());
    EXPECT_EQ (box (*panel, "fileBox").getText(), "file");
    EXPECT_EQ (box (*panel, "expOutBox").getTooltip(),
               "Exp Out sends expression messages to alternate midi output for separate processing.  Doesn't apply to PolyAfter");
    EXPECT_EQ (text (label (*panel, "expressionLabel")), "Expression Settings");
    EXPECT_EQ (text (label (*panel, "layoutLabel")), "Layout and LED Settings");

    // These four boxes serve the controller modes, so they start disabled although they already
    // show their values.
    EXPECT_FALSE (box (*panel, "numMultiChannelsBox").isEnabled());
    EXPECT_FALSE (box (*panel, "ccToUseBox").isEnabled());
    EXPECT_FALSE (box (*panel, "hiResBox").isEnabled());
    EXPECT_FALSE (box (*panel, "expOutBox").isEnabled());
    // Poly Aftertouch sends on the notes' own channels: the rules hold from the start.
    EXPECT_FALSE (box (*panel, "expChannelBox").isEnabled());
}

TEST_F (PanelTest, ConnectsAtStartWhenAMantaIsPlugged)
{
    // Plugged before makePanel, so the connection is made while the objects are built: the button
    // is checked next without any pump.
    const int device = vm::plug (L"1234");
    makePanel();
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Disconnect") << "what a click will do";
    EXPECT_TRUE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Manta 1234 connected");
    EXPECT_EQ (EngineProbe::device (InstrumentProbe::engine (*instrument)).GetSerialNumber(), 1234);
    EXPECT_TRUE (EngineProbe::loop (InstrumentProbe::engine (*instrument)).isThreadRunning());
    // The first editor's hint has already taken the status line, so the connection is read from
    // the separate device label instead.
    EXPECT_EQ (status(), "double click to add or remove points");
    // The reports are written while the engine runs, some time after connecting. The loop ends at
    // the first one and is bounded, so a silent engine fails the check below instead of hanging.
    for (int i = 0; i < testtime::limitMs (100) && vm::writtenReports (device).empty(); ++i)
        pump (10);
    EXPECT_FALSE (vm::writtenReports (device).empty()) << "the pads' LEDs were sent";
}

// The serial is text and must not pass through a number on its way to the label: "0042" would lose
// its zeros and "MX-0042" has letters.
TEST_F (PanelTest, TheSerialShowsAsTheDeviceGivesIt)
{
    struct Row { const wchar_t* serial; const char* shown; };
    for (const auto r : { Row { L"MX-0042", "Manta MX-0042 connected" }, Row { L"0042", "Manta 0042 connected" },
                          Row { L"77", "Manta 77 connected" } })
    {
        // Each round needs just its own device, or the panel might connect to the one left from
        // the round before.
        vm::reset();
        vm::plug (r.serial);
        makePanel();
        EXPECT_EQ (text (label (*panel, "deviceStateLabel")), r.shown);
        // Releases this round's instrument, and with it the device, before the next round resets
        // the simulated devices.
        TearDown();
    }
}

TEST_F (PanelTest, ConnectButtonTogglesTheConnection)
{
    const int device = vm::plug (L"77");
    makePanel();
    click (button (*panel, "connectButton"));
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    EXPECT_FALSE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (status(), "Disconnected");
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Disconnected");
    // The loop thread has to end before the handles are counted, since it may still be using the
    // device when the click returns.
    EXPECT_TRUE (EngineProbe::loop (InstrumentProbe::engine (*instrument)).waitForThreadToExit (testtime::limitMs (2000)));
    EXPECT_EQ (vm::openHandles (device), 0);

    click (button (*panel, "connectButton"));
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Disconnect");
    EXPECT_TRUE (button (*panel, "connectButton").getToggleState());
    // A connection made by a click is announced in the status line, unlike the one at start, whose
    // message the editor's hint replaces.
    EXPECT_EQ (status(), "Connected successfully to serial 77");
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Manta 77 connected");
    EXPECT_TRUE (EngineProbe::loop (InstrumentProbe::engine (*instrument)).isThreadRunning());
}

TEST_F (PanelTest, ConnectWithoutAMantaSaysSo)
{
    makePanel();
    click (button (*panel, "connectButton"));
    EXPECT_EQ (status(), "Could not find an attached Manta; waiting for one to be plugged in");
    EXPECT_FALSE (button (*panel, "connectButton").getToggleState());
    // The click is not forgotten when no Manta is found: the state becomes waiting, so a Manta
    // plugged in later can still be taken up.
    EXPECT_EQ (InstrumentProbe::engine (*instrument).deviceStatus().state, DeviceState::waiting);
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Waiting for the Manta");
}

TEST_F (PanelTest, LostDeviceIsReportedAndReconnectsByItself)
{
    const int device = vm::plug (L"5");
    makePanel();
    // A short interval between the watcher's looks lets both the loss and the return be noticed
    // within the bounded waits below.
    InstrumentProbe::engine (*instrument).connection().watchIntervalMs.store (20);
    vm::unplug (device);
    // Used both as the end of the wait and as the expected text, so the two cannot drift apart.
    const juce::String lost ("The Manta was unexpectedly disconnected; waiting for it to come back");
    // At most 100 pumps of 10 ms, about a second; it stops as soon as the loss is reported.
    for (int i = 0; i < 100 && status() != lost; ++i)
        pump (10);
    EXPECT_EQ (status(), lost);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    EXPECT_FALSE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Manta lost: waiting for it to come back");

    // The same serial comes back and no button is clicked: the connection must be remade by the
    // watcher alone.
    vm::plug (L"5");
    // Waits on the button's state, because the panel learns of the new connection only through the
    // message loop.
    for (int i = 0; i < 100 && ! button (*panel, "connectButton").getToggleState(); ++i)
        pump (10);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Disconnect");
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Manta 5 connected");
    EXPECT_TRUE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (status(), "Connected successfully to serial 5");
}

// The counterpart of ConnectsAtStartWhenAMantaIsPlugged: here the panel exists first, so the
// watcher has to find the device and tell the panel.
TEST_F (PanelTest, PluggedInAfterStartConnectsWithoutAClick)
{
    makePanel();
    InstrumentProbe::engine (*instrument).connection().watchIntervalMs.store (20);
    const int device = vm::plug (L"1234");
    for (int i = 0; i < 100 && ! button (*panel, "connectButton").getToggleState(); ++i)
        pump (10);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Disconnect");
    EXPECT_EQ (text (label (*panel, "deviceStateLabel")), "Manta 1234 connected");
    EXPECT_TRUE (button (*panel, "connectButton").getToggleState());
    EXPECT_EQ (status(), "Connected successfully to serial 1234");
    // A device found by the watcher must be sent its LED frame just as one found at start is.
    for (int i = 0; i < 100 && vm::writtenReports (device).empty(); ++i)
        pump (10);
    EXPECT_FALSE (vm::writtenReports (device).empty()) << "the pads' LEDs were sent";

    // Connected by the watcher, disconnected by the button as usual.
    click (button (*panel, "connectButton"));
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    EXPECT_EQ (status(), "Disconnected");
}

// Covers a race between the watcher and the user: the engine is connected but the button still
// says "Connect". A click then must mean connect, as the button says, and not toggle the engine's
// real state to disconnected.
TEST_F (PanelTest, AClickOnConnectJustAfterTheWatcherConnectedKeepsTheConnection)
{
    makePanel();
    InstrumentProbe::engine (*instrument).connection().watchIntervalMs.store (20);
    vm::plug (L"88");
    // The watcher connects; the window has not heard of it yet, since the
    // message loop does not run.
    for (int i = 0; i < 300 && InstrumentProbe::engine (*instrument).deviceStatus().state != DeviceState::connected; ++i)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    // Sleeping instead of pumping keeps the watcher's news queued, so the panel stays out of date
    // until the click has been handled.
    auto& connectButton = button (*panel, "connectButton");
    ASSERT_FALSE (connectButton.getToggleState()) << "the button still offers to connect";

    // The helper click() would pump, and the queued news could then arrive before the click.
    // Calling the handler directly fixes the order.
    connectButton.onClick(); // the user's click, handled before the news
    EXPECT_TRUE (connectButton.getToggleState());
    EXPECT_TRUE (InstrumentProbe::engine (*instrument).isPlaying());
    EXPECT_EQ (status(), "Connected successfully to serial 88");
    // Now the queued news is delivered. It reports a connection the panel already shows, so
    // nothing may flip back.
    pump();
    EXPECT_TRUE (connectButton.getToggleState());
    EXPECT_TRUE (InstrumentProbe::engine (*instrument).isPlaying());
    EXPECT_EQ (InstrumentProbe::engine (*instrument).deviceStatus().state, DeviceState::connected);
}

// A disconnect the user asked for is lasting, unlike a lost device: the watcher must leave a
// replugged Manta alone.
TEST_F (PanelTest, AfterTheUsersDisconnectAReplugDoesNotConnect)
{
    const int device = vm::plug (L"77");
    makePanel();
    InstrumentProbe::engine (*instrument).connection().watchIntervalMs.store (20);
    click (button (*panel, "connectButton"));
    ASSERT_EQ (status(), "Disconnected");
    // The loop must have ended before the device is pulled, or the unplugging could be taken for a
    // lost device, which does reconnect.
    ASSERT_TRUE (EngineProbe::loop (InstrumentProbe::engine (*instrument)).waitForThreadToExit (2000));
    vm::unplug (device);
    vm::plug (L"77");
    // Something that must not happen gives nothing to wait for, so the test lets a fixed time
    // pass: about 15 of the watcher's looks at 20 ms each.
    pump (300);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    EXPECT_EQ (status(), "Disconnected");
    EXPECT_FALSE (EngineProbe::device (InstrumentProbe::engine (*instrument)).IsConnected());
}

// The watcher keeps looking and keeps failing on such a device, but the message is given once for
// its looks and once more when the user clicks.
TEST_F (PanelTest, AMantaThatCannotBeOpenedIsNamedOnce)
{
    makePanel();
    InstrumentProbe::engine (*instrument).connection().watchIntervalMs.store (20);
    // Collects the instrument's messages in order. The status line would show the last text alone
    // and could not tell one message from many.
    struct Heard final : Instrument::Listener
    {
        void instrumentMessage (const juce::String& message) override { lines.push_back (message); }
        std::vector<juce::String> lines;
    } heard;
    instrument->addListener (&heard);
    // A reference, so messages that arrive later are seen through it as well.
    const auto& shown = heard.lines;

    vm::plugUnopenable (L"31");
    for (int i = 0; i < 100 && shown.empty(); ++i)
        pump (10);
    // With a look every 20 ms this allows about 15 more failures, none of which may add a message.
    pump (300); // many more looks
    ASSERT_EQ (shown.size(), 1u);
    EXPECT_EQ (shown[0], Instrument::notOpenableMessage);
    EXPECT_TRUE (shown[0].contains ("udev rule /lib/udev/rules.d/70-padweave-manta.rules")) << "where it is installed";
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), "Connect");
    // The device label holds on to the reason, so the user can still read it after the status line
    // has moved on.
    EXPECT_TRUE (text (label (*panel, "deviceStateLabel")).startsWith ("Manta found but cannot be opened"));

    click (button (*panel, "connectButton")); // asked by the user: said again
    instrument->removeListener (&heard);
    ASSERT_EQ (shown.size(), 2u);
    EXPECT_EQ (shown[1], Instrument::notOpenableMessage);
}

// One choice in one combo box: the mode to set first, the box, the item id to choose, a check that
// the choice arrived, and whether it ends a note already held. The item id is not always the value
// stored.
struct BoxCase
{
    const char* name;
    // Finds the box anew in the panel it is given, since the table is built before any panel
    // exists.
    std::function<juce::ComboBox& (MainContentComponent&)> box;
    int id;
    std::function<bool (MainContentComponent&)> applied;
    bool endsHeldNotes; // by a panic, or by changing where notes are sent
    int expressionMode = 1; // the mode chosen first: some boxes serve some modes only
};

void PrintTo (const BoxCase& c, std::ostream* os) { *os << c.name; }

class PanelBoxes : public PanelTest, public ::testing::WithParamInterface<BoxCase> {};

// For each case: choose the mode, hold a note, choose the item, then check both the setting and
// the fate of the note.
TEST_P (PanelBoxes, ChangeTheModel)
{
    const auto& c = GetParam();
    makePanel();
    // The mode comes before the note, because changing the mode ends held notes and would hide
    // what the tested box does.
    choose (box (*panel, "expressionModeBox"), c.expressionMode);
    EngineProbe::device (InstrumentProbe::engine (*instrument)).PadEvent (0, 4, 4, 99); // a held note, which some changes end
    // Without a sounding note the last check would mean nothing, so the test stops here if the
    // press did not start one.
    ASSERT_TRUE (EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (4));
    choose (c.box (*panel), c.id);
    EXPECT_TRUE (c.applied (*panel));
    // Checked both ways: a change that should end the note must do so, and one that should not
    // must leave it sounding.
    EXPECT_EQ (! EngineProbe::player (InstrumentProbe::engine (*instrument)).noteAllocator().isSounding (4), c.endsHeldNotes);
}

// Where the list is not a plain run of numbers, the id is a position: item 6 of the top slider
// stores controller 10, item 5 of the lower one stores 7, and item 2 of the thinning box stores
// 0.2. Channel 12 is simply item 12. The two controller cases first choose mode 2, in which 14-bit
// depends on the controller: item 7 stores 11 and enables the 14-bit box, item 8 stores -1, which
// is no controller number, and disables it. The ExpOut and MpeMembers cases look into the engine
// too, since a changed model alone would route nothing.
INSTANTIATE_TEST_SUITE_P (
    Handlers, PanelBoxes,
    ::testing::Values (
        BoxCase { "Channel", [] (auto& p) -> juce::ComboBox& { return box (p, "channelBox"); }, 12,
                  [] (auto& p) { return p.instrument().model().channel.load() == 12; }, false },
        BoxCase { "ExpressionChannel", [] (auto& p) -> juce::ComboBox& { return box (p, "expChannelBox"); }, 3,
                  [] (auto& p) { return p.instrument().model().expChan.load() == 3; }, false },
        BoxCase { "PolyMono", [] (auto& p) -> juce::ComboBox& { return box (p, "polyMonoBox"); }, 3,
                  [] (auto& p) { return p.instrument().model().polyMono.load() == PolyMono::monoRetrig; }, true },
        BoxCase { "Thin", [] (auto& p) -> juce::ComboBox& { return box (p, "thinBox"); }, 2,
                  [] (auto& p) { return p.instrument().model().thin.load() == 0.2f; }, true },
        BoxCase { "PollInterval", [] (auto& p) -> juce::ComboBox& { return box (p, "pollIntervalBox"); }, 6,
                  [] (auto& p) { return p.instrument().model().pollInterval.load() == 6; }, false },
        BoxCase { "TopSlider", [] (auto& p) -> juce::ComboBox& { return box (p, "slider0Box"); }, 6,
                  [] (auto& p) { return p.instrument().model().slider0CC.load() == 10; }, false },
        BoxCase { "LowerSlider", [] (auto& p) -> juce::ComboBox& { return box (p, "slider1Box"); }, 5,
                  [] (auto& p) { return p.instrument().model().slider1CC.load() == 7; }, false },
        BoxCase { "PadController", [] (auto& p) -> juce::ComboBox& { return box (p, "ccToUseBox"); }, 7,
                  [] (auto& p) { return p.instrument().model().ccToUse.load() == 11 && box (p, "hiResBox").isEnabled(); }, true, 2 },
        BoxCase { "ChannelPressure", [] (auto& p) -> juce::ComboBox& { return box (p, "ccToUseBox"); }, 8,
                  [] (auto& p) { return p.instrument().model().ccToUse.load() == -1 && ! box (p, "hiResBox").isEnabled(); }, false, 2 },
        BoxCase { "HiRes", [] (auto& p) -> juce::ComboBox& { return box (p, "hiResBox"); }, 2,
                  [] (auto& p) { return p.instrument().model().hirescc.load(); }, true },
        BoxCase { "ExpOut", [] (auto& p) -> juce::ComboBox& { return box (p, "expOutBox"); }, 2,
                  [] (auto& p) { return p.instrument().model().exprOut.load() && InstrumentProbe::engine (p.instrument()).midiOutput().expOut.load(); }, true },
        BoxCase { "ExpressionMode", [] (auto& p) -> juce::ComboBox& { return box (p, "expressionModeBox"); }, 4,
                  [] (auto& p) { return p.instrument().model().expressionMode.load() == ExpressionMode::off; }, true },
        BoxCase { "MultiChannels", [] (auto& p) -> juce::ComboBox& { return box (p, "numMultiChannelsBox"); }, 13,
                  [] (auto& p) { return p.instrument().model().numMultiChannels.load() == 13; }, false },
        // A new zone ends the notes that sound in the old one.
        BoxCase { "MpeMembers", [] (auto& p) -> juce::ComboBox& { return box (p, "mpeMembersBox"); }, 1,
                  [] (auto& p) { return p.instrument().model().mpeMembers.load() == 1 && EngineProbe::player (InstrumentProbe::engine (p.instrument())).routingInForce().channelsPerNote == 1; },
                  true, 5 }),
    [] (const ::testing::TestParamInfo<BoxCase>& param) { return std::string (param.param.name); });

// The panel's combo boxes by the setting each is bound to.
static std::map<juce::String, juce::ComboBox*> boxesBySetting (juce::Component& root)
{
    // Walks the whole component tree below root, so a box is found however deeply it is nested.
    // The pointers are valid as long as the panel keeps its children.
    std::map<juce::String, juce::ComboBox*> found;
    // A std::function because the lambda calls itself, which it can do only through a name
    // declared before its body.
    std::function<void (juce::Component&)> walk = [&] (juce::Component& c) {
        if (auto* comboBox = dynamic_cast<juce::ComboBox*> (&c))
        {
            // A box bound to no setting lacks the property, which reads as an empty string, and is
            // passed over.
            const auto key = comboBox->getProperties()[settingbox::boundSetting].toString();
            if (key.isNotEmpty())
            {
                // emplace keeps the first box when the key is already there, and its false result
                // reveals the second.
                EXPECT_TRUE (found.emplace (key, comboBox).second) << "two boxes are bound to " << key;
            }
        }
        for (auto* child : c.getChildren())
            walk (*child);
    };
    walk (root);
    return found;
}

// Driven by the settings description: every panel setting with labels has
// exactly one box, which shows each value the model holds with the label the
// description gives it, and stores each item chosen. A new setting with a box
// is covered here as it is added.
TEST_F (PanelTest, EveryBoxRoundTripsItsSettingAsTheDescriptionHasIt)
{
    makePanel();
    auto boxes = boxesBySetting (*panel);
    std::set<juce::String> visited;
    int valuesTried = 0;

    // Called once for each setting with its rule and its field. The fields differ in type, hence
    // the generic lambda. A return, or an ASSERT that fails, leaves this one call and not the
    // test, so the settings after it are still visited.
    visitPanelSettings (
        [&] (const auto& rule, auto& field) {
            // Recorded before any early return, so the check after the visit can tell a setting
            // without labels from a key the description does not have.
            visited.insert (rule.key);
            if (! rule.hasLabels())
            {
                EXPECT_EQ (boxes.count (rule.key), 0u) << rule.key << " has a box but no labels";
                return;
            }
            // Also guards the next line, where operator[] would add a null pointer for a missing
            // key.
            ASSERT_EQ (boxes.count (rule.key), 1u) << "no box shows " << rule.key;
            auto& shown = *boxes[rule.key];
            const auto items = settingbox::itemsFor (rule);
            ASSERT_EQ (shown.getNumItems(), items.texts.size()) << rule.key;

            for (int i = 0; i < items.texts.size(); ++i)
            {
                const int id = items.firstId + i;
                // Some other item of the same box: the second for the first one, the first for the
                // rest. With ids from 1, item 1 is paired with 2, and item 4 with 1.
                const int otherId = i == 0 ? id + 1 : items.firstId;
                const auto value = settingbox::valueFor (rule, id);
                SCOPED_TRACE (std::string (rule.key) + " item " + items.texts[i].toStdString());

                // From the model to the box: the value is stored directly, and a refresh has to
                // select the matching item and text.
                setting::assign (field, value);
                panel->loadGuiFromModel();
                EXPECT_EQ (shown.getSelectedId(), id);
                EXPECT_EQ (shown.getText(), items.texts[i]);

                // From the box to the model. The box must first show a different item, because
                // choosing the one already selected would send no notification and the handler
                // would go untested.
                setting::assign (field, settingbox::valueFor (rule, otherId));
                panel->loadGuiFromModel();
                choose (shown, id);
                EXPECT_EQ (setting::valueOf (field), value);
                // A handler's error ends in the status line instead of being thrown, so it has to
                // be looked for there.
                EXPECT_FALSE (status().startsWith ("Error")) << status();
                ++valuesTried;
            }
        },
        static_cast<PanelSettings<Shared>&> (data()));

    // The reverse check: a box bound to a misspelt or removed key would be missed by the visit,
    // which goes by the description.
    for (const auto& [key, comboBox] : boxes)
        EXPECT_EQ (visited.count (key), 1u) << "a box is bound to " << key << ", which the description does not visit";
    // Lower bounds on the work done: if the walk or the visit found nothing, the loops above would
    // pass without checking anything.
    EXPECT_GE (boxes.size(), 13u);
    EXPECT_GT (valuesTried, 100);
}

TEST_F (PanelTest, ExpressionModeEnablesItsControls)
{
    makePanel();
    // 14-bit applies to controllers only, so it follows the controller box as
    // well as the mode: the same rule when a mode is chosen and after a load.
    struct Row { int mode, controllerId; bool multi, cc, expOut, hiRes, expChannel; };
    // The rows run on one panel, one after another, so each must also undo what the row before
    // enabled. The first two differ only in the controller item: with 8 the 14-bit box stays
    // disabled, with 1 it is enabled. The last three leave 14-bit disabled whichever item is
    // chosen, since their modes use no controller box.
    for (const auto r : { Row { 2, 8, false, true, true, false, true }, Row { 2, 1, false, true, true, true, true },
                          Row { 3, 1, true, true, false, true, false }, Row { 3, 8, true, true, false, false, false },
                          Row { 4, 1, false, false, false, false, false }, Row { 1, 8, false, false, false, false, false },
                          Row { 5, 1, false, false, false, false, false } })
    {
        // The box may be disabled in the mode left by the row before; setting the selection from
        // code works all the same.
        choose (box (*panel, "ccToUseBox"), r.controllerId);
        choose (box (*panel, "expressionModeBox"), r.mode);
        const auto row = "mode " + std::to_string (r.mode) + ", controller item " + std::to_string (r.controllerId);
        EXPECT_EQ (box (*panel, "numMultiChannelsBox").isEnabled(), r.multi) << row;
        EXPECT_EQ (box (*panel, "ccToUseBox").isEnabled(), r.cc) << row;
        EXPECT_EQ (box (*panel, "expOutBox").isEnabled(), r.expOut) << row;
        EXPECT_EQ (box (*panel, "hiResBox").isEnabled(), r.hiRes) << row;
        EXPECT_EQ (box (*panel, "expChannelBox").isEnabled(), r.expChannel) << row;
        // MPE shows its own member count in the channel count's place.
        const bool mpe = r.mode == 5;
        EXPECT_EQ (box (*panel, "mpeMembersBox").isVisible(), mpe) << row;
        EXPECT_EQ (box (*panel, "mpeMembersBox").isEnabled(), mpe) << row;
        EXPECT_EQ (box (*panel, "numMultiChannelsBox").isVisible(), ! mpe) << row;

        // A refresh must reach the same enabled states from the model alone as the handlers did
        // from the choices.
        panel->loadGuiFromModel();
        EXPECT_EQ (box (*panel, "hiResBox").isEnabled(), r.hiRes) << row << ", shown again from the model";
        EXPECT_EQ (box (*panel, "numMultiChannelsBox").isEnabled(), r.multi) << row << ", shown again from the model";
    }
}

TEST_F (PanelTest, TransposeButtonsMoveTheActiveLayout)
{
    makePanel();
    struct Step { const char* button; int pad0; };
    // Each step starts where the last one ended, and pad0 is the note of pad 0 after it: from 30,
    // an octave up gives 42, a semitone down 41, a semitone up 42 and an octave down 30 again.
    for (const auto s : { Step { "octaveUpButton", 42 }, Step { "semitoneDownButton", 41 },
                          Step { "semitoneUpButton", 42 }, Step { "octaveDownButton", 30 } })
    {
        click (button (*panel, s.button));
        EXPECT_EQ (data().isoLayout.isoNote[0].load(), s.pad0);
    }
}

TEST_F (PanelTest, PanicSendsAllNotesOffAndEndsHeldNotes)
{
    makePanel();
    // The messages are counted exactly below, so expression is switched off before the pad is
    // pressed and can add none.
    data().expressionMode.store (ExpressionMode::off);
    EngineProbe::device (InstrumentProbe::engine (*instrument)).PadEvent (0, 0, 0, 150);
    // Drops the messages that starting the note sent; what follows comes from the button.
    recorder->clear();
    // Turns the alternate output on in the model and in the engine, directly and without the box,
    // which would end the held note itself. Panic must go to the main port even so.
    data().exprOut.store (true);
    InstrumentProbe::engine (*instrument).midiOutput().expOut.store (true);
    click (button (*panel, "panicButton"));
    const auto sent = recorder->messages();
    // One note off for the held pad and sixteen All Notes Off.
    ASSERT_EQ (sent.size(), 17u);
    int allNotesOff = 0;
    for (const auto& s : sent)
    {
        EXPECT_EQ (s.port, MidiIO::Port::main);
        allNotesOff += s.message.isAllNotesOff() ? 1 : 0;
    }
    EXPECT_EQ (allNotesOff, 16);
    // The note ends first, while the receiver still has it.
    EXPECT_EQ (MidiRecorder::describe (sent.front()), "main ch1 off 30 v64");
}

TEST_F (PanelTest, VelocityModeButton)
{
    makePanel();
    // The button's toggle state is the reverse of fastVel: pressed in means the Manta's own
    // velocity. The panel starts in fast mode, so the first click turns it off.
    click (button (*panel, "fastVelButton"));
    EXPECT_FALSE (data().fastVel.load());
    EXPECT_EQ (button (*panel, "fastVelButton").getButtonText(), "Manta Vel Mode");
    EXPECT_TRUE (button (*panel, "fastVelButton").getToggleState());
    click (button (*panel, "fastVelButton"));
    EXPECT_TRUE (data().fastVel.load());
    EXPECT_EQ (button (*panel, "fastVelButton").getButtonText(), "Fast Vel Mode");
}

TEST_F (PanelTest, EditorSelectorsShowTheirEditorsAndSetWhatIsActive)
{
    makePanel();
    click (button (*panel, "expGraph2Button"));
    // Choosing an editor does more than show it: a curve editor also makes its curve the active
    // one, and a layout editor its layout.
    EXPECT_EQ (data().editMode.load(), EditMode::mapperGraph);
    EXPECT_TRUE (isShown (*panel, "mapperGraph"));
    EXPECT_FALSE (isShown (*panel, "lineGraph"));
    // Compares addresses, not contents: the active pointer has to refer to the mapper's own table,
    // so that later edits to it are played.
    EXPECT_EQ (data().activeCurve.load(), data().mapperCurve.curveTable.data());
    EXPECT_EQ (status(), "drag to draw");
    EXPECT_FALSE (button (*panel, "expGraphButton").getToggleState());

    click (button (*panel, "freeLayoutButton"));
    EXPECT_TRUE (isShown (*panel, "arbEditor"));
    EXPECT_TRUE (data().arbActive.load());
    // The note map and the LED mode have to move to the free layout together, or the pads would
    // light by one layout and play the other.
    EXPECT_EQ (data().activeNoteMap.load(), data().arbLayout.arbNote.data());
    EXPECT_EQ (data().activeLedMode.load(), &data().arbLayout.ledMantaModeArb);
    EXPECT_EQ (data().activeCurve.load(), data().mapperCurve.curveTable.data()) << "a layout editor leaves the curve alone";
    EXPECT_EQ (inPanel (*panel, control<juce::Component> (*panel, "arbEditor")), PanelGrid (600, 600).editorArea());
    EXPECT_EQ (status(), "left click for leds, right click for semis, middle or shift click for 8ves");

    click (button (*panel, "isoLayoutButton"));
    EXPECT_FALSE (data().arbActive.load());
    EXPECT_EQ (status(), "click to set LEDs. Use upleft & upright to specify isomorphic layout");

    click (button (*panel, "expGraphButton"));
    // Going back to a curve editor changes the curve and leaves the layout last chosen, here the
    // isomorphic one, in place.
    EXPECT_EQ (data().activeCurve.load(), data().lineGraphCurve.graphMap.data());
    EXPECT_EQ (data().activeNoteMap.load(), data().isoLayout.isoNote.data());
    // Counts the editors found: the one before must be gone, not merely covered by the new one.
    int shown = 0;
    for (const char* editor : { "lineGraph", "mapperGraph", "isoEditor", "arbEditor" })
        shown += isShown (*panel, editor) ? 1 : 0;
    EXPECT_EQ (shown, 1);
}

// The selectors mark the layout and the curve that play, and the layout
// editors say whether theirs plays, at once after every change of what plays:
// a selector clicked, a settings file loaded, an undo and a redo.
TEST_F (PanelTest, ThePlayMarksFollowWhatPlaysAtOnce)
{
    makePanel();
    panel->setSize (800, 600);
    // Writes the marks as four digits in the order of the selectors, line graph, mapper,
    // isomorphic, free, with 1 for a mark. The text of the layout editor's label follows if such
    // an editor is shown, so "0110 playing" is the mapper's curve with the isomorphic layout.
    const auto marksShown = [this] {
        juce::String shown;
        for (const char* id : { "expGraphButton", "expGraph2Button", "isoLayoutButton", "freeLayoutButton" })
            shown << (PanelLook::showsPlayingMark (button (*panel, id)) ? "1" : "0");
        // The shown layout editor's word on its layout.
        if (auto* playing = controls::find<juce::Label> (*panel, "playingLabel"))
            shown << " " << playing->getText();
        return shown;
    };
    const auto show = [this] (const char* selector) { clickButton (button (*panel, selector)); };

    EXPECT_EQ (marksShown(), "1010") << "from the start";
    // Showing the mapper moves the curve's mark from the first digit to the second and leaves the
    // layout's mark alone.
    show ("expGraph2Button");
    EXPECT_EQ (marksShown(), "0110");
    show ("isoLayoutButton");
    EXPECT_EQ (marksShown(), "0110 playing");
    show ("freeLayoutButton");
    EXPECT_EQ (marksShown(), "0101 playing") << "the free layout's editor is shown";

    // A file made while the line graph's editor showed the isomorphic layout.
    const TestFolder folder { "padweave-marks" };
    const auto file = folder.getChildFile ("marks.manta");
    // Default settings, which play the line graph and the isomorphic layout, so loading them
    // changes both marks at once.
    MantaSettings settings;
    ASSERT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
    instrument->loadSettingsFile (file);
    EXPECT_EQ (marksShown(), "1010") << "what the loaded file plays";

    // Undo has to bring back the editor as well as what plays: the label's text is there again
    // because the free layout's editor is.
    panel->undo();
    EXPECT_EQ (marksShown(), "0101 playing") << "the load undone: the free layout shows and plays again";
    panel->redo();
    EXPECT_EQ (marksShown(), "1010");
}

namespace
{
// A pad's colour code (0 off, 1 yellow, 2 red) in an LED frame the device was sent.
int colourInFrame (const vm::OutputReport& report, int pad)
{
    // The report's first byte is its number; the frame follows, yellow pad
    // rows from its byte 0, red ones from its byte 10.
    const auto bit = static_cast<unsigned char> (1u << (pad % 8));
    // Pad 10, for instance, is bit 2 of its row's second byte: byte 2 of the report for yellow and
    // byte 12 for red.
    const auto yellow = report[static_cast<size_t> (1 + pad / 8)] & bit;
    const auto red = report[static_cast<size_t> (11 + pad / 8)] & bit;
    // Red wins if both bits are set.
    return red != 0 ? 2 : (yellow != 0 ? 1 : 0);
}

// What the engine sent last, once it has stopped sending.
vm::OutputReport lastFrameSent (int device)
{
    // First waits, for a bounded time, until any report has been written at all.
    for (int i = 0; i < testtime::limitMs (200) && vm::writtenReports (device).empty(); ++i)
        pump (10);
    // Then waits until 30 ms pass without a new report. The count starts at 0, so the loop is
    // entered only if something was written; after that it repeats while the number still grows.
    size_t count = 0;
    for (int i = 0; i < testtime::limitMs (100) && vm::writtenReports (device).size() != count; ++i)
    {
        count = vm::writtenReports (device).size();
        pump (30);
    }
    const auto written = vm::writtenReports (device);
    // An empty report stands for nothing sent, so a caller can tell that from a frame with all
    // pads dark.
    return written.empty() ? vm::OutputReport {} : written.back();
}
} // namespace

// Compares each pad's colour on the screen with the frame the device was sent, for both layout
// editors in all three LED modes, and allows for the touched pads that the device lights by
// itself.
TEST_F (PanelTest, TheScreenShowsTheColoursTheMantaShows)
{
    const int device = vm::plug (L"8");
    makePanel();
    panel->setSize (800, 600);
    // The two layout editors paint yellow and red in different shades, so each row brings the
    // colours to look for.
    struct EditorShown { const char* selector; const char* editor; juce::Colour yellow, red; };
    // Pad 3 plays a C (red), pad 5 an E (yellow), pad 6 an F (off); 3 and 5 are touched.
    const std::map<int, bool> padsTouched { { 3, true }, { 5, true }, { 6, false }, { 8, false }, { 12, false } };
    for (const auto e : { EditorShown { "isoLayoutButton", "isoEditor", juce::Colours::gold, juce::Colours::red },
                          EditorShown { "freeLayoutButton", "arbEditor", juce::Colours::goldenrod, juce::Colours::indianred } })
    {
        click (button (*panel, e.selector));
        auto& editor = control<LayoutEditor> (*panel, e.editor);
        // Item 1 comes last so that the frame left after the loops should hold both colours, which
        // the final check relies on.
        for (int id : { 2, 3, 1 }) // "Red Only (yellow on touch)", "yellow on touch only", "Red and Yellow"
        {
            // The touches of the round before are lifted before the new mode is chosen, so none of
            // them is in force when its frame is sent.
            for (const auto& [pad, touched] : padsTouched)
                data().touches.store (pad, 0);
            editor.updateTouches();
            // Old reports go first, so that lastFrameSent waits for a frame of the mode chosen
            // next.
            vm::clearWrittenReports();
            box (editor, "mantaLedModeBox").setSelectedId (id, juce::sendNotificationSync);
            const auto frame = lastFrameSent (device);
            // Stops here when nothing was sent, since colourInFrame would read past the end of an
            // empty report.
            ASSERT_FALSE (frame.empty()) << e.editor << ", mode item " << id;

            // The device lights a touched pad yellow by itself in the two touch modes.
            const bool deviceLightsTouches = id != 1;
            // The touches are set only after the frame was read, so the frame shows the colours
            // without touch, and the device's own lighting is added in the expectation below.
            for (const auto& [pad, touched] : padsTouched)
                if (touched)
                    data().touches.store (pad, 30);
            editor.updateTouches();
            const auto image = render (editor);
            for (const auto& [pad, touched] : padsTouched)
            {
                // Pad 3 is red in the frame. Touched in mode item 2 it is expected yellow (1),
                // because the device lights it so; in item 1 it stays red (2). An untouched pad
                // follows the frame in every mode.
                const int expected = touched && deviceLightsTouches ? 1 : colourInFrame (frame, pad);
                const auto fill = padFill (image, editor.padCentres[pad]);
                // Translates the painted colour into colourInFrame's code. Any other colour gives
                // -1, which no expected value equals.
                const int shown = fill == e.yellow ? 1 : (fill == e.red ? 2 : (fill == juce::Colours::grey ? 0 : -1));
                EXPECT_EQ (shown, expected) << e.editor << ", mode item " << id << ", pad " << pad
                                            << (touched ? " (touched)" : "");
            }
        }
    }
    // Guards against a comparison that passed because all frames were dark or of one colour.
    int yellowSent = 0;
    for (int pad = 0; pad < 48; ++pad)
        yellowSent += colourInFrame (lastFrameSent (device), pad) == 1 ? 1 : 0;
    EXPECT_GT (yellowSent, 0) << "the last mode, \"Red and Yellow\", sends both colours";
}

TEST_F (PanelTest, CopyLedsByPadTouchesOnlyThePadColours)
{
    makePanel();
    // Gives the source a pad colour and a pitch-class colour that the free layout does not have,
    // and the target a note of its own, so a copy that takes too much shows up.
    data().isoLayout.padLedArrayIso[7].store (LedColour::red);
    data().isoLayout.pitchClassLedArrayIso[0].store (LedColour::off);
    data().arbLayout.arbNote[3].store (99);
    // Item 3 copies the colours set for single pads and nothing else.
    choose (box (*panel, "copyLedsIsoToFreeBox"), 3);
    EXPECT_EQ (data().arbLayout.padLedArrayArb[7].load(), LedColour::red);
    EXPECT_EQ (data().arbLayout.pitchClassLedArrayArb[0].load(), LedColour::red) << "the pitch-class colours stay";
    EXPECT_EQ (data().arbLayout.arbNote[3].load(), 99);
    // Back on its caption, the box can be used for the same copy again; if it stayed on the item,
    // choosing that once more would send no notification.
    EXPECT_EQ (box (*panel, "copyLedsIsoToFreeBox").getSelectedId(), 1) << "the box returns to its caption";

    data().arbLayout.midiNoteLedArrayArb[60].store (LedColour::yellow);
    data().arbLayout.pitchClassLedArrayArb[5].store (LedColour::yellow);
    // The other direction, with item 5: the colours by MIDI note and by pitch class must both
    // arrive.
    choose (box (*panel, "copyLedsFreeToIsoBox"), 5);
    EXPECT_EQ (data().isoLayout.midiNoteLedArrayIso[60].load(), LedColour::yellow);
    EXPECT_EQ (data().isoLayout.pitchClassLedArrayIso[5].load(), LedColour::yellow);
    EXPECT_EQ (box (*panel, "copyLedsFreeToIsoBox").getSelectedId(), 1);
}

TEST_F (PanelTest, CopyNotesIsoToFree)
{
    makePanel();
    // Moves the isomorphic notes away from their starting values first, so the copy must take the
    // layout as it is now.
    data().transpose (2);
    click (button (*panel, "copyNotesButton"));
    // Runs to 50, past the 48 pads whose colours are counted above, so the last two entries of the
    // note map have to be copied as well.
    for (int pad = 0; pad < 50; ++pad)
        EXPECT_EQ (data().arbLayout.arbNote[pad].load(), data().isoLayout.isoNote[pad].load());
}

TEST_F (PanelTest, ErrorsInHandlersEndInTheStatusLine)
{
    makePanel();
    // Id 0 is how a ComboBox says that nothing is selected, which stands for no PolyMono value.
    // The handler must catch the error, show it and leave the model as it was.
    box (*panel, "polyMonoBox").setSelectedId (0, juce::sendNotificationSync); // nothing selected
    EXPECT_EQ (status(), "Error: polyMono setting error");
    EXPECT_EQ (data().polyMono.load(), PolyMono::polyphonic);
}

TEST_F (PanelTest, EngineErrorsEndInTheStatusLine)
{
    makePanel();
    // An engine error goes through the model's status, not through a control. Reported here on the
    // test's own thread, it reaches the line without a pump.
    data().status.report ("Engine error: something");
    EXPECT_EQ (status(), "Engine error: something");
}

// A settings file to load and what the panel must show afterwards. The settings function changes
// just the fields it names and leaves the rest at their defaults.
struct LoadCase
{
    const char* name;
    std::function<void (MantaSettings&)> settings;
    std::function<void (MainContentComponent&)> check;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }

class PanelAfterLoad : public PanelTest, public ::testing::WithParamInterface<LoadCase> {};

// Sends the settings through a real file, so saving, reading and showing are tested together.
TEST_P (PanelAfterLoad, ShowsTheLoadedSettings)
{
    const auto& c = GetParam();
    makePanel();
    MantaSettings settings;
    c.settings (settings);
    const auto file = juce::File::createTempFile (".manta");
    ASSERT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
    // Loaded as the instrument loads a file: the panel is told to show it.
    ASSERT_TRUE (instrument->loadSettingsFile (file));
    // The file is no longer needed once loaded, and removing it before the checks leaves nothing
    // behind if one of them fails.
    file.deleteFile();
    c.check (*panel);
}

// The three thinning cases fix how numbers are written: 0.2 keeps its decimal while 4 and 8 have
// none. The other cases combine settings that bear on each other, such as a mode with the boxes it
// enables.
INSTANTIATE_TEST_SUITE_P (
    Files, PanelAfterLoad,
    ::testing::Values (
        LoadCase { "Thin02", [] (auto& s) { s.thin = 0.2f; }, [] (auto& p) { EXPECT_EQ (box (p, "thinBox").getText(), "Thinning 0.2"); } },
        LoadCase { "Thin4", [] (auto& s) { s.thin = 4.0f; }, [] (auto& p) { EXPECT_EQ (box (p, "thinBox").getText(), "Thinning 4"); } },
        LoadCase { "Thin8", [] (auto& s) { s.thin = 8.0f; }, [] (auto& p) { EXPECT_EQ (box (p, "thinBox").getText(), "Thinning 8"); } },
        LoadCase { "FreeLayout", [] (auto& s) { s.editMode = EditMode::freeLayout; }, [] (auto& p) {
                      EXPECT_TRUE (button (p, "freeLayoutButton").getToggleState());
                      EXPECT_FALSE (button (p, "expGraphButton").getToggleState());
                      EXPECT_TRUE (isShown (p, "arbEditor"));
                      // The loaded editor must be made active as well as shown, as if its selector
                      // had been clicked.
                      EXPECT_TRUE (p.instrument().model().arbActive.load());
                  } },
        LoadCase { "MultiChannel", [] (auto& s) { s.expressionMode = ExpressionMode::multiChannelCc; s.numMultiChannels = 5; s.ccToUse = 4; }, [] (auto& p) {
                      EXPECT_EQ (box (p, "expressionModeBox").getText(), "Multi channel CC");
                      EXPECT_TRUE (box (p, "numMultiChannelsBox").isEnabled());
                      EXPECT_EQ (box (p, "numMultiChannelsBox").getText(), "5 channel multi");
                      EXPECT_TRUE (box (p, "ccToUseBox").isEnabled());
                      EXPECT_EQ (box (p, "ccToUseBox").getText(), "Pad CC4 Foot");
                      EXPECT_TRUE (box (p, "hiResBox").isEnabled());
                  } },
        LoadCase { "Mpe", [] (auto& s) { s.expressionMode = ExpressionMode::mpe; s.mpeMembers = 1; s.numMultiChannels = 5; }, [] (auto& p) {
                      EXPECT_EQ (box (p, "expressionModeBox").getText(), "MPE");
                      // One member is the case with the singular text. It also shows that the
                      // member count is not taken from numMultiChannels, which is 5 here.
                      EXPECT_TRUE (box (p, "mpeMembersBox").isVisible());
                      EXPECT_EQ (box (p, "mpeMembersBox").getText(), "1 member channel");
                      EXPECT_FALSE (box (p, "numMultiChannelsBox").isVisible());
                      // The box hidden by MPE is still filled from the file, so it is right as
                      // soon as another mode shows it again.
                      EXPECT_EQ (box (p, "numMultiChannelsBox").getText(), "5 channel multi");
                  } },
        LoadCase { "MantaVelocity", [] (auto& s) { s.fastVel = false; }, [] (auto& p) {
                      EXPECT_EQ (button (p, "fastVelButton").getButtonText(), "Manta Vel Mode");
                      EXPECT_FALSE (p.instrument().model().fastVel.load());
                  } },
        LoadCase { "Routing", [] (auto& s) { s.exprOut = true; s.expressionMode = ExpressionMode::ccOneChannel; s.hirescc = true; s.ccToUse = 7; }, [] (auto& p) {
                      EXPECT_EQ (box (p, "expOutBox").getText(), "Exp Out");
                      // Loading must carry the flag through to the engine's MIDI output, since the
                      // box shows only what the model holds.
                      EXPECT_TRUE (InstrumentProbe::engine (p.instrument()).midiOutput().expOut.load());
                      EXPECT_EQ (box (p, "hiResBox").getText(), "14bit CC");
                      EXPECT_TRUE (box (p, "expOutBox").isEnabled());
                  } },
        LoadCase { "Sliders", [] (auto& s) { s.slider0CC = 11; s.slider1CC = 1; s.channel = 16; s.pollInterval = 3; }, [] (auto& p) {
                      EXPECT_EQ (box (p, "slider0Box").getText(), "Sli1 CC11 Exp");
                      EXPECT_EQ (box (p, "slider1Box").getText(), "Sli2 CC1 Mod");
                      EXPECT_EQ (box (p, "channelBox").getText(), "ch 16");
                      EXPECT_EQ (box (p, "pollIntervalBox").getText(), "poll 3ms");
                  } },
        LoadCase { "Intervals", [] (auto& s) { s.upLeft = -3; s.upRight = 4; s.editMode = EditMode::isoLayout; }, [] (auto& p) {
                      EXPECT_EQ (box (p, "upLeftBox").getText(), "-3");
                      EXPECT_EQ (box (p, "upRightBox").getText(), "4");
                      EXPECT_TRUE (button (p, "isoLayoutButton").getToggleState());
                  } }),
    [] (const ::testing::TestParamInfo<LoadCase>& param) { return std::string (param.param.name); });

TEST_F (PanelTest, RefreshStopsAtABadValueAndSaysWhy)
{
    makePanel();
    // No item of the thinning box stands for 0.3, so the refresh cannot choose one and throws.
    data().thin.store (0.3f); // only code can do this; files are checked
    try
    {
        panel->loadGuiFromModel();
        // Reached only if nothing was thrown; without it a refresh that accepted the value would
        // pass.
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        // A refresh throws to its caller, whereas an error in a box's handler is caught and shown
        // in the status line with "Error: " before it.
        EXPECT_STREQ (e.what(), "thin setting error");
    }
}

TEST_F (PanelTest, DestructionStopsTheEngineAndDarkensTheLeds)
{
    const int device = vm::plug (L"9");
    makePanel();
    // Lets the engine run for a moment, so there is a running loop to stop and LEDs may be lit.
    pump (50);
    // The same order as TearDown, done here because the reports have to be read after the
    // instrument is gone.
    recorder.reset();
    panel.reset();
    instrument.reset(); // the engine stops with the instrument, not with its view
    // The simulated device keeps its reports after the engine has let go of it, so the last frame
    // can still be read.
    const auto written = vm::writtenReports (device);
    ASSERT_FALSE (written.empty());
    // Byte 0 is the report's number and is left out. Bytes 1 to 6 hold the yellow rows of the 48
    // pads and 11 to 16 the red ones, so zeros there mean that no pad stays lit.
    for (size_t b : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 13u, 14u, 15u, 16u })
        EXPECT_EQ (written.back()[b], 0) << "report byte " << b;
    // The handle is closed too, which leaves the device free to be opened again.
    EXPECT_EQ (vm::openHandles (device), 0);
}
