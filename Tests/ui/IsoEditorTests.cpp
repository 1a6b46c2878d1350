/*
 * Checks the isomorphic-layout editor by driving its real controls and reading back the model, the
 * drawn image and the status line. A click or box change goes through IsoEditor into IsoLayout,
 * which holds the notes, one LED colour array per setting mode and ledsShown, the picture that is
 * painted. Changes that the device must hear about surface through takeLedRequest, where 50 is the
 * whole picture, a pad number is that pad alone and -1 is nothing pending. Tests therefore drain
 * that request before the action they measure. The fixture also paints once first, because pad
 * hits depend on it.
 */
#include "EditorTestHelpers.h"
#include "IsoEditor.h"
#include "MantaData.h"
#include "ModePrinting.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
// Copies atomics into a plain vector, since atomics can't be copied or compared as a whole. The
// caller supplies the length, which must not exceed the array's.
template <typename Values>
auto valuesOf (const Values& values, int count)
{
    std::vector<std::decay_t<decltype (values[0].load())>> result;
    for (int i = 0; i < count; ++i)
        result.push_back (values[i].load());
    return result;
}

// Counts the notifications that reach a box's listeners.
struct CountingListener final : juce::ComboBox::Listener
{
    void comboBoxChanged (juce::ComboBox*) override { ++calls; }
    int calls = 0;
};

// Member order matters here: layout refers into data, and iso is built from both, so data has to
// be declared first and is destroyed last.
class IsoEditorTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        iso.setSize (editorWidth, editorHeight);
        render (iso); // a click finds a pad only once the pads have been painted
        // Discards whatever setup asked for, so a test that later reads -1 knows its own action
        // requested nothing.
        data.takeLedRequest();
    }

    void clickPad (int pad, juce::ModifierKeys modifiers = leftButton) { click (iso, iso.padCentres[pad], modifiers); }

    MantaData data;
    IsoLayout& layout = data.isoLayout;
    IsoEditor iso { layout, data.status };
};
} // namespace

TEST_F (IsoEditorTest, PadGeometryAtTheReferenceSize)
{
    // Pads are numbered left to right from the bottom row, eight to a row. With a 41 pixel step,
    // pad 7 sits at 23 + 7 * 41 = 310. Rows rise by 39, so the sixth row is at 217 - 5 * 39 = 22,
    // and its odd-row shift of 20 puts pad 47 at 43 + 287 = 330.
    EXPECT_EQ (iso.padSize, 41);
    EXPECT_EQ (iso.gridWidth, 348);
    EXPECT_EQ (iso.padCentres[0], juce::Point<float> (23, 217));
    EXPECT_EQ (iso.padCentres[7], juce::Point<float> (310, 217));
    EXPECT_EQ (iso.padCentres[8], juce::Point<float> (43, 178)) << "odd rows are shifted half a pad right";
    EXPECT_EQ (iso.padCentres[47], juce::Point<float> (330, 22));
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_TRUE (iso.padPaths[pad].contains (iso.padCentres[pad])) << pad;
    // This point is 22 above the centre of pad 0, so it lies beyond the rim as well as the
    // hexagon.
    EXPECT_FALSE (iso.padPaths[0].contains ({ 23.0f, 195.0f })) << "the hexagon has radius 20, within its rim of 21";
}

TEST_F (IsoEditorTest, ControlsBesideTheHoneycomb)
{
    // The controls start 8 pixels right of the 348 wide grid, and each row is 26 below the one
    // before: 8, 34, 60, 86, 112.
    EXPECT_EQ (label (iso, "upLeftLabel").getBounds(), juce::Rectangle<int> (356, 8, 207, 21));
    EXPECT_EQ (label (iso, "upRightLabel").getBounds(), juce::Rectangle<int> (564, 8, 207, 21));
    EXPECT_EQ (box (iso, "upLeftBox").getBounds(), juce::Rectangle<int> (356, 34, 138, 21));
    EXPECT_EQ (box (iso, "upRightBox").getBounds(), juce::Rectangle<int> (564, 34, 138, 21));
    EXPECT_EQ (box (iso, "ledSettingBox").getBounds(), juce::Rectangle<int> (356, 60, 414, 21));
    EXPECT_EQ (box (iso, "mantaLedModeBox").getBounds(), juce::Rectangle<int> (356, 86, 414, 21));
    EXPECT_EQ (button (iso, "clearButton").getBounds(), juce::Rectangle<int> (356, 112, 414, 21));
}

TEST_F (IsoEditorTest, BoxesStartWithTheirItemsAndTheDefaults)
{
    for (auto* box : { &box (iso, "upLeftBox"), &box (iso, "upRightBox") })
    {
        ASSERT_EQ (box->getNumItems(), 25);
        // Items run from 12 down to -12 with ids from 1, because JUCE reserves id 0 for no
        // selection. An interval's id is thus 13 minus its value: 5 has id 8 and 7 has id 6. The
        // ids used in later tests follow from this.
        for (int index = 0; index < 25; ++index)
        {
            EXPECT_EQ (box->getItemId (index), index + 1);
            EXPECT_EQ (box->getItemText (index), juce::String (12 - index));
        }
        EXPECT_TRUE (box->isVisible());
        EXPECT_EQ (box->getParentComponent(), &iso);
    }
    EXPECT_EQ (box (iso, "upLeftBox").getSelectedId(), 8);
    EXPECT_EQ (box (iso, "upLeftBox").getText(), "5");
    EXPECT_EQ (box (iso, "upRightBox").getSelectedId(), 6);
    EXPECT_EQ (box (iso, "upRightBox").getText(), "7");
    EXPECT_EQ (box (iso, "upLeftBox").getTooltip(),
               "Defines the isomorphic layout by setting the interval in semitones from any pad to the one on its upper left.");

    EXPECT_EQ (box (iso, "ledSettingBox").getItemText (2), "LEDs by Midi Note number");
    EXPECT_EQ (box (iso, "ledSettingBox").getText(), "LEDs by Pitch Class");
    EXPECT_EQ (box (iso, "mantaLedModeBox").getItemText (1), "Red Only (yellow on touch)");
    EXPECT_EQ (box (iso, "mantaLedModeBox").getText(), "Red and Yellow");
    EXPECT_TRUE (box (iso, "mantaLedModeBox").getTooltip().endsWith ("stored on computer "));
    EXPECT_EQ (button (iso, "clearButton").getButtonText(), "Clear");
    EXPECT_EQ (label (iso, "upLeftLabel").getText(), "Up Left");
    EXPECT_EQ (label (iso, "upRightLabel").getText(), "Up Right");
    // Lets queued notifications arrive first, otherwise the empty status line would prove nothing
    // about asynchronous ones.
    pump();
    EXPECT_EQ (data.status.lastMessage(), "") << "setting the boxes up notified nobody";
}

// One row of the click test: a mode, the pad clicked repeatedly, and what must and must not follow
// it.
struct LedClickCase
{
    const char* name;
    int mode;
    int pad;
    int request;                  // what each click asks the engine to send
    std::vector<int> together;    // pads that change with the clicked one
    std::vector<int> unchanged;   // pads that keep their colour
    std::vector<LedColour> colours; // the clicked pad's colour after each click
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// LedClickCase. It makes failures show the case name instead of raw bytes.
void PrintTo (const LedClickCase& c, std::ostream* os) { *os << c.name; }

// Adds only the parameter interface, because IsoEditorTest already derives from ::testing::Test
// and TestWithParam would bring in a second copy of that base.
class IsoLedClicks : public IsoEditorTest, public ::testing::WithParamInterface<LedClickCase> {};

TEST_P (IsoLedClicks, CycleTheColourOfEveryPadTheModeTies)
{
    const auto c = GetParam();
    // Picking a mode asks for a full resend, which is drained below so that the first click's
    // request is read alone. Mode 1 is already selected, so JUCE sends no notification in that
    // case.
    box (iso, "ledSettingBox").setSelectedId (c.mode, juce::sendNotificationSync);
    data.takeLedRequest();
    std::map<int, LedColour> before;
    for (int pad : c.unchanged)
        before[pad] = layout.ledsShown[pad].load();

    // The clicks accumulate: each starts from the colour the last one left, so the order of the
    // list is part of the expectation.
    for (auto colour : c.colours)
    {
        clickPad (c.pad);
        EXPECT_EQ (iso.clickedPad, c.pad);
        EXPECT_EQ (data.takeLedRequest(), c.request);
        for (int pad : c.together)
            EXPECT_EQ (layout.ledsShown[pad].load(), colour) << "pad " << pad;
        for (int pad : c.unchanged)
            EXPECT_EQ (layout.ledsShown[pad].load(), before[pad]) << "pad " << pad;
    }
}

// Pads 3, 19 and 35 play C (36, 48, 60); pads 12, 28 and 44 play A; pads 6 and 16 play note 42.
constexpr auto off = LedColour::off;
constexpr auto yellow = LedColour::yellow;
constexpr auto red = LedColour::red;

// Colours cycle off, yellow, red, off. C starts red, so its first click gives off, while the other
// two start off. The unchanged pads include near misses: pad 21 plays E like pad 5 but must not
// follow it by pad, and pad 0 plays 30, the same pitch class as 42, but must not follow by note.
// The names become test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (
    Modes, IsoLedClicks,
    ::testing::Values (LedClickCase { "ByPitchClass", 1, 3, 50, { 3, 19, 35 }, { 12, 28, 44, 5, 0 }, { off, yellow, red } },
                       LedClickCase { "ByPad", 2, 5, 5, { 5 }, { 4, 6, 13, 21 }, { yellow, red, off } },
                       LedClickCase { "ByMidiNote", 3, 6, 50, { 6, 16 }, { 0, 5, 7, 18 }, { yellow, red, off } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST_F (IsoEditorTest, ClickBetweenPadsChangesNothing)
{
    const auto shown = valuesOf (layout.ledsShown, 50);
    const auto pitchClasses = valuesOf (layout.pitchClassLedArrayIso, 14);

    // The centres are at x 23 and 64, so 43.5 is 20.5 from both, just past the hexagon radius of
    // 20. The second click, at x 352, falls between the grid's edge at 348 and the controls at
    // 356.
    click (iso, { 43.5f, 217.0f }); // in the gap between pads 0 and 1
    click (iso, { 352.0f, 120.0f }, rightButton);

    EXPECT_EQ (iso.clickedPad, -1);
    EXPECT_EQ (data.takeLedRequest(), -1);
    EXPECT_EQ (valuesOf (layout.ledsShown, 50), shown);
    EXPECT_EQ (valuesOf (layout.pitchClassLedArrayIso, 14), pitchClasses);
}

// Builds its own editor because the fixture's SetUp would already have painted it. The suite name
// differs from the fixture's since GoogleTest forbids mixing TEST and TEST_F in one suite. The
// point clicked is the centre of pad 0, a hit once painted.
TEST (IsoEditor, AClickBeforeTheFirstPaintHitsNoPad)
{
    MantaData data;
    IsoEditor iso { data.isoLayout, data.status };
    iso.setSize (editorWidth, editorHeight);
    data.takeLedRequest();
    click (iso, { 23.0f, 217.0f });
    EXPECT_EQ (iso.clickedPad, -1);
    EXPECT_EQ (data.takeLedRequest(), -1);
}

TEST_F (IsoEditorTest, EveryMouseButtonCyclesTheLed)
{
    // By-pad mode starts pad 9 at off, so two clicks take it through yellow to red; a button that
    // was ignored would leave it yellow.
    box (iso, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync);
    clickPad (9, rightButton);
    clickPad (9, middleButton);
    EXPECT_EQ (layout.padLedArrayIso[9].load(), LedColour::red);
}

TEST_F (IsoEditorTest, PadsShowTheirColoursAndUnknownCodesAsOff)
{
    // Default pitch-class colours: pad 3 plays C (red), pad 5 E (yellow), pad 0 F# (off).
    layout.ledsShown[1].store (static_cast<LedColour> (7));
    // Painting reads ledsShown directly, so the stray code stored above reaches the drawing
    // without a refresh that could replace it.
    const auto image = render (iso);
    EXPECT_EQ (padFill (image, iso.padCentres[3]), juce::Colours::red);
    EXPECT_EQ (padFill (image, iso.padCentres[5]), juce::Colours::gold);
    EXPECT_EQ (padFill (image, iso.padCentres[0]), juce::Colours::grey);
    EXPECT_EQ (padFill (image, iso.padCentres[1]), juce::Colours::grey) << "colour code 7 is drawn as off";
}

TEST_F (IsoEditorTest, PadsOutsideMidiAreSilentOnScreenAndToClicks)
{
    // Up-left 12 and up-right -12: pad 1 plays 6, pad 2 plays -18.
    box (iso, "upLeftBox").setSelectedId (1, juce::sendNotificationSync);
    // One pad to the right adds up-right minus up-left, here -12 - 12 = -24, so the row starting
    // at 30 runs 30, 6, -18.
    box (iso, "upRightBox").setSelectedId (25, juce::sendNotificationSync);
    ASSERT_EQ (layout.isoNote[1].load(), 6);
    ASSERT_EQ (layout.isoNote[2].load(), -18);
    // With every pitch class and pad colour red, a grey pad can only be grey because its note is
    // outside MIDI.
    for (auto& colour : layout.pitchClassLedArrayIso)
        colour.store (LedColour::red);
    for (auto& colour : layout.padLedArrayIso)
        colour.store (LedColour::red);
    // Writing the arrays directly doesn't alter the picture; this rebuilds ledsShown from them.
    layout.refresh();
    layout.ledsShown[10].store (LedColour::red); // a picture not yet refreshed after the notes changed

    const auto image = render (iso);
    EXPECT_EQ (padFill (image, iso.padCentres[1]), juce::Colours::red);
    EXPECT_EQ (padFill (image, iso.padCentres[2]), juce::Colours::grey);
    // Pad 10 is two steps along the second row: 30 - 12 - 48 = -30. The assertion guards the next
    // check, which means something only for a silent pad.
    ASSERT_FALSE (LayoutLeds::isPlayable (layout.isoNote[10].load()));
    EXPECT_EQ (padFill (image, iso.padCentres[10]), juce::Colours::grey) << "a silent pad is grey whatever it holds";
    EXPECT_EQ (NoteLayout::labelOf (-18), "-");
    EXPECT_EQ (NoteLayout::labelOf (128), "-");
    // The octave is the note divided by 12 with nothing subtracted: 30 is 2 * 12 + 6, hence F# and
    // 2.
    EXPECT_EQ (NoteLayout::labelOf (30), "F#2");

    // A silent pad is still found and recorded as clicked, but in each mode the click must leave
    // the colours alone and request nothing.
    for (int mode = 1; mode <= 3; ++mode)
    {
        box (iso, "ledSettingBox").setSelectedId (mode, juce::sendNotificationSync);
        data.takeLedRequest();
        clickPad (2);
        EXPECT_EQ (iso.clickedPad, 2);
        EXPECT_EQ (data.takeLedRequest(), -1) << "mode " << mode;
        EXPECT_EQ (layout.padLedArrayIso[2].load(), LedColour::red);
        EXPECT_EQ (valuesOf (layout.pitchClassLedArrayIso, 12), std::vector<LedColour> (12, LedColour::red));
        EXPECT_EQ (layout.ledsShown[2].load(), LedColour::off);
    }
}

TEST_F (IsoEditorTest, IntervalBoxesRecomputeTheLayoutDroppingATransposition)
{
    // Moves the notes away from their base, so that the 30 expected below shows the recomputation
    // starts afresh instead of shifting the transposed notes.
    data.transpose (5);
    box (iso, "upLeftBox").setSelectedId (13, juce::sendNotificationSync); // 0
    EXPECT_EQ (layout.upLeft, 0);
    EXPECT_EQ (layout.isoNote[0].load(), 30) << "recomputed from note 30";
    EXPECT_EQ (layout.isoNote[1].load(), 37) << "one pad right adds up-right minus up-left";

    box (iso, "upRightBox").setSelectedId (13, juce::sendNotificationSync); // 0
    EXPECT_EQ (layout.upRight, 0);
    // With both intervals 0, no step changes the note, so all 48 pads play the starting note.
    EXPECT_EQ (valuesOf (layout.isoNote, 48), std::vector<int> (48, 30));

    box (iso, "upLeftBox").setSelectedId (25, juce::sendNotificationSync); // -12
    box (iso, "upRightBox").setSelectedId (1, juce::sendNotificationSync); // 12
    // The step right is now 24, and two rows up adds -12 + 12 = 0, so only the odd row's 12
    // counts: 30 + 12 + 7 * 24 = 210. Notes past 127 are stored as they are, not clamped.
    EXPECT_EQ (layout.isoNote[47].load(), 210);
    EXPECT_EQ (data.takeLedRequest(), 50);
}

TEST_F (IsoEditorTest, LedBoxesChangeTheModesAndKeepTheArrays)
{
    // Written behind the editor's back; the mode change that follows rebuilds the picture and
    // brings it into view.
    layout.padLedArrayIso[0].store (LedColour::yellow);
    box (iso, "ledSettingBox").setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (layout.settingModeIso.load(), LedSettingMode::byPad);
    EXPECT_EQ (data.takeLedRequest(), 50);
    EXPECT_EQ (layout.ledsShown[0].load(), LedColour::yellow);
    EXPECT_EQ (layout.ledsShown[3].load(), LedColour::off);

    box (iso, "ledSettingBox").setSelectedId (1, juce::sendNotificationSync);
    EXPECT_EQ (layout.ledsShown[3].load(), LedColour::red) << "switching back shows the older picture again";

    box (iso, "mantaLedModeBox").setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (layout.ledMantaModeIso.load(), DeviceLedMode::yellowOnTouchOnly);
    // The first load gives a pointer to the active mode and the second reads the mode itself, so
    // this checks that the box's change is seen through that pointer.
    EXPECT_EQ (data.activeLedMode.load()->load(), DeviceLedMode::yellowOnTouchOnly);
    EXPECT_EQ (layout.ledsShown[3].load(), LedColour::red) << "the device LED mode leaves the stored colours alone";
}

TEST_F (IsoEditorTest, ClearButtonTurnsOffTheCurrentModesLedsOnly)
{
    // Marks a colour belonging to a mode that isn't selected, to show that clearing stays within
    // the pitch-class array.
    layout.padLedArrayIso[5].store (LedColour::red);
    clickButton (button (iso, "clearButton"));
    EXPECT_EQ (valuesOf (layout.pitchClassLedArrayIso, 14), std::vector<LedColour> (14, LedColour::off));
    EXPECT_EQ (layout.ledsShown[3].load(), LedColour::off);
    EXPECT_EQ (layout.padLedArrayIso[5].load(), LedColour::red);
    EXPECT_EQ (data.takeLedRequest(), 50);
}

TEST_F (IsoEditorTest, LoadBoxesFromModelSelectsWithoutNotifying)
{
    // Listens alongside the editor, so a notification is counted even if it would have no visible
    // effect on the model.
    CountingListener listener;
    for (auto* box : { &box (iso, "upLeftBox"), &box (iso, "upRightBox"), &box (iso, "ledSettingBox"), &box (iso, "mantaLedModeBox") })
        box->addListener (&listener);

    // As a loaded file leaves the fields: the notes are the file's, not recomputed.
    layout.upLeft = -3;
    // All four fields differ from their defaults, so every box really has to change its selection,
    // and a notifying call would be caught.
    layout.upRight = 12;
    layout.settingModeIso.store (LedSettingMode::byMidiNote);
    layout.ledMantaModeIso.store (DeviceLedMode::yellowOnTouchOnly);
    // A recomputation would put 30 back here, so 99 surviving shows that none ran.
    layout.isoNote[0].store (99);
    iso.loadBoxesFromModel();
    pump(); // an asynchronous notification would arrive now

    EXPECT_EQ (box (iso, "upLeftBox").getSelectedId(), 16);
    EXPECT_EQ (box (iso, "upLeftBox").getText(), "-3");
    EXPECT_EQ (box (iso, "upRightBox").getSelectedId(), 1);
    EXPECT_EQ (box (iso, "ledSettingBox").getSelectedId(), 3);
    EXPECT_EQ (box (iso, "mantaLedModeBox").getSelectedId(), 3);
    EXPECT_EQ (listener.calls, 0);
    EXPECT_EQ (layout.isoNote[0].load(), 99);
    EXPECT_EQ (data.takeLedRequest(), -1);

    // The boxes belong to the fixture and outlive this local listener, so they must not keep a
    // pointer to it.
    for (auto* box : { &box (iso, "upLeftBox"), &box (iso, "upRightBox"), &box (iso, "ledSettingBox"), &box (iso, "mantaLedModeBox") })
        box->removeListener (&listener);
}

TEST_F (IsoEditorTest, AClickSaysWhatItHitOnStandardOutput)
{
    // Redirects standard output until the matching call fetches it, so only the click may stand
    // between the two.
    testing::internal::CaptureStdout();
    clickPad (3, rightButton);
    const auto output = testing::internal::GetCapturedStdout();
    // 32 is JUCE's flag for the right button. The pitch class for note 36 is 3, not the 0 that 36
    // modulo 12 would give, so the colour array can't be indexed by a plain remainder. Searching
    // for the text tolerates other output around it.
    EXPECT_NE (output.find ("right click  \nmouseflag 32\nclicked pad 3\nmidinote 36\npitchClass 3\n"), std::string::npos)
        << output;
}

struct FailingCallback
{
    const char* name;
    std::function<void (IsoEditor&)> act;
};

void PrintTo (const FailingCallback& c, std::ostream* os) { *os << c.name; }

// Uses no shared fixture: each case gets its own model and editor, which it then puts into an
// invalid state.
class IsoCallbackErrors : public ::testing::TestWithParam<FailingCallback> {};

TEST_P (IsoCallbackErrors, EndInTheStatusLineAndLeaveTheEditorUsable)
{
    MantaData data;
    auto& layout = data.isoLayout;
    IsoEditor iso { layout, data.status };
    iso.setSize (editorWidth, editorHeight);
    render (iso);
    juce::StringArray shown;
    // Installed after the first paint, so the list holds only messages from the callback under
    // test.
    data.status.onMessage = [&shown] (const juce::String& message) { shown.add (message); };

    // Mode 5 is none of the three the box offers, so code that acts on the mode fails. The error
    // has to be turned into one status message inside the callback and not escape to the caller.
    layout.settingModeIso.store (static_cast<LedSettingMode> (5));
    ASSERT_NO_THROW (GetParam().act (iso));
    EXPECT_EQ (shown, juce::StringArray ("invalid ledsetting Mode"));

    // Recovery goes through the box. It still shows mode 1, since the bad value was stored
    // directly, so picking 3 is a real change and notifies. Pad 0 is the layout's starting point
    // and plays 30 whatever the intervals, so one click turns note 30 from off to yellow even
    // after the interval case.
    box (iso, "ledSettingBox").setSelectedId (3, juce::sendNotificationSync);
    click (iso, iso.padCentres[0]);
    EXPECT_EQ (layout.midiNoteLedArrayIso[30].load(), LedColour::yellow);
    EXPECT_EQ (shown.size(), 1);
}

// Each action enters the editor by a different callback. The box cases choose an id other than the
// current one, such as 9 (interval 4) where 8 is selected, because JUCE doesn't notify when the
// selection stays the same.
INSTANTIATE_TEST_SUITE_P (
    Callbacks, IsoCallbackErrors,
    ::testing::Values (FailingCallback { "PadClick", [] (IsoEditor& e) { click (e, e.padCentres[0]); } },
                       FailingCallback { "ClearButton", [] (IsoEditor& e) { clickButton (button (e, "clearButton")); } },
                       FailingCallback { "LedModeBox",
                                         [] (IsoEditor& e) { box (e, "mantaLedModeBox").setSelectedId (2, juce::sendNotificationSync); } },
                       FailingCallback { "IntervalBox",
                                         [] (IsoEditor& e) { box (e, "upLeftBox").setSelectedId (9, juce::sendNotificationSync); } }),
    [] (const auto& testInfo) { return std::string (testInfo.param.name); });
