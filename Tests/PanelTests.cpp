/*
 * Drives the whole panel through its controls and checks what reaches the model, the status line,
 * the recorded MIDI and a virtual Manta. A test that needs a device at start plugs it before
 * makePanel, because building the panel already tries to connect. Button clicks travel through the
 * message loop and need pumping, while combo boxes notify synchronously. Tables of cases cover the
 * layout, the combo boxes and loaded files; the other tests are single scenarios, some of which
 * set the model directly to reach a state quickly.
 */
#include "MainComponent.h"
#include "MidiRecorder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>

namespace vm = virtualmanta;

namespace
{
// Lets queued messages run for the given time and does not stop early on a condition. Tests that
// wait for something from another thread therefore call it repeatedly with short times and look in
// between.
void pump (int milliseconds = 20)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}

// Clicks a button as a user would: the click goes through the message loop.
void click (juce::Button& button)
{
    // triggerClick merely posts a message. Without the pump after it, the handler would not have
    // run by the time the caller checks the result.
    button.triggerClick();
    pump();
}

// The handler has finished when this returns, so callers can check the model at once without
// pumping. A ComboBox sends no change for an id that is already selected.
void choose (juce::ComboBox& box, int id)
{
    box.setSelectedId (id, juce::sendNotificationSync);
}

juce::String text (const juce::Label& label)
{
    return label.getText();
}

// Shared ground for the panel tests. SetUp deliberately builds no panel, which leaves a test free
// to arrange the virtual devices first; data() and the recorder may be used only after makePanel.
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override { vm::reset(); }

    void TearDown() override
    {
        // The recorder was built on panel->manta.midi, so it has to go while the panel still
        // exists.
        recorder.reset();
        panel.reset();
    }

    void makePanel()
    {
        panel = std::make_unique<MainContentComponent>();
        // Recording starts once the panel is complete, so MIDI sent while it was being built is
        // not among the messages.
        recorder = std::make_unique<MidiRecorder> (panel->manta.midi);
    }

    MantaData& data() { return panel->manta.data; }

    std::unique_ptr<MainContentComponent> panel;
    // Declared after the panel, so that default destruction would also take the recorder first.
    std::unique_ptr<MidiRecorder> recorder;
};

// The rectangle one control should have at one panel size. The control's name must be a key of the
// map in boundsOf.
struct LayoutCase
{
    int width, height;
    const char* control;
    juce::Rectangle<int> bounds;
};

// GoogleTest uses this to show the parameter of a failed case, for example "600x600 channelBox",
// where it would otherwise dump the struct's bytes.
void PrintTo (const LayoutCase& c, std::ostream* os) { *os << c.width << "x" << c.height << " " << c.control; }

// Maps a name from the layout table to a rectangle of the panel. Some names stand for components
// and others, such as editorArea and topBand, for plain rectangles the panel stores. shownEditor
// reads the line graph's bounds, which is right as long as no other editor has been selected, as
// is the case in a newly built panel.
juce::Rectangle<int> boundsOf (MainContentComponent& p, const std::string& name)
{
    // The lambdas hold p by reference and run before this call returns, so none of them can
    // outlast the panel. They are needed because the rectangles must be read after the resize, and
    // just the requested one is evaluated.
    const std::map<std::string, std::function<juce::Rectangle<int>()>> controls {
        { "channelBox", [&] { return p.channelBox.getBounds(); } },
        { "fileBox", [&] { return p.fileBox.getBounds(); } },
        { "pollIntervalBox", [&] { return p.pollIntervalBox.getBounds(); } },
        { "fastVelButton", [&] { return p.fastVelButton.getBounds(); } },
        { "panicButton", [&] { return p.panicButton.getBounds(); } },
        { "connectButton", [&] { return p.connectButton.getBounds(); } },
        { "polyMonoBox", [&] { return p.polyMonoBox.getBounds(); } },
        { "expressionLabel", [&] { return p.expressionLabel.getBounds(); } },
        { "slider0Box", [&] { return p.slider0Box.getBounds(); } },
        { "slider1Box", [&] { return p.slider1Box.getBounds(); } },
        { "expressionModeBox", [&] { return p.expressionModeBox.getBounds(); } },
        { "expChannelBox", [&] { return p.expChannelBox.getBounds(); } },
        { "ccToUseBox", [&] { return p.ccToUseBox.getBounds(); } },
        { "hiResBox", [&] { return p.hiResBox.getBounds(); } },
        { "numMultiChannelsBox", [&] { return p.numMultiChannelsBox.getBounds(); } },
        { "thinBox", [&] { return p.thinBox.getBounds(); } },
        { "expOutBox", [&] { return p.expOutBox.getBounds(); } },
        { "layoutLabel", [&] { return p.layoutLabel.getBounds(); } },
        { "semitoneDownButton", [&] { return p.semitoneDownButton.getBounds(); } },
        { "semitoneUpButton", [&] { return p.semitoneUpButton.getBounds(); } },
        { "octaveDownButton", [&] { return p.octaveDownButton.getBounds(); } },
        { "octaveUpButton", [&] { return p.octaveUpButton.getBounds(); } },
        { "copyNotesButton", [&] { return p.copyNotesButton.getBounds(); } },
        { "copyLedsFreeToIsoBox", [&] { return p.copyLedsFreeToIsoBox.getBounds(); } },
        { "copyLedsIsoToFreeBox", [&] { return p.copyLedsIsoToFreeBox.getBounds(); } },
        { "expGraphButton", [&] { return p.expGraphButton.getBounds(); } },
        { "expGraph2Button", [&] { return p.expGraph2Button.getBounds(); } },
        { "isoLayoutButton", [&] { return p.isoLayoutButton.getBounds(); } },
        { "freeLayoutButton", [&] { return p.freeLayoutButton.getBounds(); } },
        { "statusLabel", [&] { return p.statusLabel.getBounds(); } },
        { "editorArea", [&] { return p.editorArea; } },
        { "topBand", [&] { return p.topBand; } },
        { "leftPanel", [&] { return p.leftPanel; } },
        { "rightPanel", [&] { return p.rightPanel; } },
        { "shownEditor", [&] { return p.manta.data.lineGraph.getBounds(); } },
    };
    // at throws std::out_of_range for an unknown name, so a mistyped case fails instead of
    // comparing against an empty rectangle.
    return controls.at (name)();
}
} // namespace

class PanelLayout : public PanelTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P (PanelLayout, FollowsTheWindowSize)
{
    const auto& c = GetParam();
    makePanel();
    // setSize lays the children out before it returns, so no pump is needed. If the panel already
    // has this size nothing is laid out again, and the layout made during construction is what
    // gets checked.
    panel->setSize (c.width, c.height);
    EXPECT_EQ (boundsOf (*panel, c.control), c.bounds);
}

// At 600x600 every name in boundsOf has a row; the other sizes are samples. Fractions are cut off:
// the channel box's x is 15 at width 600, 30 at 1200 and 12, from 12.5, at 500. The editor area
// starts at 54% of the height and takes 40% of it, giving 324 and 240 at 600. The 800x600 rows
// tell width from height: the editor area keeps y 324 and height 240 while its width grows from
// 585 to 780.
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
        LayoutCase { 600, 600, "thinBox", { 15, 262, 166, 22 } },
        LayoutCase { 600, 600, "expOutBox", { 188, 262, 95, 22 } },
        LayoutCase { 600, 600, "layoutLabel", { 345, 82, 71, 22 } },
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
        LayoutCase { 800, 600, "channelBox", { 20, 20, 85, 20 } },
        LayoutCase { 800, 600, "editorArea", { 10, 324, 780, 240 } }),
    [] (const ::testing::TestParamInfo<LayoutCase>& param) {
        // GoogleTest accepts only letters, digits and underscores here and needs unique names, so
        // a control may appear once per size. The result looks like "600x600_channelBox".
        return std::to_string (param.param.width) + "x" + std::to_string (param.param.height) + "_" + param.param.control;
    });

TEST_F (PanelTest, StartsCompleteWithoutAManta)
{
    makePanel();
    EXPECT_EQ (panel->getWidth(), 600);
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connect");
    EXPECT_FALSE (panel->connectButton.getToggleState());
    EXPECT_EQ (text (panel->statusLabel), "double click to add or remove points") << "the first editor's hint replaces the connection message";
    EXPECT_TRUE (panel->expGraphButton.getToggleState());
    // isShowing is true only for a component inside a visible window, and this test opens none
    // itself, so being a child of the panel is enough.
    EXPECT_TRUE (panel->manta.data.lineGraph.isShowing() || panel->manta.data.lineGraph.getParentComponent() == panel.get());
    EXPECT_FALSE (panel->manta.isThreadRunning());

    EXPECT_EQ (panel->channelBox.getSelectedId(), 1);
    // getItemText and getItemId take an index from 0, while item ids start at 1 or higher. Index
    // 15 is therefore the sixteenth channel.
    EXPECT_EQ (panel->channelBox.getItemText (15), "ch 16");
    EXPECT_EQ (panel->pollIntervalBox.getItemText (0), "1ms");
    EXPECT_EQ (panel->thinBox.getText(), "1");
    EXPECT_EQ (panel->slider0Box.getText(), "Sli1 CC2 Breath");
    EXPECT_EQ (panel->slider1Box.getText(), "Sli2 CC5 Porta");
    // The first choice has id 2 because the id is the number of channels itself; the MultiChannels
    // case below relies on this when id 13 stores 13.
    EXPECT_EQ (panel->numMultiChannelsBox.getItemId (0), 2);
    EXPECT_EQ (panel->numMultiChannelsBox.getText(), "8 channel multi");
    EXPECT_EQ (panel->ccToUseBox.getText(), "Pad Chan Press");
    EXPECT_EQ (panel->expOutBox.getText(), "Normal");
    EXPECT_FALSE (panel->manta.data.exprOut.load());
    EXPECT_FALSE (panel->manta.midi.expOut.load());
    EXPECT_EQ (panel->fileBox.getText(), "file");
    EXPECT_EQ (panel->expOutBox.getTooltip(),
               "Exp Out sends expression messages to alternate midi output for separate processing.  Doesn't apply to PolyAfter");
    EXPECT_EQ (text (panel->expressionLabel), "Expression Settings");
    EXPECT_EQ (text (panel->layoutLabel), "Layout and LED Settings");

    // This starting combination matches none of the rows in ExpressionModeEnablesItsControls: the
    // expression channel is enabled while the other four are not. Those rows apply after a mode
    // has been chosen.
    EXPECT_FALSE (panel->numMultiChannelsBox.isEnabled());
    EXPECT_FALSE (panel->ccToUseBox.isEnabled());
    EXPECT_FALSE (panel->hiResBox.isEnabled());
    EXPECT_FALSE (panel->expOutBox.isEnabled());
    EXPECT_TRUE (panel->expChannelBox.isEnabled());
}

TEST_F (PanelTest, ConnectsAtStartWhenAMantaIsPlugged)
{
    const int device = vm::plug (L"1234");
    makePanel();
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connected to 1234");
    EXPECT_TRUE (panel->connectButton.getToggleState());
    EXPECT_EQ (panel->connectedSerial, 1234);
    EXPECT_TRUE (panel->manta.isThreadRunning());
    EXPECT_EQ (text (panel->statusLabel), "double click to add or remove points");
    // The reports are written while the engine's thread runs, so their arrival cannot be timed
    // exactly. The loop looks up to 100 times, 10 ms apart, and ends at the first report.
    for (int i = 0; i < 100 && vm::writtenReports (device).empty(); ++i)
        pump (10);
    EXPECT_FALSE (vm::writtenReports (device).empty()) << "the pads' LEDs were sent";
}

TEST_F (PanelTest, ConnectButtonTogglesTheConnection)
{
    const int device = vm::plug (L"77");
    makePanel();
    // The panel connected while it was built, so this first click disconnects.
    click (panel->connectButton);
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connect");
    EXPECT_FALSE (panel->connectButton.getToggleState());
    EXPECT_EQ (text (panel->statusLabel), "Disconnected");
    // Waiting for the thread to end, for at most two seconds, comes before counting handles; a
    // thread still finishing could otherwise hold the device open.
    EXPECT_TRUE (panel->manta.waitForThreadToExit (2000));
    EXPECT_EQ (vm::openHandles (device), 0);

    click (panel->connectButton);
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connected to 77");
    EXPECT_TRUE (panel->connectButton.getToggleState());
    // After a click the connection message stays visible, whereas at start the editor's hint takes
    // its place.
    EXPECT_EQ (text (panel->statusLabel), "Connected successfully to serial 77");
    EXPECT_TRUE (panel->manta.isThreadRunning());
}

TEST_F (PanelTest, ConnectWithoutAMantaSaysSo)
{
    makePanel();
    // The click finds no device, so the button must stay off even though a click on a toggle would
    // normally switch it on.
    click (panel->connectButton);
    EXPECT_EQ (text (panel->statusLabel), "Could not find an attached Manta.");
    EXPECT_FALSE (panel->connectButton.getToggleState());
}

TEST_F (PanelTest, LostDeviceIsReported)
{
    const int device = vm::plug (L"5");
    makePanel();
    vm::unplug (device);
    // The loss is noticed some time after the unplug, so the status line is polled for about a
    // second. The expectation that follows repeats the text, so that running out of time shows
    // what the line held instead.
    for (int i = 0; i < 100 && text (panel->statusLabel) != "The Manta was unexpectedly disconnected"; ++i)
        pump (10);
    EXPECT_EQ (text (panel->statusLabel), "The Manta was unexpectedly disconnected");
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connect");
    EXPECT_FALSE (panel->connectButton.getToggleState());

    // After a loss the button must be ready to connect again. This plugs a device with the same
    // serial and checks that one click is enough, with no disconnect in between.
    vm::plug (L"5");
    click (panel->connectButton);
    EXPECT_EQ (panel->connectButton.getButtonText(), "Connected to 5");
}

// One choice in one combo box: which item id to pick, a check that the model took it over, and
// whether the choice must also run panic.
struct BoxCase
{
    const char* name;
    // Returns a reference, and for that reason the lambdas in the table spell out their return
    // type. A deduced type would be a plain ComboBox, which cannot be copied.
    std::function<juce::ComboBox& (MainContentComponent&)> box;
    int id;
    std::function<bool (MainContentComponent&)> applied;
    bool panics;
};

void PrintTo (const BoxCase& c, std::ostream* os) { *os << c.name; }

class PanelBoxes : public PanelTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P (PanelBoxes, ChangeTheModel)
{
    const auto& c = GetParam();
    makePanel();
    panel->manta.padPressure[4] = 99; // panic() forgets it
    choose (c.box (*panel), c.id);
    EXPECT_TRUE (c.applied (*panel));
    // The 99 stored above serves as a trace: it is gone if panic ran and still there if not.
    // Comparing with c.panics therefore catches a missing panic as well as an unwanted one, which
    // would cut off held notes.
    EXPECT_EQ (panel->manta.padPressure[4] == 0, c.panics);
}

// For the channels, the poll interval, the modes and the channel count, the id is the stored
// value. Elsewhere it is a position in the list: id 2 means a thinning of 0.2, id 6 of the top
// slider means CC 10, and id 8 of the pad controller means -1, channel pressure. ExpOut checks two
// flags, since the data and the MIDI output each hold their own.
INSTANTIATE_TEST_SUITE_P (
    Handlers, PanelBoxes,
    ::testing::Values (
        BoxCase { "Channel", [] (auto& p) -> juce::ComboBox& { return p.channelBox; }, 12,
                  [] (auto& p) { return p.manta.data.channel.load() == 12; }, false },
        BoxCase { "ExpressionChannel", [] (auto& p) -> juce::ComboBox& { return p.expChannelBox; }, 3,
                  [] (auto& p) { return p.manta.data.expChan.load() == 3; }, false },
        BoxCase { "PolyMono", [] (auto& p) -> juce::ComboBox& { return p.polyMonoBox; }, 3,
                  [] (auto& p) { return p.manta.data.polyMono.load() == 3; }, true },
        BoxCase { "Thin", [] (auto& p) -> juce::ComboBox& { return p.thinBox; }, 2,
                  [] (auto& p) { return p.manta.data.thin.load() == 0.2f; }, true },
        BoxCase { "PollInterval", [] (auto& p) -> juce::ComboBox& { return p.pollIntervalBox; }, 6,
                  [] (auto& p) { return p.manta.data.pollInterval.load() == 6; }, false },
        BoxCase { "TopSlider", [] (auto& p) -> juce::ComboBox& { return p.slider0Box; }, 6,
                  [] (auto& p) { return p.manta.data.slider0CC.load() == 10; }, false },
        BoxCase { "LowerSlider", [] (auto& p) -> juce::ComboBox& { return p.slider1Box; }, 5,
                  [] (auto& p) { return p.manta.data.slider1CC.load() == 7; }, false },
        BoxCase { "PadController", [] (auto& p) -> juce::ComboBox& { return p.ccToUseBox; }, 7,
                  [] (auto& p) { return p.manta.data.ccToUse.load() == 11 && p.hiResBox.isEnabled(); }, false },
        BoxCase { "ChannelPressure", [] (auto& p) -> juce::ComboBox& { return p.ccToUseBox; }, 8,
                  [] (auto& p) { return p.manta.data.ccToUse.load() == -1 && ! p.hiResBox.isEnabled(); }, false },
        BoxCase { "HiRes", [] (auto& p) -> juce::ComboBox& { return p.hiResBox; }, 2,
                  [] (auto& p) { return p.manta.data.hirescc.load(); }, true },
        BoxCase { "ExpOut", [] (auto& p) -> juce::ComboBox& { return p.expOutBox; }, 2,
                  [] (auto& p) { return p.manta.data.exprOut.load() && p.manta.midi.expOut.load(); }, true },
        BoxCase { "ExpressionMode", [] (auto& p) -> juce::ComboBox& { return p.expressionModeBox; }, 4,
                  [] (auto& p) { return p.manta.data.expressionMode.load() == 4; }, false },
        BoxCase { "MultiChannels", [] (auto& p) -> juce::ComboBox& { return p.numMultiChannelsBox; }, 13,
                  [] (auto& p) { return p.manta.data.numMultiChannels.load() == 13; }, false }),
    [] (const ::testing::TestParamInfo<BoxCase>& param) { return std::string (param.param.name); });

// The rows run on one panel, so each mode starts from the controls the previous one left. That
// tests switching off as well as on: mode 3 has to disable the expression output and channel boxes
// that mode 2 enabled.
TEST_F (PanelTest, ExpressionModeEnablesItsControls)
{
    makePanel();
    struct Row { int mode; bool multi, cc, expOut, hiRes, expChannel; };
    // In the order of Row's fields: mode, multi-channel count, controller, expression output, high
    // resolution, expression channel.
    for (const auto r : { Row { 2, false, true, true, true, true }, Row { 3, true, true, false, true, false },
                          Row { 4, false, false, false, false, false }, Row { 1, false, false, false, false, false } })
    {
        choose (panel->expressionModeBox, r.mode);
        EXPECT_EQ (panel->numMultiChannelsBox.isEnabled(), r.multi) << r.mode;
        EXPECT_EQ (panel->ccToUseBox.isEnabled(), r.cc) << r.mode;
        EXPECT_EQ (panel->expOutBox.isEnabled(), r.expOut) << r.mode;
        EXPECT_EQ (panel->hiResBox.isEnabled(), r.hiRes) << r.mode;
        EXPECT_EQ (panel->expChannelBox.isEnabled(), r.expChannel) << r.mode;
    }
}

// The steps add up on one panel. Pad 0 starts at note 30, so an octave up gives 42, a semitone
// down 41, a semitone up 42 again and an octave down 30.
TEST_F (PanelTest, TransposeButtonsMoveTheActiveLayout)
{
    makePanel();
    // A pointer to member lets the table name a button without a panel; it is bound to the actual
    // panel at the click.
    struct Step { juce::TextButton MainContentComponent::*button; int pad0; };
    for (const auto s : { Step { &MainContentComponent::octaveUpButton, 42 }, Step { &MainContentComponent::semitoneDownButton, 41 },
                          Step { &MainContentComponent::semitoneUpButton, 42 }, Step { &MainContentComponent::octaveDownButton, 30 } })
    {
        click ((*panel).*(s.button));
        EXPECT_EQ (data().isoEditor.isoNote[0].load(), s.pad0);
    }
}

TEST_F (PanelTest, PanicSendsAllNotesOffAndEndsHeldNotes)
{
    makePanel();
    data().expressionMode.store (4);
    // Starts a note by calling the engine directly, with no device involved. Clearing the recorder
    // next removes the note's start, leaving just what panic sends.
    panel->manta.PadEvent (0, 0, 0, 150);
    recorder->clear();
    // Expression output is switched on in both places, the data and the MIDI output, so that the
    // port check below means something: panic has to use the main port even then.
    data().exprOut.store (true);
    panel->manta.midi.expOut.store (true);
    click (panel->panicButton);
    const auto sent = recorder->messages();
    // 16 all-notes-off messages and one note-off for the held pad make 17. This is an ASSERT
    // because sent.back() below would be undefined on an empty list.
    ASSERT_EQ (sent.size(), 17u);
    int allNotesOff = 0;
    for (const auto& s : sent)
    {
        EXPECT_EQ (s.port, MidiIO::Port::main);
        allNotesOff += s.message.isAllNotesOff() ? 1 : 0;
    }
    EXPECT_EQ (allNotesOff, 16);
    // The held note's own ending comes after the all-notes-off messages, with the note number the
    // pad was started with.
    EXPECT_EQ (MidiRecorder::describe (sent.back()), "main ch1 off 30 v0");
}

// The button's toggle state is the reverse of fastVel: on means the Manta's velocity mode, off
// means fast. The model starts with fastVel true, so the first click turns it off.
TEST_F (PanelTest, VelocityModeButton)
{
    makePanel();
    click (panel->fastVelButton);
    EXPECT_FALSE (data().fastVel.load());
    EXPECT_EQ (panel->fastVelButton.getButtonText(), "Manta Vel Mode");
    EXPECT_TRUE (panel->fastVelButton.getToggleState());
    click (panel->fastVelButton);
    EXPECT_TRUE (data().fastVel.load());
    EXPECT_EQ (panel->fastVelButton.getButtonText(), "Fast Vel Mode");
}

// Walks through the four editors on one panel. Curve editors and layout editors set separate
// things: choosing one kind must leave what the other kind made active in place.
TEST_F (PanelTest, EditorSelectorsShowTheirEditorsAndSetWhatIsActive)
{
    makePanel();
    click (panel->expGraph2Button);
    EXPECT_EQ (data().editMode.load(), 2);
    // The panel holds the selected editor as a child and removes the one shown before, which then
    // has no parent at all.
    EXPECT_EQ (data().mapperGraph.getParentComponent(), panel.get());
    EXPECT_EQ (data().lineGraph.getParentComponent(), nullptr);
    // This compares addresses: the active curve points at the editor's own table, so edits to it
    // need no copying to take effect.
    EXPECT_EQ (data().activeCurve.load(), data().mapperGraph.curveTable);
    EXPECT_EQ (text (panel->statusLabel), "drag to draw");
    EXPECT_FALSE (panel->expGraphButton.getToggleState());

    click (panel->freeLayoutButton);
    EXPECT_EQ (data().arbEditor.getParentComponent(), panel.get());
    EXPECT_TRUE (data().arbActive.load());
    EXPECT_EQ (data().activeNoteMap.load(), data().arbEditor.arbNote);
    EXPECT_EQ (data().activeLedMode.load(), &data().arbEditor.ledMantaModeArb);
    EXPECT_EQ (data().activeCurve.load(), data().mapperGraph.curveTable) << "a layout editor leaves the curve alone";
    EXPECT_EQ (data().arbEditor.getBounds(), panel->editorArea);
    EXPECT_EQ (text (panel->statusLabel), "left click for leds, right click for semis, middle or shift click for 8ves");

    click (panel->isoLayoutButton);
    EXPECT_FALSE (data().arbActive.load());
    EXPECT_EQ (text (panel->statusLabel), "click to set LEDs. Use upleft & upright to specify isomorphic layout");

    click (panel->expGraphButton);
    EXPECT_EQ (data().activeCurve.load(), data().lineGraph.graphMap);
    // Returning to a curve editor keeps the layout chosen last, here the isomorphic one, as the
    // source of notes.
    EXPECT_EQ (data().activeNoteMap.load(), data().isoEditor.isoNote);
    int shown = 0;
    // The casts give the list one element type; the four editors are of different classes, and the
    // loop could not deduce a type from them.
    for (juce::Component* editor : { static_cast<juce::Component*> (&data().lineGraph), static_cast<juce::Component*> (&data().mapperGraph),
                                     static_cast<juce::Component*> (&data().isoEditor), static_cast<juce::Component*> (&data().arbEditor) })
        shown += editor->getParentComponent() == panel.get() ? 1 : 0;
    EXPECT_EQ (shown, 1);
}

TEST_F (PanelTest, CopyLedsByPadTouchesOnlyThePadColours)
{
    makePanel();
    // Each value is chosen so that copying too much would show. Pad 7 gets the colour that should
    // travel, the source's pitch class 0 gets 0 where the target holds 2, and the target's note 99
    // would be lost if notes were copied along.
    data().isoEditor.padLedArrayIso[7].store (2);
    data().isoEditor.pitchClassLedArrayIso[0].store (0);
    data().arbEditor.arbNote[3].store (99);
    choose (panel->copyLedsIsoToFreeBox, 3);
    EXPECT_EQ (data().arbEditor.padLedArrayArb[7].load(), 2);
    EXPECT_EQ (data().arbEditor.pitchClassLedArrayArb[0].load(), 2) << "the pitch-class colours stay";
    EXPECT_EQ (data().arbEditor.arbNote[3].load(), 99);
    EXPECT_EQ (panel->copyLedsIsoToFreeBox.getSelectedId(), 1) << "the box returns to its caption";

    data().arbEditor.midiNoteLedArrayArb[60].store (1);
    data().arbEditor.pitchClassLedArrayArb[5].store (1);
    // Id 5 carries the colours by MIDI note and by pitch class, unlike id 3 above, which carried
    // the pad colours and left the pitch classes alone.
    choose (panel->copyLedsFreeToIsoBox, 5);
    EXPECT_EQ (data().isoEditor.midiNoteLedArrayIso[60].load(), 1);
    EXPECT_EQ (data().isoEditor.pitchClassLedArrayIso[5].load(), 1);
    EXPECT_EQ (panel->copyLedsFreeToIsoBox.getSelectedId(), 1);
}

TEST_F (PanelTest, CopyNotesIsoToFree)
{
    makePanel();
    // Shifts the isomorphic notes first. Had the two layouts already held the same notes, the
    // comparison would pass without any copying.
    data().transpose (2);
    click (panel->copyNotesButton);
    for (int pad = 0; pad < 50; ++pad)
        EXPECT_EQ (data().arbEditor.arbNote[pad].load(), data().isoEditor.isoNote[pad].load());
}

TEST_F (PanelTest, ErrorsInHandlersEndInTheStatusLine)
{
    makePanel();
    // Id 0 is how a ComboBox says that nothing is selected, a state a user cannot pick from the
    // list. The change is made silently and the handler is then called directly, so it runs
    // exactly once with the bad selection.
    panel->polyMonoBox.setSelectedId (0, juce::dontSendNotification); // nothing selected
    panel->comboBoxChanged (&panel->polyMonoBox);
    EXPECT_EQ (text (panel->statusLabel), "Error: polyMono setting error");
    // The refused selection must not reach the model, which keeps its starting value.
    EXPECT_EQ (data().polyMono.load(), 1);
}

TEST_F (PanelTest, EngineErrorsEndInTheStatusLine)
{
    makePanel();
    data().status.report ("Engine error: something");
    // Read without pumping: a report made on the message thread has to be in the label as soon as
    // the call returns.
    EXPECT_EQ (text (panel->statusLabel), "Engine error: something");
}

// One settings file and what the panel should show for it. The settings function changes a few
// fields of a default MantaSettings, and check runs after the panel has been refreshed.
struct LoadCase
{
    const char* name;
    std::function<void (MantaSettings&)> settings;
    std::function<void (MainContentComponent&)> check;
};

void PrintTo (const LoadCase& c, std::ostream* os) { *os << c.name; }

class PanelAfterLoad : public PanelTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P (PanelAfterLoad, ShowsTheLoadedSettings)
{
    const auto& c = GetParam();
    makePanel();
    MantaSettings settings;
    // The settings take the whole way round: into a tree, into a file, through the loader into the
    // model and from there to the controls. A value the loader refuses therefore fails the case
    // before the panel is looked at.
    c.settings (settings);
    const auto file = juce::File::createTempFile (".manta");
    // ASSERT, because after a failed save or load the panel would show its old values and the
    // checks would blame the wrong step.
    ASSERT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
    ASSERT_EQ (data().loadFromFile (file).outcome, FileResult::succeeded);
    file.deleteFile();
    // The test refreshes the controls itself after loadFromFile. This call throws when the model
    // holds a value the controls cannot show, as RefreshStopsAtABadValueAndSaysWhy demonstrates.
    panel->loadGuiFromModel();
    c.check (*panel);
}

INSTANTIATE_TEST_SUITE_P (
    Files, PanelAfterLoad,
    ::testing::Values (
        LoadCase { "Thin02", [] (auto& s) { s.thin = 0.2f; }, [] (auto& p) { EXPECT_EQ (p.thinBox.getText(), "0.2"); } },
        LoadCase { "Thin4", [] (auto& s) { s.thin = 4.0f; }, [] (auto& p) { EXPECT_EQ (p.thinBox.getText(), "4"); } },
        LoadCase { "Thin8", [] (auto& s) { s.thin = 8.0f; }, [] (auto& p) { EXPECT_EQ (p.thinBox.getText(), "8"); } },
        LoadCase { "FreeLayout", [] (auto& s) { s.editMode = 4; }, [] (auto& p) {
                      EXPECT_TRUE (p.freeLayoutButton.getToggleState());
                      EXPECT_FALSE (p.expGraphButton.getToggleState());
                      EXPECT_EQ (p.manta.data.arbEditor.getParentComponent(), &p);
                      // Loading edit mode 4 does more than show the free editor: its layout also
                      // becomes the one that is active.
                      EXPECT_TRUE (p.manta.data.arbActive.load());
                  } },
        LoadCase { "MultiChannel", [] (auto& s) { s.expressionMode = 3; s.numMultiChannels = 5; s.ccToUse = 4; }, [] (auto& p) {
                      EXPECT_EQ (p.expressionModeBox.getText(), "Multi channel CC");
                      EXPECT_TRUE (p.numMultiChannelsBox.isEnabled());
                      EXPECT_EQ (p.numMultiChannelsBox.getText(), "5 channel multi");
                      EXPECT_TRUE (p.ccToUseBox.isEnabled());
                      EXPECT_EQ (p.ccToUseBox.getText(), "Pad CC4 Foot");
                      // With mode 3 and a numbered controller, here CC 4, the high-resolution
                      // choice applies; for channel pressure the box is disabled when that
                      // controller is picked.
                      EXPECT_TRUE (p.hiResBox.isEnabled());
                  } },
        LoadCase { "MantaVelocity", [] (auto& s) { s.fastVel = false; }, [] (auto& p) {
                      EXPECT_EQ (p.fastVelButton.getButtonText(), "Manta Vel Mode");
                      EXPECT_FALSE (p.manta.data.fastVel.load());
                  } },
        LoadCase { "Routing", [] (auto& s) { s.exprOut = true; s.expressionMode = 2; s.hirescc = true; s.ccToUse = 7; }, [] (auto& p) {
                      EXPECT_EQ (p.expOutBox.getText(), "Exp Out");
                      // The MIDI output has its own flag beside the one in the data, so a load has
                      // to reach both.
                      EXPECT_TRUE (p.manta.midi.expOut.load());
                      EXPECT_EQ (p.hiResBox.getText(), "14bit CC");
                      // Enabled because of the loaded mode 2; among the modes tried in
                      // ExpressionModeEnablesItsControls, it alone enables this box.
                      EXPECT_TRUE (p.expOutBox.isEnabled());
                  } },
        LoadCase { "Sliders", [] (auto& s) { s.slider0CC = 11; s.slider1CC = 1; s.channel = 16; s.pollInterval = 3; }, [] (auto& p) {
                      EXPECT_EQ (p.slider0Box.getText(), "Sli1 CC11 Exp");
                      EXPECT_EQ (p.slider1Box.getText(), "Sli2 CC1 Mod");
                      EXPECT_EQ (p.channelBox.getText(), "ch 16");
                      EXPECT_EQ (p.pollIntervalBox.getText(), "3ms");
                  } },
        LoadCase { "Intervals", [] (auto& s) { s.upLeft = -3; s.upRight = 4; s.editMode = 3; }, [] (auto& p) {
                      // Intervals can be negative, and the boxes must show the sign.
                      EXPECT_EQ (p.manta.data.isoEditor.upLeftBox.getText(), "-3");
                      EXPECT_EQ (p.manta.data.isoEditor.upRightBox.getText(), "4");
                      EXPECT_TRUE (p.isoLayoutButton.getToggleState());
                  } }),
    [] (const ::testing::TestParamInfo<LoadCase>& param) { return std::string (param.param.name); });

TEST_F (PanelTest, RefreshStopsAtABadValueAndSaysWhy)
{
    makePanel();
    data().thin.store (0.3f); // only code can do this; files are checked
    // A plain try and catch, so that the message can be checked along with the type. If nothing is
    // thrown, FAIL ends the test.
    try
    {
        panel->loadGuiFromModel();
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "thin mode error");
    }
}

TEST_F (PanelTest, DestructionStopsTheEngineAndDarkensTheLeds)
{
    const int device = vm::plug (L"9");
    makePanel();
    // Gives the engine time to send its first reports, so that there are lit LEDs to darken.
    pump (50);
    recorder.reset();
    // Destroying the panel must stop the engine, darken the device and close it before returning;
    // nothing is pumped afterwards to help it along.
    panel.reset();
    const auto written = vm::writtenReports (device);
    // The loop below reads written.back(), which needs at least one report. The virtual device
    // keeps its reports after the panel has gone.
    ASSERT_FALSE (written.empty());
    // Looks at the last report alone, since earlier ones may have lit pads. Bytes 0 and 8 to 10
    // are not in the list and so are not checked.
    for (size_t b : { 1u, 2u, 3u, 4u, 5u, 6u, 7u, 11u, 12u, 13u, 14u, 15u, 16u })
        EXPECT_EQ (written.back()[b], 0) << "report byte " << b;
    EXPECT_EQ (vm::openHandles (device), 0);
}
