// What the window says about the device, the MIDI output and itself: the
// state area, the activity lights, the status line, and text that fits at
// every window size.

#include "InstrumentProbe.h"
#include "EditorTestHelpers.h"
#include "MainComponent.h"
#include "PanelLook.h"
#include "StateArea.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

namespace vm = virtualmanta;

namespace
{
// Compared with the whole text of the label, both by the fixture's tests and as the last row of
// the port table, so a change of wording in the panel has to be made here too.
const char* const midiMissing =
    "MIDI output not available: check /dev/snd/seq and that the snd-seq module is loaded";

// Each test gets an instrument and a panel of its own. The helpers look a control up by its ID and
// read its text at the moment of the call, so a test can change something and ask again without
// holding an old value.
class StateTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The virtual device is put back first, so that the instrument is built against a fresh
        // one and not against what the test before left.
        vm::reset();
        instrument = std::make_unique<Instrument> (Instrument::Options {});
        panel = std::make_unique<MainContentComponent> (*instrument);
    }

    TopBar& topBar() { return control<TopBar> (*panel, "topBar"); }
    juce::String status() { return label (*panel, "statusLabel").getText(); }
    juce::String deviceState() { return label (*panel, "deviceStateLabel").getText(); }
    juce::String midiState() { return label (*panel, "midiStateLabel").getText(); }

    // As on a machine without an ALSA sequencer, whatever this one has.
    void losePorts()
    {
        // Emptying the pointers closes the ports inside the engine without a word to the window;
        // the top bar is therefore told to look at the ports again at once.
        InstrumentProbe::engine (*instrument).midiOutput().mainOutput.reset();
        InstrumentProbe::engine (*instrument).midiOutput().expOutput.reset();
        topBar().showMidiState();
    }

    // The panel is built on a reference to the instrument. Members are destroyed in reverse order,
    // so the panel, declared second, goes while its instrument still exists.
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainContentComponent> panel;
};

// One row: the state and detail handed to the top bar, then the full label text and button text
// expected. The detail is "4321" for a connected device and the reason for one that cannot be
// opened; the other states pass an empty one.
struct DeviceCase
{
    const char* name;
    DeviceShown state;
    const char* detail;
    const char* shown;
    const char* button;
};

// Google Test finds this by the argument's namespace, so it must stay in the same one as
// DeviceCase. Without it a failure would print the row as raw bytes.
void PrintTo (const DeviceCase& c, std::ostream* os) { *os << c.name; }

class DeviceStates : public StateTest, public ::testing::WithParamInterface<DeviceCase> {};
} // namespace

TEST_P (DeviceStates, ShowInTheirOwnPlaceAndTheButtonSaysWhatAClickDoes)
{
    const auto& c = GetParam();
    // The state is set by hand, so every row runs without a device having to reach that state.
    topBar().showDeviceState (c.state, c.detail);
    EXPECT_EQ (deviceState(), c.shown);
    EXPECT_EQ (button (*panel, "connectButton").getButtonText(), c.button);
    // Five of the six states offer "Connect"; only the connected one holds the button down.
    EXPECT_EQ (button (*panel, "connectButton").getToggleState(), c.state == DeviceShown::connected);
    EXPECT_TRUE (label (*panel, "deviceStateLabel").getTooltip().isNotEmpty()) << "it says what to do";

    // Hints and messages have the status line; the state stays.
    for (const char* selector : { "expGraph2Button", "isoLayoutButton", "freeLayoutButton", "expGraphButton" })
    {
        // triggerClick only posts the click. Until pump has run the message loop the editor has
        // not changed, and the check would look too early.
        button (*panel, selector).triggerClick();
        pump();
        EXPECT_EQ (deviceState(), c.shown) << "after " << selector;
    }
    // This is the hint of the editor opened last, so the order of the selectors above matters:
    // with "isoLayoutButton" at the end another hint would stand here.
    EXPECT_EQ (status(), "double click to add or remove points");
    instrument->model().status.report ("Engine error: something");
    EXPECT_EQ (deviceState(), c.shown);
}

// The row's name becomes part of the test's name, which Google Test allows to hold letters, digits
// and underscores only and which must be unique within the suite.
INSTANTIATE_TEST_SUITE_P (
    Each, DeviceStates,
    ::testing::Values (DeviceCase { "Connected", DeviceShown::connected, "4321", "Manta 4321 connected", "Disconnect" },
                       DeviceCase { "NotFound", DeviceShown::notFound, "", "No Manta found", "Connect" },
                       DeviceCase { "Waiting", DeviceShown::waiting, "", "Waiting for the Manta", "Connect" },
                       DeviceCase { "CannotOpen", DeviceShown::cannotOpen, "permission denied",
                                    "Manta found but cannot be opened: permission denied", "Connect" },
                       DeviceCase { "DisconnectedByUser", DeviceShown::disconnectedByUser, "", "Disconnected", "Connect" },
                       DeviceCase { "Lost", DeviceShown::lost, "", "Manta lost: waiting for it to come back", "Connect" }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (StateTest, TheMidiStateAtStartIsWhatThePortsAre)
{
    // Open and closed are worked out separately because one port may be open without the other.
    // Then both are false, and the label must show neither of the two texts below. Asked this way,
    // the test holds on a machine with a sequencer and on one without.
    const bool open = InstrumentProbe::engine (*instrument).midiOutput().isOpen (MidiIO::Port::main) && InstrumentProbe::engine (*instrument).midiOutput().isOpen (MidiIO::Port::expression);
    const bool closed = ! InstrumentProbe::engine (*instrument).midiOutput().isOpen (MidiIO::Port::main) && ! InstrumentProbe::engine (*instrument).midiOutput().isOpen (MidiIO::Port::expression);
    EXPECT_EQ (midiState() == "MIDI out", open);
    EXPECT_EQ (midiState() == midiMissing, closed);
}

TEST_F (StateTest, MissingMidiOutputIsSaidAndKeptSaying)
{
    losePorts();
    EXPECT_EQ (midiState(), midiMissing);
    EXPECT_TRUE (label (*panel, "midiStateLabel").getTooltip().contains ("sudo modprobe snd-seq"));
    EXPECT_FALSE (control<ActivityLight> (*panel, "mainActivityLight").isVisible());

    // Nothing the user does takes its place.
    button (*panel, "isoLayoutButton").triggerClick();
    pump();
    button (*panel, "connectButton").triggerClick();
    pump();
    // Reported after the clicks, since opening an editor writes its hint to the status line. The
    // resize that follows must leave both this message and the MIDI state alone.
    instrument->model().status.report ("Error: something");
    panel->setSize (1000, 700);
    EXPECT_EQ (midiState(), midiMissing);
    EXPECT_EQ (status(), "Error: something");
}

// The state area stands alone here, without an instrument or a panel, so combinations that a real
// machine seldom has can be given as plain flags.
TEST (StateAreaMidi, EachCombinationOfPorts)
{
    struct Row { bool main, expression; const char* shown; bool lightsShown; };
    StateArea area;
    area.setSize (400, 24);
    for (const auto& r : { Row { true, true, "MIDI out", true },
                           Row { true, false, "MIDI port \"MantaExpOut\" not available: check /dev/snd/seq and that the "
                                              "snd-seq module is loaded", false },
                           Row { false, true, "MIDI port \"MantaMainOut\" not available: check /dev/snd/seq and that the "
                                              "snd-seq module is loaded", false },
                           Row { false, false, midiMissing, false } })
    {
        // The same area goes through all four rows, so each row also shows that the text and
        // lights of the row before are replaced.
        area.showMidi (r.main, r.expression);
        EXPECT_EQ (label (area, "midiStateLabel").getText(), r.shown);
        // Being visible depends on both ports, being available on the light's own port. With only
        // main open, the main light is available yet hidden.
        EXPECT_EQ (control<ActivityLight> (area, "mainActivityLight").isVisible(), r.lightsShown);
        EXPECT_EQ (control<ActivityLight> (area, "mainActivityLight").isAvailable(), r.main);
        EXPECT_EQ (control<ActivityLight> (area, "expActivityLight").isAvailable(), r.expression);
    }
}

// Time is passed in as milliseconds, so the test sets the clock itself and never waits for a flash
// to end.
TEST (ActivityLights, FlashWhenTheirPortsCountMoves)
{
    StateArea area;
    area.setSize (400, 24);
    StateArea::MessageCounts counts { 7, 3 }; // sent before the window looked
    // Captured by reference: a change to counts below is what the area reads at its next look.
    area.readMessageCounts = [&counts] { return counts; };
    auto& mainLight = control<ActivityLight> (area, "mainActivityLight");
    auto& expressionLight = control<ActivityLight> (area, "expActivityLight");

    // The first look only takes 7 and 3 as the starting point. Measured against zero, they would
    // light both lamps as soon as the window opens.
    area.checkActivity (1000);
    EXPECT_FALSE (mainLight.isLit()) << "old messages do not light";
    EXPECT_FALSE (expressionLight.isLit());

    counts[0] += 1;
    area.checkActivity (1030);
    EXPECT_TRUE (mainLight.isLit());
    EXPECT_FALSE (expressionLight.isLit()) << "each port has its own light";

    // One millisecond before the end and one after it; the exact moment is left open.
    area.checkActivity (1030 + StateArea::lightMs - 1);
    EXPECT_TRUE (mainLight.isLit()) << "a flash lasts long enough to be seen";
    area.checkActivity (1030 + StateArea::lightMs + 1);
    EXPECT_FALSE (mainLight.isLit());

    // A stream of messages keeps it lit; the other port lights on its own.
    for (juce::uint32 t = 2000; t < 2400; t += 33)
    {
        counts[0] += 5;
        counts[1] += 1;
        area.checkActivity (t);
        EXPECT_TRUE (mainLight.isLit()) << t;
        EXPECT_TRUE (expressionLight.isLit()) << t;
    }

    // What it draws: the lit lamp differs from the dark one.
    counts[0] += 1;
    area.checkActivity (3000);
    const auto lit = render (mainLight);
    // No message has come since 3000 and twice the flash time has passed, so the same light is now
    // drawn dark.
    area.checkActivity (3000 + 2 * StateArea::lightMs);
    const auto dark = render (mainLight);
    // A point inside the lamp, in whole pixels: a light 20 high would give x = 20 * 35 / 100 + 1 =
    // 8 and y = 10. If the lamp is drawn elsewhere, this has to follow, or both pictures may show
    // the same background here.
    const juce::Point<int> lamp { mainLight.getHeight() * 35 / 100 + 1, mainLight.getHeight() / 2 };
    EXPECT_NE (lit.getPixelAt (lamp.x, lamp.y), dark.getPixelAt (lamp.x, lamp.y));
}

TEST (MidiCounts, MessagesToAClosedPortAreNotCounted)
{
    // The opener ignores the name it is given and returns no output, so both ports are closed on
    // any machine. The sends must cope with that and leave the counts at zero.
    MidiIO midi { [] (const juce::String&) { return std::unique_ptr<juce::MidiOutput>(); } };
    midi.sendNoteOn (1, 60, 100);
    midi.sendContController (MidiIO::Port::expression, 1, 7, 100);
    EXPECT_EQ (midi.messagesSent (MidiIO::Port::main), 0u) << "nothing went out";
    EXPECT_EQ (midi.messagesSent (MidiIO::Port::expression), 0u);
}

TEST_F (StateTest, ACancelledLoadClearsAnOldError)
{
    instrument->model().status.report ("Could not load \"old.manta\": there is no such file. Nothing was changed.");
    // An empty File is what a cancelled dialog gives; replacing the chooser also keeps a real
    // dialog from opening.
    topBar().chooseFileToLoad = [] { return juce::File(); };
    // The synchronous notification runs the menu's action before the call returns, so no pump is
    // needed.
    box (*panel, "fileBox").setSelectedId (4, juce::sendNotificationSync); // "load"
    EXPECT_EQ (status(), "double click to add or remove points") << "the editor's hint again";
}

// If every layout wrote the hint again, a resize would wipe out a message the user has not read
// yet. Only a change of editor may do that.
TEST_F (StateTest, HintsReplaceMessagesOnlyWhenTheEditorChanges)
{
    instrument->model().status.report ("Saved settings to \"a.manta\"");
    panel->setSize (700, 700); // lays the same editor out again
    EXPECT_EQ (status(), "Saved settings to \"a.manta\"");
    button (*panel, "isoLayoutButton").triggerClick();
    pump();
    EXPECT_EQ (status(), "click to set LEDs. Use upleft & upright to specify isomorphic layout");
}

TEST_F (StateTest, LongMessagesAreNotCut)
{
    panel->setSize (500, 500);
    const juce::String shortMessage ("Disconnected");
    const juce::String longMessage (
        "Loaded \"my favourite settings for the evening.manta\". Not in the file, left at their defaults: fastVel, "
        "channel, pollInterval, thin and 3 more");
    auto& line = label (*panel, "statusLabel");

    instrument->model().status.report (shortMessage);
    // Read before the long message arrives, since the same label then takes another font.
    const float shortFont = line.getFont().getHeight();
    instrument->model().status.report (longMessage);
    EXPECT_EQ (line.getText(), longMessage);
    // The texts found are joined and compared with an empty string, so that a failure prints which
    // ones are cut and not just how many.
    EXPECT_EQ (textsNotShownWhole (control<juce::Component> (*panel, "statusLine")).joinIntoString ("\n"), "");
    EXPECT_LT (line.getFont().getHeight(), shortFont) << "smaller, on two lines";
    EXPECT_EQ (line.getTooltip(), longMessage) << "and whole in the tooltip";
}

namespace
{
struct WindowSize
{
    int width, height;
};

void PrintTo (const WindowSize& s, std::ostream* os) { *os << s.width << "x" << s.height; }

// Every TEST_P of this suite runs once for each window size in the list further down.
class TextFitting : public StateTest, public ::testing::WithParamInterface<WindowSize> {};
} // namespace

TEST_P (TextFitting, NoTextIsCutInAnyEditor)
{
    panel->setSize (GetParam().width, GetParam().height);
    // The longest texts the panel shows of its own.
    losePorts();
    topBar().showDeviceState (DeviceShown::cannotOpen, "permission denied");
    instrument->model().status.report ("Could not load \"settings.manta\", the settings file used last, because there is "
                                     "no such file. Started with the default settings.");
    box (*panel, "expressionModeBox").setSelectedId (3, juce::sendNotificationSync); // enables every box

    // Each editor is opened in turn, with the warnings and the long status message still showing,
    // so they are measured beside every editor.
    for (const char* selector : { "expGraphButton", "expGraph2Button", "isoLayoutButton", "freeLayoutButton" })
    {
        button (*panel, selector).triggerClick();
        pump();
        EXPECT_EQ (textsNotShownWhole (*panel).joinIntoString ("\n"), "") << "with " << selector;
    }
}

// The smallest text a musician reads at a glance: 9 px in the smallest
// window, a pixel more for each 100 the window's smaller side grows.
float readableHeightFor (WindowSize size)
{
    // The smaller side decides: 500 x 1200 gives 9 px, 1200 x 900 gives 9 + 4 = 13 px and 1200 x
    // 1200 gives 16 px.
    return 9.0f + static_cast<float> (juce::jmin (size.width, size.height) - 500) / 100.0f;
}

TEST_P (TextFitting, NoTextIsBelowAReadableSize)
{
    panel->setSize (GetParam().width, GetParam().height);
    const float readable = readableHeightFor (GetParam());
    // The MIDI state as it usually is: the caption and the two lights.
    EXPECT_EQ (textsSmallerThan (control<juce::Component> (*panel, "stateArea"), readable).joinIntoString ("\n"), "");

    // From here on the warning takes the place of the caption and hides the lights, so the usual
    // state had to be measured before this.
    losePorts();
    topBar().showDeviceState (DeviceShown::cannotOpen, "permission denied");
    box (*panel, "expressionModeBox").setSelectedId (3, juce::sendNotificationSync); // enables every box
    for (const char* selector : { "expGraphButton", "expGraph2Button", "isoLayoutButton", "freeLayoutButton" })
    {
        button (*panel, selector).triggerClick();
        pump();
        EXPECT_EQ (textsSmallerThan (*panel, readable).joinIntoString ("\n"), "") << "with " << selector;
    }
}

TEST_P (TextFitting, WarningsAreAsLargeAsTheLabelsAroundThem)
{
    panel->setSize (GetParam().width, GetParam().height);
    losePorts();
    topBar().showDeviceState (DeviceShown::cannotOpen, "check the udev rule");
    EXPECT_GE (label (*panel, "deviceStateLabel").getFont().getHeight(), readableHeightFor (GetParam()));
    EXPECT_GE (label (*panel, "midiStateLabel").getFont().getHeight(), readableHeightFor (GetParam()));
}

TEST_P (TextFitting, ButtonTextFollowsTheHeight)
{
    panel->setSize (GetParam().width, GetParam().height);
    for (const char* id : { "panicButton", "connectButton", "fastVelButton", "expGraphButton", "isoLayoutButton",
                            "semitoneUpButton", "copyNotesButton" })
    {
        // The cast to a reference throws if the ID belongs to another kind of button, which fails
        // the test instead of measuring the wrong thing.
        auto& b = dynamic_cast<juce::TextButton&> (button (*panel, id));
        const float font = b.getLookAndFeel().getTextButtonFont (b, b.getHeight()).getHeight();
        // Its share of the height, unless the width allows no more.
        const bool followsHeight = std::abs (font - PanelLook::textShare * static_cast<float> (b.getHeight())) < 0.01f;
        // The text's width in this font, after the squeeze allowed, comes within 3 px of the room
        // there is: in an area 60 px wide it must take at least 57. A font smaller than its share
        // of the height is accepted only then.
        const bool fillsWidth = juce::Font (font).getStringWidthFloat (b.getButtonText()) * controls::squash
                                >= static_cast<float> (PanelLook::textAreaOf (b).getWidth()) - 3.0f;
        EXPECT_TRUE (followsHeight || fillsWidth) << id << ": font " << font << " in a button " << b.getHeight() << " high";
        // Holds for text limited by the width as well: a button 40 px high needs a font of at
        // least 10 px.
        EXPECT_GE (font, 0.25f * static_cast<float> (b.getHeight())) << id;
    }
}

INSTANTIATE_TEST_SUITE_P (Sizes, TextFitting,
                          ::testing::Values (WindowSize { 500, 500 }, WindowSize { 600, 600 }, WindowSize { 1200, 1200 },
                                             WindowSize { 500, 1200 }, WindowSize { 1200, 500 }, WindowSize { 500, 1000 },
                                             WindowSize { 1000, 500 }, WindowSize { 1200, 900 }),
                          [] (const auto& testInfo) {
                              return std::to_string (testInfo.param.width) + "x" + std::to_string (testInfo.param.height);
                          });

TEST (TextCheck, FindsTextThatIsCut)
{
    // The check the window's tests rely on, on text that cannot fit.
    juce::Component parent;
    juce::Label narrow;
    narrow.setComponentID ("narrow");
    narrow.setText ("Layout and LED Settings", juce::dontSendNotification);
    parent.addAndMakeVisible (narrow);
    parent.setSize (100, 40);
    narrow.setBounds (0, 0, 40, 20);
    EXPECT_EQ (textsNotShownWhole (parent).size(), 1);

    controls::fitText (narrow, 0.7f);
    narrow.setBounds (0, 0, 100, 40);
    // Fitted a second time because the first fit was made for a label 40 px wide. The font has to
    // be worked out again once the bounds have changed.
    controls::fitText (narrow, 0.7f);
    EXPECT_EQ (textsNotShownWhole (parent).size(), 0) << "once fitted to a label that can hold it";
}
