// The "Tuning" menu in the window: loading a scale and a mapping, the
// tuning's name beside the menu, pads labelled by degree and period, and
// refusals with their line.

#include "EditorTestHelpers.h"
#include "MainComponent.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

namespace
{
// The tests load their files through the instrument, without the menu's file dialog, and then
// compare three things: the model, the name shown beside the menu and the labels of the pads.
class TuningMenuTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        virtualmanta::reset();
        instrument = std::make_unique<Instrument> (Instrument::Options {});
        panel = std::make_unique<MainContentComponent> (*instrument);
    }

    juce::File write (const juce::String& name, const juce::String& text)
    {
        const auto file = dir.getChildFile (name);
        // Written as UTF-8 without a byte order mark and with plain line feeds, so the line
        // numbers in the error messages are those of the text given here.
        file.replaceWithText (text, false, false, "\n");
        return file;
    }

    juce::String status() { return instrument->model().status.lastMessage(); }
    juce::String tuningName() { return label (*panel, "tuningName").getText(); }
    // Opens the isomorphic editor first, since that is where the label is asked for, and leaves it
    // open. The key comes from the model, so the label follows whatever layout is set.
    juce::String padLabel (int pad)
    {
        clickButton (button (*panel, "isoLayoutButton"));
        const int note = instrument->model().isoLayout.isoNote[static_cast<size_t> (pad)].load();
        return control<IsoEditor> (*panel, "isoEditor").labelOf (note);
    }

    // What the first pad playing this key shows, or nothing if none plays it.
    std::optional<LedColour> ledOfKey (int key)
    {
        auto& iso = instrument->model().isoLayout;
        for (size_t pad = 0; pad < 48; ++pad)
            if (iso.isoNote[pad].load() == key)
                return iso.ledsShown[pad].load();
        return std::nullopt;
    }

    void TearDown() override
    {
        // The folder is declared last and would be destroyed first. Ending the panel and then the
        // instrument here means both are gone before it.
        panel.reset();
        instrument.reset();
    }

    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainContentComponent> panel;
    TestFolder dir { "padweave-tuning" };
};
} // namespace

TEST_F (TuningMenuTest, AScaleAndAMappingLoadAndNameThePads)
{
    EXPECT_EQ (tuningName(), "12-TET");
    EXPECT_EQ (padLabel (0), juce::String ("F#2")) << "note names in twelve equal steps";

    juce::String scale = "! 19edo.scl\n19 equal divisions\n19\n";
    // A Scala file leaves out degree 0, so the pitches start at degree 1 and the last one,
    // 1200.00000, is the period. The decimal point matters: without it a number is read as a
    // ratio, not as cents.
    for (int k = 1; k <= 19; ++k)
        scale << juce::String (1200.0 * k / 19, 5) << "\n";
    ASSERT_TRUE (instrument->loadTuningScale (write ("19edo.scl", scale)));
    EXPECT_EQ (tuningName(), "19 equal divisions");
    EXPECT_TRUE (status().startsWith ("Tuning: 19 equal divisions")) << status();
    // Pad 0 plays key 30: 30 degrees below middle C's degree 0, in the second period.
    EXPECT_EQ (padLabel (0), juce::String::fromUTF8 ("8\xc2\xb7" "2"));
    EXPECT_TRUE (status().contains (tuningPlaysUntunedMessage)) << "poly aftertouch is the default mode";

    // A pattern of 12 keys counted from key 60, with 19 degrees to the octave and x for a key
    // without a pitch. Key 32 lies 28 below 60, and -28 + 36 = 8, so it takes the entry at index
    // 8, an x.
    ASSERT_TRUE (instrument->loadTuningMapping (write ("white.kbm", "12\n0\n127\n60\n69\n440\n19\n0\nx\n3\nx\n6\n8\nx\n11\nx\n14\nx\n17\n")));
    EXPECT_EQ (instrument->model().tuning.texts().scale, scale) << "the scale stays";
    EXPECT_EQ (padLabel (1), "x") << "key 32 is unmapped";

    instrument->useTwelveEqualSteps();
    EXPECT_EQ (tuningName(), "12-TET");
    EXPECT_EQ (padLabel (0), juce::String ("F#2"));
}

// The default colours light E flat yellow. In 19 equal steps the degree
// nearest E flat (300 cents) is degree 5 (315.8 cents), key 65; degree 3
// (189.5 cents) is nearest D and stays dark.
TEST_F (TuningMenuTest, PitchClassColoursFollowTheTuningAsItChanges)
{
    ASSERT_EQ (ledOfKey (63), LedColour::yellow);
    ASSERT_EQ (ledOfKey (65), LedColour::off);

    juce::String scale = "19 equal divisions\n19\n";
    for (int k = 1; k <= 19; ++k)
        scale << juce::String (1200.0 * k / 19, 5) << "\n";
    ASSERT_TRUE (instrument->loadTuningScale (write ("19edo.scl", scale)));
    EXPECT_EQ (ledOfKey (65), LedColour::yellow);
    EXPECT_EQ (ledOfKey (63), LedColour::off);
    EXPECT_EQ (ledOfKey (60), LedColour::red) << "degree 0";

    // The colours must be worked out again on undo too, not just when a file is loaded.
    instrument->undo();
    EXPECT_EQ (ledOfKey (63), LedColour::yellow) << "undone, twelve equal steps again";
    EXPECT_EQ (ledOfKey (65), LedColour::off);
}

TEST_F (TuningMenuTest, MalformedFilesAreRefusedWithTheirLineAndChangeNothing)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool mapping;
        const char* mustMention;
    };
    const Case cases[] { { "short.scl", "Short\n3\n100.0\n", false, "\"short.scl\": its scale, line 4: the file ends after 1 of 3" },
                         { "bad.kbm", "12\n0\n127\n60\n69\nfast\n", true, "\"bad.kbm\": its mapping, line 6" } };
    for (const auto& c : cases)
    {
        const auto file = write (c.name, c.text);
        EXPECT_FALSE (c.mapping ? instrument->loadTuningMapping (file) : instrument->loadTuningScale (file)) << c.name;
        EXPECT_TRUE (status().contains (c.mustMention)) << status();
        EXPECT_EQ (instrument->model().tuning.texts().scale, "") << c.name;
        EXPECT_EQ (tuningName(), "12-TET");
    }
    EXPECT_FALSE (instrument->loadTuningScale (dir.get())) << "a folder";
    EXPECT_TRUE (status().contains ("it is not a file")) << status();
}

TEST_F (TuningMenuTest, BendRangesAreTakenWithinMidiOnly)
{
    auto& data = instrument->model();
    EXPECT_TRUE (instrument->setBendRanges (24, 12));
    EXPECT_EQ (data.mpeBendRange.load(), 24);
    EXPECT_EQ (data.multiBendRange.load(), 12);
    // Each refused pair has one bad value: 0 is no range, and 97 is past the 96 semitones MPE
    // allows. The pair stored before must stay as it was.
    EXPECT_FALSE (instrument->setBendRanges (0, 12));
    EXPECT_FALSE (instrument->setBendRanges (24, 97));
    EXPECT_EQ (data.mpeBendRange.load(), 24);
    EXPECT_EQ (data.multiBendRange.load(), 12);
}

// A wrong scale is easily loaded: undo brings back the tuning before it, the
// name and the pad labels with it, and redo the one loaded.
TEST_F (TuningMenuTest, LoadingATuningOrABendRangeIsAStepTheUserCanUndo)
{
    // Two pitches in cents and the octave as a ratio; the format lets a file mix them.
    const auto scale = write ("third.scl", "Thirds\n3\n400.0\n800.0\n2/1\n");
    ASSERT_TRUE (instrument->loadTuningScale (scale));
    ASSERT_TRUE (instrument->setBendRanges (24, 12));
    EXPECT_EQ (tuningName(), "Thirds");

    instrument->undo();
    EXPECT_EQ (status(), "Undone: Pitch-bend range");
    // 48 and 2 are the ranges the instrument started with.
    EXPECT_EQ (instrument->model().mpeBendRange.load(), 48);
    EXPECT_EQ (instrument->model().multiBendRange.load(), 2);
    EXPECT_EQ (tuningName(), "Thirds") << "one step at a time";

    instrument->undo();
    EXPECT_EQ (status(), "Undone: Tuning");
    EXPECT_EQ (tuningName(), "12-TET");
    EXPECT_EQ (instrument->model().tuning.texts().scale, "");
    EXPECT_EQ (padLabel (0), juce::String ("F#2"));

    instrument->redo();
    EXPECT_EQ (tuningName(), "Thirds");
    EXPECT_TRUE (instrument->model().tuning.needsBends());

    EXPECT_FALSE (instrument->loadTuningScale (write ("bad.scl", "Bad\n2\n")));
    // Had the refused file left a step, this undo would have used it up and "Thirds" would still
    // be shown. The status alone could not tell the two apart, so the name is checked as well.
    instrument->undo();
    EXPECT_EQ (status(), "Undone: Tuning") << "a refused file leaves no step";
    EXPECT_EQ (tuningName(), "12-TET");
}
