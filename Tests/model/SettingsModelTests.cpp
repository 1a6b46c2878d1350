/*
 * Checks the settings model behind the pads: default values, the two note layouts, transposition,
 * undo and redo, LED colours, tunings and status messages. A test that needs settings builds its
 * own MantaData, changes its atomics or calls its methods, then compares the resulting notes,
 * shown colours and LED request with values worked out by hand. Notes feed the colours: a layout
 * derives ledsShown from its note map, its setting mode and the colour array belonging to that
 * mode. Colour arrays written directly show up only after a refresh, whereas transpose, clearLEDs
 * and apply update the shown colours themselves.
 */
#include "MantaData.h"
#include "ModePrinting.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Loads each atomic into a plain int, so that whole maps can be compared and searched with
// ordinary vector operations. The default of 48 covers the pads; a caller passes 50 to include the
// two spare entries behind them, which transposition moves as well.
template <typename Notes>
std::vector<int> notesOf (const Notes& notes, int count = 48)
{
    std::vector<int> result;
    for (int i = 0; i < count; ++i)
        result.push_back (notes[i].load());
    return result;
}

// Stops at the 48 pads, so the spare entries of the shown picture play no part in a comparison.
template <typename Shown>
std::vector<LedColour> shownOf (const Shown& shown)
{
    std::vector<LedColour> result;
    for (int pad = 0; pad < 48; ++pad)
        result.push_back (shown[pad].load());
    return result;
}

// The default pitch-class colours by name: A and C red, E flat and E yellow.
LedColour defaultColourForName (const juce::String& name)
{
    // The spelling has to match getNoteNameFromNumber, which mixes flats and sharps: "Eb" and
    // "Bb", but "F#" and "G#". A "D#" here would never match and would fall through to off.
    if (name == "A" || name == "C")
        return LedColour::red;
    if (name == "Eb" || name == "E")
        return LedColour::yellow;
    return LedColour::off;
}
} // namespace

TEST (SettingsModel, Defaults)
{
    MantaData data;
    EXPECT_EQ (data.editMode.load(), EditMode::lineGraph);
    EXPECT_EQ (data.channel.load(), 1);
    EXPECT_EQ (data.expChan.load(), 1);
    EXPECT_EQ (data.polyMono.load(), PolyMono::polyphonic);
    EXPECT_FLOAT_EQ (data.thin.load(), 1.0f);
    EXPECT_EQ (data.pollInterval.load(), 1);
    EXPECT_TRUE (data.fastVel.load());
    EXPECT_EQ (data.slider0CC.load(), 2);
    EXPECT_EQ (data.slider1CC.load(), 5);
    EXPECT_EQ (data.numMultiChannels.load(), 8);
    EXPECT_EQ (data.mpeMembers.load(), 15);
    EXPECT_EQ (data.expressionMode.load(), ExpressionMode::polyAftertouch);
    EXPECT_EQ (data.ccToUse.load(), -1);
    EXPECT_FALSE (data.hirescc.load());
    EXPECT_FALSE (data.exprOut.load()) << "the model, the MIDI routing and the panel all start at Normal";
    // The default isomorphic notes checked further down follow from these three numbers: rows
    // climb by 7 and 5 in turn from note 30, and neighbours in a row differ by 7 - 5 = 2.
    EXPECT_EQ (data.isoLayout.upLeft, 5);
    EXPECT_EQ (data.isoLayout.upRight, 7);
    EXPECT_EQ (data.isoLayout.baseNote, 30);
    EXPECT_EQ (data.isoLayout.settingModeIso.load(), LedSettingMode::byPitchClass);
    EXPECT_EQ (data.arbLayout.ledMantaModeArb.load(), DeviceLedMode::redAndYellow);
}

// These are address comparisons: the active pointers must lead into this object's own arrays, not
// to copies, so that a reader following them sees later edits. They have to be valid straight
// after construction, before any activate call.
TEST (SettingsModel, ActivePointersFromTheStart)
{
    MantaData data;
    EXPECT_EQ (data.activeNoteMap.load(), data.isoLayout.isoNote.data());
    EXPECT_EQ (data.activeLedMode.load(), &data.isoLayout.ledMantaModeIso);
    EXPECT_FALSE (data.arbActive.load());
    EXPECT_EQ (data.activeCurve.load(), data.lineGraphCurve.graphMap.data()) << "a curve is active before any editor is shown";
    EXPECT_EQ (data.ledRequest.load(), 50) << "constructing the iso layout requests all LEDs";
}

TEST (SettingsModel, DefaultIsomorphicRows)
{
    MantaData data;
    // Starting from base note 30, the row starts add upRight (7) and upLeft (5) alternately: 30,
    // 37, 42, 49, 54, 61. Each column adds 7 - 5 = 2, so pad 47, in row 5 and column 7, plays 61 +
    // 14 = 75.
    const int rowStarts[] = { 30, 37, 42, 49, 54, 61 };
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ (data.isoLayout.isoNote[row * 8 + column].load(), rowStarts[row] + 2 * column) << "row " << row;
    // Entries 48 and 49 belong to no pad and start at 0 instead of continuing the pattern.
    EXPECT_EQ (data.isoLayout.isoNote[48].load(), 0);
    EXPECT_EQ (data.isoLayout.isoNote[49].load(), 0);
}

TEST (SettingsModel, DefaultFreeLayout)
{
    MantaData data;
    // Offsets from note 42. Two rows a semitone apart form a pair and each pair lies 7 above the
    // last, so pad 47 plays 42 + 15 + 14 = 71.
    const int rowOffsets[] = { 0, 1, 7, 8, 14, 15 };
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 8; ++column)
            EXPECT_EQ (data.arbLayout.arbNote[row * 8 + column].load(), 42 + rowOffsets[row] + 2 * column);
    EXPECT_EQ (data.arbLayout.arbNote[48].load(), 0);
    EXPECT_EQ (data.arbLayout.arbNote[47].load(), 71);
}

TEST (SettingsModel, DefaultPitchClassColoursShowOnThePads)
{
    MantaData data;
    data.activateArbLayout();
    data.arbLayout.refresh();
    // The casts give both list elements the one type NoteLayout*; without them the loop's
    // initializer list could not be deduced from two different pointer types. Going through the
    // base class also checks notes() and ledsShown for both layouts with the same code.
    for (NoteLayout* layout : { static_cast<NoteLayout*> (&data.isoLayout), static_cast<NoteLayout*> (&data.arbLayout) })
    {
        const auto& editorNotes = layout->notes();
        const auto& shown = layout->ledsShown;
        int lit = 0;
        for (int pad = 0; pad < 48; ++pad)
        {
            const auto name = NoteLayout::getNoteNameFromNumber (editorNotes[pad].load());
            EXPECT_EQ (shown[pad].load(), defaultColourForName (name)) << "pad " << pad << " " << name;
            // Counts the coloured pads, so that the test cannot pass on a layout whose pads are
            // all expected to be off and all are off.
            lit += shown[pad].load() != LedColour::off;
        }
        EXPECT_GT (lit, 0);
    }
}

TEST (SettingsModel, TransposeNeverWraps)
{
    // Pad 0 is put at 120 so that an octave takes it past 127, while the other pads stay playable
    // and the step is therefore accepted. Pad 2 shows the ordinary case: 30 + 2 * 2 = 34, and 34 +
    // 12 = 46.
    MantaData data;
    data.isoLayout.isoNote[0].store (120);
    data.isoLayout.isoNote[1].store (0);
    data.transpose (12);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 132) << "above MIDI: silent, not folded down";
    EXPECT_EQ (data.isoLayout.isoNote[1].load(), 12);
    EXPECT_EQ (data.isoLayout.isoNote[2].load(), 46);
    EXPECT_EQ (data.isoLayout.ledsShown[0].load(), LedColour::off) << "a silent pad shows no colour";

    data.transpose (-12);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 120) << "and plays again when moved back";
    data.isoLayout.isoNote[1].store (0);
    data.transpose (-1);
    EXPECT_EQ (data.isoLayout.isoNote[1].load(), -1);
    EXPECT_EQ (data.isoLayout.isoNote[48].load(), -1) << "spare entries move too: 0 +12 -12 -1";
    EXPECT_EQ (data.isoLayout.isoNote[49].load(), -1);
}

// Stored notes may go beyond MIDI, but only up to 210. A transposition that would carry even one
// note past that limit is refused as a whole, so no pad moves and the intervals between pads
// survive.
TEST (SettingsModel, TransposeStopsWhereAFileCouldNoLongerHoldTheLayout)
{
    MantaData data;
    juce::StringArray shown;
    data.status.onMessage = [&shown] (const juce::String& m) { shown.add (m); };
    data.isoLayout.isoNote[7].store (205);
    // The whole array is kept, not just pad 7, because a refused step must leave all the other
    // pads alone too: 205 + 12 = 217 is too high, while 205 + 5 = 210 below lands exactly on the
    // limit and is taken.
    const auto before = data.snapshot().isoNote;
    data.transpose (12);
    EXPECT_EQ (data.snapshot().isoNote, before) << "no note may pass 210";
    EXPECT_EQ (shown.size(), 1);
    data.transpose (5);
    EXPECT_EQ (data.isoLayout.isoNote[7].load(), 210);

    // The layout now holds its highest permitted note, so saving and loading it shows that the
    // transposition limit and the range accepted by the file reader agree. Comparing complete
    // snapshots covers the other settings as well.
    juce::TemporaryFile file (".manta");
    ASSERT_EQ (MantaData::saveToFile (data.createValueTree(), file.getFile()).outcome, FileResult::succeeded);
    MantaData other;
    ASSERT_EQ (other.loadFromFile (file.getFile()).outcome, FileResult::succeeded);
    EXPECT_EQ (other.snapshot(), data.snapshot());
}

// One direction and step size, pressed far more often than it can be accepted. The pad named here
// is the last one still playing when the steps run out: pad 0, the lowest, on the way up and pad
// 47, the highest, on the way down.
struct TransposeLimitCase
{
    const char* name;
    int semitones;
    int stepsTaken; // of 200 presses
    int pad;
    int padNoteAfter;
};

// GoogleTest finds this overload by the argument's type and prints the case by name; without it a
// failure would show the raw bytes of the struct.
void PrintTo (const TransposeLimitCase& c, std::ostream* os) { *os << c.name; }

class TransposeLimit : public ::testing::TestWithParam<TransposeLimitCase> {};

TEST_P (TransposeLimit, StopsBeforeEveryPadFallsSilent)
{
    // The default isomorphic layout spans notes 30 (pad 0) to 75 (pad 47).
    const auto& c = GetParam();
    MantaData data;
    juce::StringArray shown;
    data.status.onMessage = [&shown] (const juce::String& m) { shown.add (m); };

    // 200 presses exceed the largest expected count of 97, so each case runs into the limit and
    // keeps pressing against it. The later presses must change nothing.
    for (int press = 0; press < 200; ++press)
        data.transpose (c.semitones);
    data.status.deliverPending();

    EXPECT_EQ (data.isoLayout.isoNote[static_cast<size_t> (c.pad)].load(), c.padNoteAfter);
    // Pad 0 moves with every accepted step, so its note reveals their number even where it is
    // itself far below MIDI: 75 semitones down leave it at 30 - 75 = -45.
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 30 + c.stepsTaken * c.semitones) << "steps taken";
    ASSERT_FALSE (shown.isEmpty());
    // Only the first message is compared, since the presses after it are refused too and may
    // report again.
    EXPECT_EQ (shown[0], "Transposition stops here: no pad would play a MIDI note (0 to 127)");
}

// The last accepted step leaves one pad inside 0 to 127. Upwards by octaves, pad 0 reaches 30 + 8
// * 12 = 126 and a ninth step would give 138; downwards, pad 47 reaches 75 - 6 * 12 = 3 and a
// seventh would give -9. In semitones the ends are met exactly: 30 + 97 = 127 and 75 - 75 = 0.
INSTANTIATE_TEST_SUITE_P (Steps, TransposeLimit,
                          ::testing::Values (TransposeLimitCase { "OctavesUp", 12, 8, 0, 126 },
                                             TransposeLimitCase { "OctavesDown", -12, 6, 47, 3 },
                                             TransposeLimitCase { "SemitonesUp", 1, 97, 0, 127 },
                                             TransposeLimitCase { "SemitonesDown", -1, 75, 47, 0 }),
                          [] (const auto& testInfo) { return std::string (testInfo.param.name); });

TEST (SettingsModel, ASilentLayoutMayBeTransposedTowardsMidiOnly)
{
    // A free layout loaded with every note above MIDI.
    MantaData data;
    data.activateArbLayout();
    // Gives the pads 150 to 197, all silent. Raising them by 1 would still stay within 210, so the
    // refusal below comes from the direction of the move and not from the upper limit.
    for (int pad = 0; pad < 48; ++pad)
        data.arbLayout.arbNote[static_cast<size_t> (pad)].store (150 + pad);

    data.transpose (1);
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), 150) << "further from MIDI: refused";
    // The pads now hold 138 to 185, still without a playable note. Insisting on a playable result
    // here would trap such a layout outside MIDI for good, so a step towards the range is enough.
    data.transpose (-12);
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), 138) << "nearer, though still silent: taken";
    data.transpose (-12);
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), 126) << "now pad 0 plays";
}

// restore takes the state being left and the state being returned to, and applies the difference
// between them to the current notes. Writing the old state back outright would also throw away
// transpositions made after the step was recorded.
TEST (SettingsModel, RestoringAStepKeepsTheTranspositionsMadeSince)
{
    // One step moved the free layout's pad 3 from 48 to 50; the device then
    // transposed the layout up 12, and 2 more after a redo.
    MantaData data;
    data.activateArbLayout();
    const auto before = data.editState();
    data.arbLayout.stepNoteOfPad (3, 2);
    const auto after = data.editState();
    data.transpose (12);

    // Pad 3 now holds 50 + 12 = 62. Undoing takes back only the step of 2 and gives 48 + 12 = 60;
    // pad 0, which the step did not touch, stays at 42 + 12 = 54.
    data.restore (after, before); // undo
    EXPECT_EQ (data.arbLayout.arbNote[3].load(), 60) << "the old note, an octave up";
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), 54) << "other pads keep the octave";
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 30) << "the other layout is untouched";

    data.restore (before, after); // redo
    EXPECT_EQ (data.arbLayout.arbNote[3].load(), 62);
    // A further 2 brings pad 3 to 64 and the total shift to 14. The undo then gives 48 + 14 = 62,
    // and pad 4, never edited on its own, holds 50 + 14 = 64.
    data.transpose (2);
    data.restore (after, before);
    EXPECT_EQ (data.arbLayout.arbNote[3].load(), 62);
    EXPECT_EQ (data.arbLayout.arbNote[4].load(), 64);
}

// Here the recorded step is itself a transposition, so undo and redo must move by its 1 semitone,
// whatever else has shifted the layout. Pad 0 runs 30, 31, then 67 after three octaves; undo gives
// 66, redo 67, undo 66, an octave down 54, redo 55 and undo 54.
TEST (SettingsModel, RestoringATranspositionMovesByItsOwnAmount)
{
    MantaData data;
    const auto before = data.editState();
    data.transpose (1); // the panel's step
    const auto after = data.editState();
    for (int octave = 0; octave < 3; ++octave)
        data.transpose (12); // the device's buttons

    data.restore (after, before);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 66);
    data.restore (before, after);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 67);
    data.restore (after, before);
    data.transpose (-12);
    data.restore (before, after);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 55) << "a redo after a device step moves by the step's own amount";
    data.restore (after, before);
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 54);
}

TEST (SettingsModel, TransposeRefreshesTheActiveLayoutAndRequestsAllLeds)
{
    MantaData data;
    // Constructing the layouts has already left a request for all LEDs. Taking it first means that
    // the 50 found below can only come from transpose.
    data.takeLedRequest();
    data.transpose (3); // every pitch class moves up a minor third
    EXPECT_EQ (data.ledRequest.load(), 50);
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (data.isoLayout.ledsShown[pad].load(),
                   defaultColourForName (NoteLayout::getNoteNameFromNumber (data.isoLayout.isoNote[pad].load())));
}

TEST (SettingsModel, TransposeMovesTheLastLayoutShownNotTheEditorOnScreen)
{
    MantaData data;
    // Reads 50 entries because a transposition also shifts the two spare ones; a move of the wrong
    // layout would show there too.
    const auto isoBefore = notesOf (data.isoLayout.isoNote, 50);
    data.activateArbLayout();
    data.activateLineGraph(); // a curve editor does not change the layout
    data.transpose (1);
    EXPECT_EQ (notesOf (data.isoLayout.isoNote, 50), isoBefore);
    EXPECT_EQ (data.arbLayout.arbNote[0].load(), 43);
}

// The note layout and the curve are selected independently: going back to the isomorphic layout
// switches the note map and the LED mode together but leaves the mapper's curve active.
TEST (SettingsModel, ShowingALayoutKeepsTheCurve)
{
    MantaData data;
    data.activateMapperGraph();
    data.activateIsoLayout();
    EXPECT_EQ (data.activeCurve.load(), data.mapperCurve.curveTable.data());
    EXPECT_EQ (data.activeNoteMap.load(), data.isoLayout.isoNote.data());
    EXPECT_EQ (data.activeLedMode.load(), &data.isoLayout.ledMantaModeIso);
}

struct ExtremeCase
{
    int upLeft, upRight, lowest, highest;
};

void PrintTo (const ExtremeCase& c, std::ostream* os)
{
    *os << "intervals " << c.upLeft << " " << c.upRight << ": notes " << c.lowest << ".." << c.highest;
}

class IsomorphicExtremes : public ::testing::TestWithParam<ExtremeCase> {};

TEST_P (IsomorphicExtremes, NotesOutsideMidiStayButTheirPadsAreSilent)
{
    const auto c = GetParam();
    MantaData data;
    auto& iso = data.isoLayout;
    iso.upLeft = c.upLeft;
    iso.upRight = c.upRight;
    // The intervals are only inputs; the note map is recomputed from them by this call, which
    // therefore has to follow both assignments.
    iso.fillIsoNoteMap();

    const auto notes = notesOf (iso.isoNote);
    EXPECT_EQ (*std::min_element (notes.begin(), notes.end()), c.lowest);
    EXPECT_EQ (*std::max_element (notes.begin(), notes.end()), c.highest);

    // Every mode lights every playable pad and none of the others, and no
    // derivation reads outside its array (the sanitizer build checks that).
    for (auto& v : iso.pitchClassLedArrayIso)
        v.store (LedColour::yellow);
    for (auto& v : iso.midiNoteLedArrayIso)
        v.store (LedColour::red);
    for (auto& v : iso.padLedArrayIso)
        v.store (LedColour::yellow);

    // The numbers select the source of the colours: 1 the pitch class, 2 the pad, 3 the MIDI note.
    // Each source is filled completely above, so a dark pad can only be the result of an
    // unplayable note. Red is used for mode 3 alone, which tells it apart from the other two.
    for (int mode = 1; mode <= 3; ++mode)
    {
        iso.settingModeIso.store (static_cast<LedSettingMode> (mode));
        iso.refresh();
        for (int pad = 0; pad < 48; ++pad)
        {
            // With the cases below this runs from -150 to 210, so a note must be checked against 0
            // to 127 before it may serve as an index into the per-note colours.
            const int note = iso.isoNote[pad].load();
            const auto lit = mode == 3 ? LedColour::red : LedColour::yellow;
            const auto expected = (note < 0 || note > 127) ? LedColour::off : lit;
            EXPECT_EQ (iso.ledsShown[pad].load(), expected) << "mode " << mode << " pad " << pad << " note " << note;
        }
    }
}

// With intervals -12 and 12 a column adds 24 and the rows start at 30 and 42 in turn, so the top
// note is 42 + 7 * 24 = 210. Swapped, a column subtracts 24 and the rows start at 30 and 18, down
// to 18 - 7 * 24 = -150.
INSTANTIATE_TEST_SUITE_P (Intervals, IsomorphicExtremes,
                          ::testing::Values (ExtremeCase { 0, 0, 30, 30 }, ExtremeCase { -12, 12, 30, 210 },
                                             ExtremeCase { 12, -12, -150, 30 }));

TEST (SettingsModel, BothZeroIntervalsPutEveryPadOnNote30)
{
    MantaData data;
    data.isoLayout.upLeft = 0;
    data.isoLayout.upRight = 0;
    data.isoLayout.fillIsoNoteMap();
    EXPECT_EQ (notesOf (data.isoLayout.isoNote), std::vector<int> (48, 30));
}

TEST (SettingsModel, NewIntervalDiscardsATransposition)
{
    MantaData data;
    // Moves pad 0 to 35. Filling the map starts again from the base note and not from the present
    // notes, so pad 0 returns to 30 and pad 8, one upRight further, gets 30 + 4 = 34.
    data.transpose (5);
    data.isoLayout.upRight = 4;
    data.isoLayout.fillIsoNoteMap();
    EXPECT_EQ (data.isoLayout.isoNote[0].load(), 30);
    EXPECT_EQ (data.isoLayout.isoNote[8].load(), 34);
}

struct NameCase
{
    int note;
    const char* name;
    int octave;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << "note " << c.note << ": " << c.name << " " << c.octave; }

class NoteNames : public ::testing::TestWithParam<NameCase> {};

TEST_P (NoteNames, NameAndOctave)
{
    const auto c = GetParam();
    EXPECT_EQ (NoteLayout::getNoteNameFromNumber (c.note), juce::String (c.name));
    EXPECT_EQ (NoteLayout::getOctaveFromNumber (c.note), c.octave);
    EXPECT_EQ (ArbLayout::getNoteNameFromNumber (c.note), juce::String (c.name));
    EXPECT_EQ (ArbLayout::getOctaveFromNumber (c.note), c.octave);
    // What a pad shows: the name and its octave, or "-" for a pad that plays nothing.
    EXPECT_EQ (NoteLayout::labelOf (c.note),
               LayoutLeds::isPlayable (c.note) ? juce::String (c.name) + juce::String (c.octave) : juce::String ("-"));
}

// The octave is the note divided by 12 and rounded down, so 59 is B 4, 60 is C 5 and -3 lies in
// octave -1. Names reach a little below zero because the pitch classes count from A: -3 is the
// lowest A that has a name, and -4 already gives "-".
INSTANTIATE_TEST_SUITE_P (Notes, NoteNames,
                          ::testing::Values (NameCase { 56, "G#", 4 }, NameCase { 57, "A", 4 }, NameCase { 60, "C", 5 },
                                             NameCase { 127, "G", 10 }, NameCase { 0, "C", 0 }, NameCase { -4, "-", -1 },
                                             NameCase { 30, "F#", 2 }, NameCase { 42, "F#", 3 }, NameCase { 71, "B", 5 },
                                             NameCase { 34, "Bb", 2 }, NameCase { 35, "B", 2 }, NameCase { 36, "C", 3 },
                                             NameCase { 59, "B", 4 }, NameCase { 72, "C", 6 }, NameCase { 11, "B", 0 },
                                             NameCase { 12, "C", 1 }, NameCase { -3, "A", -1 }));

// Fills all three colour sources first and then switches between them, so each picture must come
// from its own source without traces of the other two.
TEST (SettingsModel, LedsShownByPitchClassPadAndMidiNote)
{
    MantaData data;
    auto& arb = data.arbLayout;
    data.activateArbLayout();

    // Pads 0 and 9 play 42 and 45; pad 16 plays 49.
    arb.pitchClassLedArrayArb[(42 + 3) % 12].store (LedColour::yellow);
    arb.padLedArrayArb[9].store (LedColour::red);
    arb.padLedArrayArb[48].store (LedColour::yellow);
    arb.midiNoteLedArrayArb[49].store (LedColour::red);

    arb.settingModeArb.store (static_cast<LedSettingMode> (1));
    arb.refresh();
    for (int pad = 0; pad < 48; ++pad)
    {
        const auto name = NoteLayout::getNoteNameFromNumber (arb.arbNote[pad].load());
        EXPECT_EQ (arb.ledsShown[pad].load(), name == "F#" ? LedColour::yellow : defaultColourForName (name)) << pad;
    }
    EXPECT_EQ (arb.ledsShown[0].load(), LedColour::yellow);

    arb.settingModeArb.store (static_cast<LedSettingMode> (2));
    arb.refresh();
    EXPECT_EQ (arb.ledsShown[9].load(), LedColour::red);
    EXPECT_EQ (arb.ledsShown[0].load(), LedColour::off);
    EXPECT_EQ (arb.ledsShown[48].load(), LedColour::yellow) << "all 50 entries are copied";

    arb.settingModeArb.store (static_cast<LedSettingMode> (3));
    arb.refresh();
    // Two pads play note 49 in this layout: pad 16, and pad 11 with 43 + 2 * 3. Both must light,
    // since the colour belongs to the note and not to the pad.
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (arb.ledsShown[pad].load(), arb.arbNote[pad].load() == 49 ? LedColour::red : LedColour::off) << pad;
    EXPECT_EQ (arb.ledsShown[16].load(), LedColour::red);
}

TEST (SettingsModel, InvalidSettingModeIsReported)
{
    MantaData data;
    // The setting modes run from 1 to 3, so 4 can only be made by a cast. Both refresh and
    // clearLEDs have to choose an array by mode, and both throw instead of picking one.
    data.isoLayout.settingModeIso.store (static_cast<LedSettingMode> (4));
    try
    {
        data.isoLayout.refresh();
        FAIL();
    }
    catch (const std::invalid_argument& e)
    {
        EXPECT_STREQ (e.what(), "invalid ledsetting Mode");
    }
    EXPECT_THROW (data.isoLayout.clearLEDs(), std::invalid_argument);
}

// The three colour arrays are kept side by side, so clearing in one mode must leave what the user
// set in the others. Entry 0 of the pitch classes is A, red by default, and survives the clearing
// of the pad colours.
TEST (SettingsModel, ClearEmptiesOnlyTheCurrentModesArray)
{
    MantaData data;
    auto& iso = data.isoLayout;
    iso.padLedArrayIso[3].store (LedColour::red);
    iso.midiNoteLedArrayIso[60].store (LedColour::yellow);
    iso.settingModeIso.store (static_cast<LedSettingMode> (2));
    iso.clearLEDs();
    EXPECT_EQ (iso.padLedArrayIso[3].load(), LedColour::off);
    EXPECT_EQ (iso.midiNoteLedArrayIso[60].load(), LedColour::yellow);
    EXPECT_EQ (iso.pitchClassLedArrayIso[0].load(), LedColour::red);

    iso.settingModeIso.store (static_cast<LedSettingMode> (1));
    iso.clearLEDs();
    for (auto& v : iso.pitchClassLedArrayIso)
        EXPECT_EQ (v.load(), LedColour::off);
    // No refresh is called here: clearLEDs brings the shown picture up to date itself. The yellow
    // still stored for note 60 stays hidden because mode 1 does not read it.
    EXPECT_EQ (shownOf (iso.ledsShown), std::vector<LedColour> (48, LedColour::off));
}

TEST (SettingsModel, SetByPitchClassAndMidiNoteOnlyFillTheShownPicture)
{
    MantaData data;
    auto& iso = data.isoLayout;
    iso.midiNoteLedArrayIso[30].store (LedColour::red);
    // Empties the request left by construction, so that the -1 at the end proves that the two
    // calls below added none.
    data.takeLedRequest();
    // Pad 0 plays note 30, an F#, which is off by default as a pitch class but red in the per-note
    // array. The two calls therefore give visibly different pictures, whichever setting mode is
    // stored.
    iso.setByMidiNote();
    EXPECT_EQ (iso.ledsShown[0].load(), LedColour::red);
    EXPECT_EQ (iso.ledsShown[1].load(), LedColour::off);
    iso.setByPitchClass();
    EXPECT_EQ (iso.ledsShown[0].load(), LedColour::off);
    EXPECT_EQ (data.ledRequest.load(), -1) << "neither requests LEDs";
}

// There is one request slot: -1 means nothing is pending, 50 means all LEDs, and a smaller number
// names a single one. Taking a request empties the slot.
TEST (SettingsModel, LedRequestsMergeInsteadOfBeingLost)
{
    MantaData data;
    data.takeLedRequest();
    EXPECT_EQ (data.takeLedRequest(), -1);

    data.requestLeds (5);
    data.requestLeds (5);
    EXPECT_EQ (data.takeLedRequest(), 5);

    // The slot cannot hold two pads, so a second, different one widens the request to all.
    // Repeating the same pad above kept it at 5, and once it is 50 a single pad cannot narrow it
    // again.
    data.requestLeds (5);
    data.requestLeds (7);
    EXPECT_EQ (data.takeLedRequest(), 50);

    data.requestLeds (50);
    data.requestLeds (3);
    EXPECT_EQ (data.takeLedRequest(), 50);
    EXPECT_EQ (data.ledRequest.load(), -1);
}

TEST (FreeLayout, TransposeOneValueStaysWithinMidi)
{
    struct Case { int note, amount, result; };
    // A step that would leave 0 to 127 returns the note unchanged and is not cut off at the limit:
    // 120 + 12 stays 120 and 5 - 12 stays 5, while 115 + 12 = 127 just fits.
    for (const auto c : { Case { 42, 1, 43 }, Case { 42, -1, 41 }, Case { 42, 12, 54 }, Case { 5, -12, 5 },
                          Case { 127, 1, 127 }, Case { 120, 12, 120 }, Case { 0, -1, 0 }, Case { 115, 12, 127 } })
        EXPECT_EQ (ArbLayout::transposeOneValue (c.note, c.amount), c.result) << c.note << " + " << c.amount;
}

TEST (StatusReporter, DeliversOnTheMessageThreadInOrder)
{
    MantaData data;
    juce::StringArray shown;
    data.status.onMessage = [&shown] (const juce::String& m) { shown.add (m); };

    data.status.report ("first"); // on the message thread: at once
    EXPECT_EQ (shown, juce::StringArray ("first"));

    // Reports from another thread are only queued, so the callback never runs on the worker and
    // the array needs no lock. lastMessage already gives the newest text before anything has been
    // delivered.
    std::thread worker ([&data] {
        data.status.report ("second");
        data.status.report ("third");
    });
    worker.join();
    EXPECT_EQ (shown.size(), 1) << "another thread's messages wait for the message thread";
    EXPECT_EQ (data.status.lastMessage(), "third");

    data.status.deliverPending();
    EXPECT_EQ (shown, juce::StringArray ({ "first", "second", "third" }));
}

// Under a tuning, "by pitch class" colours each pad by the scale degree its
// key plays: degree 0 takes C's colour, and each of the twelve classes is
// shown on the one degree that lies nearest its place in the period. The
// degrees below were worked out by hand from the scales' cents; the table
// is the default one (A and C red, E flat and E yellow).
namespace
{
// One key under one scale, and the colour its pad should show. The reason doubles as the printed
// name of the case.
struct DegreeLedCase
{
    const char* scale;
    int key;
    LedColour shown;
    const char* why;
};

// Scales are given as Scala text: a description, the number of notes, then one pitch per line. A
// pitch with a decimal point is in cents and one written as a ratio is an interval; the last pitch
// is the period, and degree 0 is implied.
const char* const edo31 = "31-EDO\n31\n"
                          "38.70968\n77.41935\n116.12903\n154.83871\n193.54839\n232.25806\n270.96774\n309.67742\n"
                          "348.38710\n387.09677\n425.80645\n464.51613\n503.22581\n541.93548\n580.64516\n619.35484\n"
                          "658.06452\n696.77419\n735.48387\n774.19355\n812.90323\n851.61290\n890.32258\n929.03226\n"
                          "967.74194\n1006.45161\n1045.16129\n1083.87097\n1122.58065\n1161.29032\n2/1\n";
// Seven degrees must serve twelve classes, so some classes share one. G sharp (800 c) and A (900
// c) both lie nearest to 5/3 at 884 c, and the cases expect the colour of A, which is much closer.
const char* const justMajor = "just major\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
// The period here is 3/1, about 1902 cents, so the places of the classes are twelfths of that,
// 158.5 cents each, and not semitones. E flat belongs at 3 * 158.5 = 475.5 c, to which degree 3 at
// 438.9 c is the nearest.
const char* const tritave13 = "13 equal steps of 3/1\n13\n"
                              "146.30423\n292.60846\n438.91269\n585.21692\n731.52115\n877.82538\n1024.12961\n"
                              "1170.43384\n1316.73807\n1463.04230\n1609.34653\n1755.65076\n3/1\n";

void PrintTo (const DegreeLedCase& c, std::ostream* out)
{
    *out << c.why;
}

class DegreeLeds : public ::testing::TestWithParam<DegreeLedCase>
{
};
} // namespace

TEST_P (DegreeLeds, APadShowsTheColourOfItsScaleDegree)
{
    const auto& c = GetParam();
    MantaData data;
    // The edits are made on a copy and handed over in one go, so the scale, the mode and the key
    // are in place together when apply derives the colours.
    auto settings = data.snapshot();
    settings.scale = c.scale;
    settings.settingModeArb = LedSettingMode::byPitchClass;
    settings.arbNote[5] = c.key;
    data.apply (settings);

    EXPECT_EQ (data.arbLayout.ledsShown[5].load(), c.shown) << c.why;
}

// Key 60 plays degree 0, and a period spans as many keys as the scale has notes. The degree is the
// distance from 60 wrapped into the period, also downwards: in the seven-note scale key 58 is -2,
// hence degree 5.
INSTANTIATE_TEST_SUITE_P (
    Tunings, DegreeLeds,
    ::testing::Values (
        DegreeLedCase { edo31, 60, LedColour::red, "31-EDO key 60: degree 0" },
        DegreeLedCase { edo31, 91, LedColour::red, "31-EDO key 91: degree 0 a period up" },
        DegreeLedCase { edo31, 29, LedColour::red, "31-EDO key 29: degree 0 a period down" },
        DegreeLedCase { edo31, 61, LedColour::off, "31-EDO degree 1 (38.7 c) is not C's nearest degree" },
        DegreeLedCase { edo31, 68, LedColour::yellow, "31-EDO degree 8 (309.7 c) is nearest E flat (300 c)" },
        DegreeLedCase { edo31, 67, LedColour::off, "31-EDO degree 7 (271.0 c) is farther from E flat than degree 8" },
        DegreeLedCase { edo31, 70, LedColour::yellow, "31-EDO degree 10 (387.1 c) is nearest E" },
        DegreeLedCase { edo31, 71, LedColour::off, "31-EDO degree 11 (425.8 c) is farther from E" },
        DegreeLedCase { edo31, 83, LedColour::red, "31-EDO degree 23 (890.3 c) is nearest A" },
        DegreeLedCase { edo31, 84, LedColour::off, "31-EDO degree 24 (929.0 c) is farther from A" },
        DegreeLedCase { justMajor, 60, LedColour::red, "just major degree 0" },
        DegreeLedCase { justMajor, 61, LedColour::off, "just major degree 1 (204 c): D" },
        DegreeLedCase { justMajor, 62, LedColour::yellow, "just major degree 2 (386 c): E" },
        DegreeLedCase { justMajor, 65, LedColour::red, "just major degree 5 (884 c): A" },
        DegreeLedCase { justMajor, 67, LedColour::red, "just major key 67: degree 0 a period up" },
        DegreeLedCase { justMajor, 58, LedColour::red, "just major key 58: degree 5 a period down, A" },
        DegreeLedCase { tritave13, 60, LedColour::red, "tritave degree 0" },
        DegreeLedCase { tritave13, 63, LedColour::yellow, "tritave degree 3 (438.9 c of 1902 c: 2.77 twelfths): E flat" },
        DegreeLedCase { tritave13, 64, LedColour::yellow, "tritave degree 4 (585.2 c: 3.69 twelfths): E" },
        DegreeLedCase { tritave13, 69, LedColour::off, "tritave degree 9 (1316.7 c: 8.31 twelfths): G sharp" },
        DegreeLedCase { tritave13, 70, LedColour::red, "tritave degree 10 (1463.0 c: 9.23 twelfths): A" },
        DegreeLedCase { tritave13, 73, LedColour::red, "tritave key 73: degree 0 a period up" }));

TEST (SettingsModel, ClickingAPadUnderATuningCyclesItsDegreesColour)
{
    MantaData data;
    auto settings = data.snapshot();
    settings.scale = edo31;
    settings.settingModeArb = LedSettingMode::byPitchClass;
    settings.arbNote[5] = 68; // degree 8, shown as E flat
    settings.arbNote[6] = 99; // degree 8 a period up
    settings.arbNote[7] = 67; // degree 7, which shows no class
    data.apply (settings);

    // The click goes from pad to degree to pitch class and changes the colour stored for that
    // class, here E flat from yellow to red. Key 99 is 39 above key 60, which is 31 + 8, so pad 6
    // follows.
    data.arbLayout.cycleLedOfPad (5);
    EXPECT_EQ (data.arbLayout.ledsShown[5].load(), LedColour::red);
    EXPECT_EQ (data.arbLayout.ledsShown[6].load(), LedColour::red) << "the same degree a period up";

    // Taken after the first click, so the comparison covers only the click on pad 7. Its degree
    // shows no class, so there is no entry that the click could change.
    const auto before = data.snapshot().pitchClassLedArrayArb;
    data.arbLayout.cycleLedOfPad (7);
    EXPECT_EQ (data.snapshot().pitchClassLedArrayArb, before) << "a degree that shows no class changes no colour";
    EXPECT_EQ (data.arbLayout.ledsShown[7].load(), LedColour::off);
}
