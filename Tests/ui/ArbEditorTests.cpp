/*
 * Drives the editor with made-up mouse events and box selections, then checks what reached the
 * layout model, which LEDs were asked for and which colours were painted. Notes and LED colours
 * sit in the model, and the editor leaves a pending LED request in the data object: 50 for all
 * LEDs, a pad number for one, -1 for none. Taking a request also clears it, so a test takes the
 * old one before the step it wants to watch. Parameterised tables cover how button, modifier and
 * half of the pad choose between changing a note and changing a colour.
 */
#include "EditorTestHelpers.h"
#include "ArbEditor.h"
#include "MantaData.h"
#include "ModePrinting.h"

#include <gtest/gtest.h>

namespace
{
// Where a click lands on a pad: above its centre, below it, or level with it.
enum class Half
{
    upper,
    lower,
    level
};

class ArbEditorTest : public ::testing::Test
{
protected:
    // The order matters: setting the size itself requests all LEDs, so the request is taken last
    // and each test starts with none pending.
    void SetUp() override
    {
        data.activateArbLayout();
        arb.setSize (editorWidth, editorHeight);
        render (arb);
        data.takeLedRequest();
    }

    void clickPad (int pad, Half half, juce::ModifierKeys modifiers)
    {
        // y grows downwards, so -8 is above the centre. Eight pixels still land on the pad that is
        // aimed at.
        const float offset = half == Half::upper ? -8.0f : (half == Half::lower ? 8.0f : 0.0f);
        click (arb, arb.padCentres[pad].translated (0.0f, offset), modifiers);
    }

    // The declaration order is needed: layout and arb refer into data, so data must be built first
    // and destroyed last.
    MantaData data;
    ArbLayout& layout = data.arbLayout;
    ArbEditor arb { layout, data.status };
};
} // namespace

TEST_F (ArbEditorTest, LayoutAndControlsAtTheReferenceSize)
{
    EXPECT_EQ (arb.padCentres[47], juce::Point<float> (330, 22)) << "the same honeycomb as the isomorphic editor's";

    EXPECT_EQ (box (arb, "ledSettingBox").getBounds(), juce::Rectangle<int> (356, 8, 414, 21));
    EXPECT_EQ (box (arb, "mantaLedModeBox").getBounds(), juce::Rectangle<int> (356, 34, 414, 21));
    EXPECT_EQ (button (arb, "clearButton").getBounds(), juce::Rectangle<int> (356, 60, 414, 21));
    EXPECT_EQ (label (arb, "helpLabel").getBounds(), juce::Rectangle<int> (356, 112, 414, 108));

    // getItemText counts from 0 and getSelectedId gives the item's ID, so this third entry is the
    // one the tests below select as ID 3.
    EXPECT_EQ (box (arb, "ledSettingBox").getItemText (2), "LEDs by Midi Note");
    EXPECT_EQ (box (arb, "ledSettingBox").getSelectedId(), 1);
    EXPECT_EQ (box (arb, "mantaLedModeBox").getSelectedId(), 1);
    EXPECT_EQ (button (arb, "clearButton").getTooltip(), "turn all LEDs off in current layout mode (Ctrl+Z undoes it)");
    EXPECT_TRUE (label (arb, "helpLabel").getText().startsWith ("Left click to change LEDs. Use upper or lower half"));
    EXPECT_TRUE (label (arb, "helpLabel").getText().endsWith ("middle or shift click for 8ves"));
}

TEST_F (ArbEditorTest, ResizingRequestsAllLeds)
{
    // Any size other than the one from SetUp will do, as JUCE calls resized only when the size
    // changes.
    arb.setSize (600, 200);
    EXPECT_EQ (data.takeLedRequest(), 50);
}

struct NoteClickCase
{
    const char* name;
    juce::ModifierKeys modifiers;
    Half half;
    int note;             // pad 0 starts at 42
    // True when the click goes to the colour and must leave the note alone.
    bool cyclesTheLed;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// NoteClickCase. Without it a failure would print the struct's bytes.
void PrintTo (const NoteClickCase& c, std::ostream* os) { *os << c.name; }

class ArbNoteClicks : public ArbEditorTest, public ::testing::WithParamInterface<NoteClickCase> {};

// Runs in the starting mode, where colours belong to pitch classes. Each click, on a note or a
// colour, asks for all LEDs here.
TEST_P (ArbNoteClicks, ChooseBetweenNotesAndLedsByButtonsAndModifiers)
{
    const auto c = GetParam();
    clickPad (0, c.half, c.modifiers);

    EXPECT_EQ (arb.clickedPad, 0);
    EXPECT_EQ (layout.arbNote[0].load(), c.note);
    // The array counts pitch classes from A: note 69 gives (69 + 3) % 12 = 0, and pad 0's 42 gives
    // 45 % 12 = 9, F#. The index stays with the old note even when the click moved the pad to
    // another.
    EXPECT_EQ (data.takeLedRequest(), 50);
    // Pad 0's pitch class, F#, starts off; only an LED click turns it yellow.
    EXPECT_EQ (layout.pitchClassLedArrayArb[(42 + 3) % 12].load(), c.cyclesTheLed ? LedColour::yellow : LedColour::off);
}

// A right click steps by 1 and a middle click by 12. Shift makes either of the other buttons step
// by 12, so shift with the right button gives 42 + 12 = 54. A plain left click leaves the note and
// sets the colour. The names become part of the test names, so they must be unique and free of
// spaces.
INSTANTIATE_TEST_SUITE_P (
    Clicks, ArbNoteClicks,
    ::testing::Values (NoteClickCase { "RightUpper", rightButton, Half::upper, 43, false },
                       NoteClickCase { "RightLower", rightButton, Half::lower, 41, false },
                       NoteClickCase { "RightLevelCountsAsLower", rightButton, Half::level, 41, false },
                       NoteClickCase { "MiddleUpper", middleButton, Half::upper, 54, false },
                       NoteClickCase { "MiddleLower", middleButton, Half::lower, 30, false },
                       NoteClickCase { "ShiftLeftUpper", shiftLeftButton, Half::upper, 54, false },
                       NoteClickCase { "ShiftLeftLower", shiftLeftButton, Half::lower, 30, false },
                       NoteClickCase { "ShiftRightUpper", shiftRightButton, Half::upper, 54, false },
                       NoteClickCase { "LeftUpperSetsTheLed", leftButton, Half::upper, 42, true },
                       NoteClickCase { "LeftLowerSetsTheLed", leftButton, Half::lower, 42, true }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

struct NoteLimitCase
{
    int from;
    juce::ModifierKeys modifiers;
    Half half;
    int to;
};

// Spells out the click, because these cases have no name and the table's numbers alone would not
// tell which button failed.
void PrintTo (const NoteLimitCase& c, std::ostream* os)
{
    const auto& m = c.modifiers;
    *os << c.from << (m.isRightButtonDown() ? ", right button" : m.isMiddleButtonDown() ? ", middle button" : ", left button") << (m.isShiftDown() ? " + shift" : "")
        << (m.isCtrlDown() ? " + ctrl" : "") << (m.isAltDown() ? " + alt" : "")
        << (c.half == Half::upper ? ", upper half" : ", lower half") << " -> " << c.to;
}

class ArbNoteLimits : public ArbEditorTest, public ::testing::WithParamInterface<NoteLimitCase> {};

// Stores the starting note straight into the model, so a case can begin at a limit or beyond it.
TEST_P (ArbNoteLimits, AStepThatWouldLeaveMidiIsRefused)
{
    const auto c = GetParam();
    layout.arbNote[9].store (c.from);
    clickPad (9, c.half, c.modifiers);
    EXPECT_EQ (layout.arbNote[9].load(), c.to);
}

// A step is refused as a whole, not cut short at the limit: 5 - 12 leaves 5, not 0, and 120 + 12
// leaves 120. Landing exactly on the limit is allowed, as 115 + 12 = 127.
INSTANTIATE_TEST_SUITE_P (Limits, ArbNoteLimits,
                          ::testing::Values (NoteLimitCase { 5, middleButton, Half::lower, 5 },
                                             NoteLimitCase { 127, rightButton, Half::upper, 127 },
                                             NoteLimitCase { 120, shiftLeftButton, Half::upper, 120 },
                                             NoteLimitCase { 0, rightButton, Half::lower, 0 },
                                             NoteLimitCase { 115, middleButton, Half::upper, 127 },
                                             // A silent pad steps back into MIDI, but not further out.
                                             NoteLimitCase { 135, middleButton, Half::lower, 123 },
                                             NoteLimitCase { 130, rightButton, Half::upper, 130 }));

TEST_F (ArbEditorTest, NoteClickOffThePadsChangesNoNoteButRefreshes)
{
    std::vector<int> before;
    for (int pad = 0; pad < 48; ++pad)
        before.push_back (layout.arbNote[pad].load());

    // This point lies on no pad, which clickedPad reports as -1.
    click (arb, { 43.5f, 217.0f }, rightButton);

    EXPECT_EQ (arb.clickedPad, -1);
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (layout.arbNote[pad].load(), before[static_cast<size_t> (pad)]) << pad;
    EXPECT_EQ (data.takeLedRequest(), 50);
}

TEST_F (ArbEditorTest, ARaisedNoteShowsTheColourOfItsNewNote)
{
    // The synchronous notification runs the box's listener before the call returns, so the editor
    // is already in the by-note mode on the next line.
    box (arb, "ledSettingBox").setSelectedId (3, juce::sendNotificationSync);
    layout.midiNoteLedArrayArb[43].store (LedColour::red);
    // Storing a colour does not update what is shown, and pad 0 still plays 42. So the red seen
    // later can only come from the click that raises it to 43.
    ASSERT_EQ (layout.ledsShown[0].load(), LedColour::off);

    clickPad (0, Half::upper, rightButton);

    EXPECT_EQ (layout.ledsShown[0].load(), LedColour::red);
    EXPECT_EQ (padFill (render (arb), arb.padCentres[0]), juce::Colours::indianred);
}

TEST_F (ArbEditorTest, PadsShowGoldenrodAndIndianred)
{
    box (arb, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync);
    // A pad's colour goes from off to yellow on the first click and to red on the second, so pad 9
    // ends yellow, pad 10 red and pad 11 stays off.
    click (arb, arb.padCentres[9]);
    click (arb, arb.padCentres[10]);
    click (arb, arb.padCentres[10]);

    const auto image = render (arb);
    EXPECT_EQ (padFill (image, arb.padCentres[9]), juce::Colours::goldenrod);
    EXPECT_EQ (padFill (image, arb.padCentres[10]), juce::Colours::indianred);
    EXPECT_EQ (padFill (image, arb.padCentres[11]), juce::Colours::grey);
}

TEST_F (ArbEditorTest, ALedClickAsksForItsPadAloneAndSilentPadsIgnoreIt)
{
    box (arb, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync);
    // Changing the mode requests all LEDs; that has to be taken away before the click's own
    // request can be seen.
    data.takeLedRequest();

    click (arb, arb.padCentres[9]);
    EXPECT_EQ (layout.padLedArrayArb[9].load(), LedColour::yellow);
    EXPECT_EQ (data.takeLedRequest(), 9);

    // 140 is above MIDI's 127, so the pad is silent. The refresh brings the layout up to date with
    // the stored note, and the request is cleared again so that -1 can only mean the click asked
    // for nothing.
    layout.arbNote[20].store (140);
    layout.refresh();
    data.takeLedRequest();
    click (arb, arb.padCentres[20]);
    EXPECT_EQ (arb.clickedPad, 20);
    EXPECT_EQ (layout.padLedArrayArb[20].load(), LedColour::off);
    EXPECT_EQ (data.takeLedRequest(), -1);
}

TEST_F (ArbEditorTest, BoxesChangeTheModelAndLoadingSelectsSilently)
{
    box (arb, "ledSettingBox").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (layout.settingModeArb.load(), LedSettingMode::byMidiNote);
    EXPECT_EQ (data.takeLedRequest(), 50);
    box (arb, "mantaLedModeBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (layout.ledMantaModeArb.load(), DeviceLedMode::redOnly);
    // Two loads, since activeLedMode is an atomic pointer to the active layout's own atomic mode.
    // The new value is visible through it because SetUp made this layout the active one.
    EXPECT_EQ (data.activeLedMode.load()->load(), DeviceLedMode::redOnly);

    // Changes the model behind the editor's back, as loading a file would, to values the boxes do
    // not show yet.
    layout.settingModeArb.store (LedSettingMode::byPad);
    layout.ledMantaModeArb.store (DeviceLedMode::redAndYellow);
    data.takeLedRequest();
    arb.loadBoxesFromModel();
    pump(); // an asynchronous notification would arrive now
    EXPECT_EQ (box (arb, "ledSettingBox").getSelectedId(), 2);
    EXPECT_EQ (box (arb, "mantaLedModeBox").getSelectedId(), 1);
    EXPECT_EQ (data.takeLedRequest(), -1) << "no listener ran";
}

TEST_F (ArbEditorTest, ClearButtonClearsTheCurrentMode)
{
    box (arb, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync);
    click (arb, arb.padCentres[4]);
    clickButton (button (arb, "clearButton"));
    EXPECT_EQ (layout.padLedArrayArb[4].load(), LedColour::off);
    // The clear reaches only the mode in use, here the colours by pad. Pitch class A keeps the red
    // it starts with.
    EXPECT_EQ (layout.pitchClassLedArrayArb[0].load(), LedColour::red);
}

TEST_F (ArbEditorTest, ErrorsInClicksGoToTheStatusLine)
{
    // No LED mode has the value 0, so handling a click runs into the error. It must end up as a
    // status message and not escape from the mouse handler.
    layout.settingModeArb.store (static_cast<LedSettingMode> (0));
    ASSERT_NO_THROW (clickPad (0, Half::upper, rightButton));
    ASSERT_NO_THROW (clickPad (0, Half::upper, leftButton));
    EXPECT_EQ (data.status.lastMessage(), "invalid ledsetting Mode");

    data.status.report ("");
    // The box still shows ID 1, as the bad value went straight into the model, so choosing 3 is a
    // change and notifies the listener, which stores a valid mode again.
    box (arb, "ledSettingBox").setSelectedId (3, juce::sendNotificationSync);
    clickPad (0, Half::upper, leftButton);
    EXPECT_EQ (layout.midiNoteLedArrayArb[43].load(), LedColour::yellow) << "the editor works again (pad 0 now plays 43)";
    EXPECT_EQ (data.status.lastMessage(), "");
}
