/*
 * Checks the reading of Scala scale and key-mapping texts, and the tuning built from them, which
 * gives a key its frequency or nothing. The helpers write scale texts, parse them and turn a
 * failed parse into a refusal with a line and a reason, so the grammar tests can be plain tables.
 * The tuning tests go the whole way, from text through parsed scale and mapping to a tuning, and
 * compare its frequencies with values worked out separately from powers of two or ratios. Where
 * keys range widely the comparison is relative, because one absolute tolerance would be loose for
 * low keys and tight for high ones.
 */
#include "Tuning.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// The frequency of key 60 when no mapping is given. It is rounded: 440 * 2^(-9/12) is 261.6255653,
// so a test that reckons from A at 440 Hz differs from it by about 1e-9 and needs a wider
// tolerance than that.
constexpr double middleC = 261.625565;

// Builds a scale text with one pitch a line, to five decimals. For 19 steps the first pitch is
// 63.15789 and the last is 1200.00000, the period. Rounding moves a pitch by up to 0.000005 cents,
// about 3e-9 of its frequency, so comparisons with exact powers of two allow 1e-8.
juce::String equalDivisions (int steps)
{
    juce::String text = "! " + juce::String (steps) + "edo.scl\n!\n" + juce::String (steps) + " equal divisions of the octave\n "
                        + juce::String (steps) + "\n!\n";
    // Starts at 1 because the format implies degree 0, the 1/1, and does not list it. The pitch at
    // k == steps is the period, not a further note.
    for (int k = 1; k <= steps; ++k)
        text << " " << juce::String (1200.0 * k / steps, 5) << "\n";
    return text;
}

const char* const justScale = "! just.scl\n5-limit just\n12\n16/15\n9/8\n6/5\n5/4\n4/3\n45/32\n3/2\n8/5\n5/3\n9/5\n15/8\n2/1\n";
// Indexed by degree: it begins with the 1/1 that the text above leaves out and stops before the
// closing 2/1. So justRatios[9] is 5/3, the ninth pitch of the text.
const double justRatios[] = { 1.0, 16.0 / 15, 9.0 / 8, 6.0 / 5, 5.0 / 4, 4.0 / 3, 45.0 / 32, 3.0 / 2, 8.0 / 5, 5.0 / 3, 9.0 / 5, 15.0 / 8 };

// A file's bytes as the program reads them.
juce::String fileText (const char* bytes)
{
    // Raw bytes are needed for the case with a byte-order mark, since juce::String's constructor
    // from const char* expects ASCII. strlen stops at the first zero byte, so a text given here
    // cannot contain one.
    return scala::textOfBytes (juce::MemoryBlock (bytes, std::strlen (bytes)));
}

// Parses a scale that the calling test takes to be good. GoogleTest's ASSERT macros need a void
// function, so a refusal is recorded with ADD_FAILURE and a one-note octave scale is returned,
// which lets the caller run on without an empty optional.
scala::Scale scaleOf (const juce::String& text)
{
    const auto parsed = scala::parseScale (text);
    if (! parsed.scale)
        ADD_FAILURE() << parsed.refusal.describe();
    return parsed.scale.value_or (scala::Scale { "", { 1200.0 } });
}

// b is the expected value and must be above 0. A NaN in a makes the result NaN, which fails any
// EXPECT_LT.
double relativeError (double a, double b)
{
    return std::abs (a - b) / b;
}

// One row of a refusal table, used for scales and mappings alike.
struct RefusalCase
{
    const char* text;
    // Counted from 1 through the whole text, comment lines included.
    int line;
    // Only a part of the message, matched with contains, so a row need not repeat the full
    // wording.
    const char* reason;
};

// Every text is refused, on its line, for its reason.
template <typename Parse, size_t N>
void expectRefusals (Parse parse, const RefusalCase (&cases)[N])
{
    for (const auto& c : cases)
    {
        const auto refusal = parse (c.text);
        // Guards the dereferences below. A failed ASSERT leaves this function only, so the rest of
        // the table is skipped while the calling test goes on.
        ASSERT_TRUE (refusal.has_value()) << c.text;
        EXPECT_EQ (refusal->line, c.line) << c.text << " -> " << refusal->describe();
        EXPECT_TRUE (refusal->reason.contains (c.reason)) << c.text << " -> " << refusal->describe();
    }
}

// Gives parseScale the shape expectRefusals calls: a refusal, or nullopt when the text was
// accepted, which then fails the row.
std::optional<scala::Refusal> scaleRefusal (const char* text)
{
    const auto parsed = scala::parseScale (text);
    return parsed.scale ? std::nullopt : std::optional<scala::Refusal> (parsed.refusal);
}

std::optional<scala::Refusal> mappingRefusal (const char* text)
{
    const auto parsed = scala::parseMapping (text);
    return parsed.mapping ? std::nullopt : std::optional<scala::Refusal> (parsed.refusal);
}
} // namespace

// Holds the lenient side of the grammar: each text must parse, whatever its line ends, comments,
// blank lines or trailing words.
TEST (ScalaGrammar, GoodScalesGiveTheirPitches)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* description;
        std::vector<double> cents;
    };
    // A dot makes a pitch cents; without one it is a ratio, so a bare 2 is 2/1, or 1200 cents, and
    // 3/2 is 1200 * log2(1.5) = 701.955. Blank lines are skipped only after the description: a
    // text that starts with one has an empty description. In the last row the mark must be dropped
    // before the lines are read, or the first line would not begin with "!" and would be taken for
    // the description.
    const Case cases[] {
        { "cents and ratios", "Mixed\n3\n100.0\n3/2\n2\n", "Mixed", { 100.0, 701.955, 1200.0 } },
        { "comments anywhere", "! a\nDesc\n! b\n2\n! c\n150.\n!d\n1200.0\n", "Desc", { 150.0, 1200.0 } },
        { "trailing text and tabs", "T\n 2 notes\n\t.5 half a cent\n  2/1 octave\n", "T", { 0.5, 1200.0 } },
        { "DOS line ends", "Dos\r\n1\r\n1200.000\r\n", "Dos", { 1200.0 } },
        { "empty description", "\n1\n3/1\n", "", { 1901.955 } },
        { "negative cents inside", "Neg\n2\n-20.0\n1200.0\n", "Neg", { -20.0, 1200.0 } },
        { "blank lines skipped", "B\n\n2\n\n100.0\n\n1200.0\n\n", "B", { 100.0, 1200.0 } },
        { "old Mac line ends", "! mac.scl\rMac\r2\r3/2\r2/1\r", "Mac", { 701.955, 1200.0 } },
        { "mixed line ends", "Mixed ends\r\n2\r3/2\n\r2/1", "Mixed ends", { 701.955, 1200.0 } },
        { "signed cents", "S\n2\n+.5\n1200.\n", "S", { 0.5, 1200.0 } },
        { "a slash in a ratio's comment", "C\n1\n2/1 / the octave\n", "C", { 1200.0 } },
        { "a byte-order mark", "\xef\xbb\xbf! bom.scl\nBom\n1\n2/1\n", "Bom", { 1200.0 } },
    };
    for (const auto& c : cases)
    {
        const auto parsed = scala::parseScale (fileText (c.text));
        ASSERT_TRUE (parsed.scale.has_value()) << c.name << ": " << parsed.refusal.describe();
        EXPECT_EQ (parsed.scale->description, juce::String (c.description)) << c.name;
        // Must be fatal: the loop below indexes both vectors by the expected size.
        ASSERT_EQ (parsed.scale->cents.size(), c.cents.size()) << c.name;
        for (size_t k = 0; k < c.cents.size(); ++k)
            EXPECT_NEAR (parsed.scale->cents[k], c.cents[k], 1.0e-3) << c.name << " pitch " << k;
    }
}

// Fixes the line reported as well as the reason, since the line is what leads a user to the
// mistake in the file.
TEST (ScalaGrammar, MalformedScalesAreRefusedWithTheirLine)
{
    const RefusalCase cases[] {
        { "", 1, "description line is missing" },
        { "! only a comment\n", 2, "description line is missing" },
        { "Name\n", 2, "number of notes is missing" },
        { "Name\ntwelve\n", 2, "must be a whole number" },
        { "Name\n0\n", 2, "must be from 1" },
        { "Name\n-3\n", 2, "must be from 1" },
        { "Name\n3\n100.0\n200.0\n", 5, "ends after 2 of 3" },
        { "Name\n1\n1200.0\n700.0\n", 4, "more pitches than the 1" },
        { "Name\n2\n100.0\nabc\n", 4, "neither cents nor a ratio" },
        { "Name\n2\n1.2.3\n2/1\n", 3, "neither cents nor a ratio" },
        { "Name\n2\n3/0\n2/1\n", 3, "not above 0" },
        { "Name\n2\n-3/2\n2/1\n", 3, "neither cents nor a ratio" },
        { "Name\n2\n3/2\n1234567890123456/1\n", 4, "more than 15 digits" },
        { "Name\n2\n3/2\n1/1\n", 4, "period" },
        { "Name\n2\n3/2\n-5.0\n", 4, "period" },
        { "Name\n1\n2/1\x01\n", 3, "control character" },
        { "Name\n1\n.\n", 3, "neither cents nor a ratio" },
        // In a ratio, "3 / 2" is 3 and a comment; refused, as no one who
        // wrote it meant 3/1.
        { "Name\n2\n3 / 2\n2/1\n", 3, "a ratio is written without spaces, as 3/2" },
        { "Name\n2\n3/2\n\t2 /1 octave\n", 4, "a ratio is written without spaces, as 2/1" },
        { "Name\r2\r3/2\r2 / 1\r", 4, "as 2/1" },
        { "Name\n1\n2 /\n", 3, "a ratio is written without spaces, as 3/2" },
        { "Name\n2\n1.5e2\n2/1\n", 3, "neither cents nor a ratio" },
        { "Name\n2\n1234567890.0\n2/1\n", 3, "more than 999999999 cents" },
        { "Name\n99999999999\n", 2, "must be from 1 to 4096" },
    };
    expectRefusals (scaleRefusal, cases);

    // A valid scale followed by comments, so only its size can be at fault. Each padding line has
    // 10 characters; the integer division loses at most 9 and the 11 characters in front make up
    // for them, so the text always passes the limit.
    const auto huge = "Huge\n1\n2/1\n" + juce::String::repeatedString ("! padding\n", scala::largestScaleText / 10);
    EXPECT_TRUE (scala::parseScale (huge).refusal.reason.contains ("larger than"));
}

// Covers the mapping grammar from both sides: one text whose fields are read back, then a table of
// refusals.
TEST (ScalaGrammar, MappingsGiveTheirFieldsAndRefuseMalformedLines)
{
    // The fields come in a fixed order: size, first, last, middle and reference note, reference
    // frequency, octave degree, then one line a key. Here five of the 12 keys are given (0, x, 2,
    // 3, X), with a comment among them; x and X both mean unmapped.
    const auto good = scala::parseMapping ("! m.kbm\n12\n10\n100\n60\n69\n440.0\n12\n0\nx\n2\n! c\n3 three\nX\n");
    ASSERT_TRUE (good.mapping.has_value()) << good.refusal.describe();
    const auto& m = *good.mapping;
    EXPECT_EQ (m.size, 12);
    EXPECT_EQ (m.firstNote, 10);
    EXPECT_EQ (m.lastNote, 100);
    EXPECT_EQ (m.middleNote, 60);
    EXPECT_EQ (m.referenceNote, 69);
    EXPECT_DOUBLE_EQ (m.referenceFrequency, 440.0);
    EXPECT_EQ (m.octaveDegree, 12);
    const int u = scala::KeyboardMapping::unmapped;
    EXPECT_EQ (m.degrees, (std::vector<int> { 0, u, 2, 3, u, u, u, u, u, u, u, u })) << "missing keys at the end are unmapped";

    // Without comments the lines match the fields: 3 is the last note, 6 the reference frequency,
    // and the keys start at 8. The last note's lower bound is the first note, so 64 followed by 10
    // is refused as not from 64 to 127. 1e400 is too large for a double and counts as no number,
    // while 20000.0001 is a number just out of range.
    const RefusalCase cases[] {
        { "", 1, "map size is missing" },
        { "12\n0\n127\n60\n69\n", 6, "reference frequency is missing" },
        { "12\n0\n200\n60\n69\n440\n12\n", 3, "from 0 to 127" },
        { "12\n64\n10\n60\n69\n440\n12\n", 3, "from 64 to 127" },
        { "12\n0\n127\n60\n69\nA440\n12\n", 6, "must be a number" },
        { "12\n0\n127\n60\n69\n0.0\n12\n", 6, "from 1 to 20000" },
        { "1\n0\n127\n60\n69\n440\n1\ny\n", 8, "must be a whole number" },
        { "1\n0\n127\n60\n69\n440\n1\n0\n1\n", 9, "more keys than the map size 1" },
        { "1\n0\n127\n60\n69\n440\n1\n-1\n", 8, "must be from 0" },
        { "12\r0\r200\r60\r69\r440\r12\r", 3, "from 0 to 127" },
        { "12\n0\n127\n60\n69\n1e400\n12\n", 6, "must be a number" },
        { "12\n0\n127\n60\n69\ninf\n12\n", 6, "must be a number" },
        { "12\n0\n127\n60\n69\n440.0.0\n12\n", 6, "must be a number" },
        { "12\n0\n127\n60\n69\n20000.0001\n12\n", 6, "from 1 to 20000" },
    };
    expectRefusals (mappingRefusal, cases);
}

TEST (ScalaGrammar, TheReferenceFrequencyIsAnyDecimalNumber)
{
    const std::pair<const char*, double> cases[] = {
        { "440", 440.0 }, { "440.000000000000000", 440.0 }, { "261.6255653005986", 261.6255653005986 },
        { "+440.", 440.0 }, { "4.4e2", 440.0 }, { "20000", 20000.0 }, { "1.0", 1.0 },
    };
    for (const auto& [frequency, hz] : cases)
    {
        // Map size 0 needs no key lines. The added " Hz" makes each row also prove that text after
        // the number is ignored.
        const auto parsed = scala::parseMapping ("0\n0\n127\n60\n69\n" + juce::String (frequency) + " Hz\n0\n");
        ASSERT_TRUE (parsed.mapping.has_value()) << frequency << ": " << parsed.refusal.describe();
        // Exact equality on purpose: the parsed text must give the same double as the literal in
        // the table, so a reader that loses the last digits fails.
        EXPECT_EQ (parsed.mapping->referenceFrequency, hz) << frequency;
    }
}

// Scale and mapping files as others write them: with a byte-order mark, with
// an old Mac's line ends and a Latin-1 comment, with a long reference
// frequency. Each plays what it says.
TEST (ScalaFiles, FilesOthersWriteLoadRight)
{
    // Returns a value, so it cannot use ASSERT. An unreadable file is recorded as a failure and
    // becomes an empty text, which the parser then refuses at the caller's ASSERT.
    const auto read = [] (const char* name, int largest) {
        const auto text = scala::readFile (juce::File (juce::String (PADWEAVE_TEST_DATA)).getChildFile (name), largest);
        EXPECT_TRUE (text.text.has_value()) << name << ": " << text.whyNot;
        return text.text.value_or ("");
    };

    const auto bom = scala::parseScale (read ("bom-12edo.scl", scala::largestScaleText));
    ASSERT_TRUE (bom.scale.has_value()) << bom.refusal.describe();
    EXPECT_EQ (bom.scale->description, "12 equal divisions of the octave");
    ASSERT_EQ (bom.scale->size(), 12);
    // cents holds no entry for 1/1, so front() is degree 1, one semitone.
    EXPECT_DOUBLE_EQ (bom.scale->cents.front(), 100.0);

    const auto mac = scala::parseScale (read ("old-mac-meantone.scl", scala::largestScaleText));
    ASSERT_TRUE (mac.scale.has_value()) << mac.refusal.describe();
    EXPECT_EQ (mac.scale->description, "1/4-comma meantone");
    ASSERT_EQ (mac.scale->size(), 4);
    // 1200 * log2(5/4) = 386.3137; index 1 is degree 2.
    EXPECT_NEAR (mac.scale->cents[1], 386.3137, 1.0e-4) << "5/4";

    const auto mapping = scala::parseMapping (read ("a440-long.kbm", scala::largestMappingText));
    ASSERT_TRUE (mapping.mapping.has_value()) << mapping.refusal.describe();
    EXPECT_EQ (mapping.mapping->referenceFrequency, 440.0);

    // Together they tune the keys: A above middle C is 440 Hz.
    const auto tuning = Tuning::of (*bom.scale, mapping.mapping);
    // The mapping's reference decides the pitch: key 69 is 440 Hz, and key 60 follows nine
    // semitones lower as 440 * 2^(-9/12) = 261.6255653.
    EXPECT_NEAR (*tuning.frequencyOf (69), 440.0, 1.0e-9);
    EXPECT_NEAR (*tuning.frequencyOf (60), 261.6255653, 1.0e-6);
}

TEST (Tuning, TwelveToneScaleGivesEqualTemperamentAtA440)
{
    const auto tuning = Tuning::of (scaleOf (equalDivisions (12)));
    for (int key = 0; key < 128; ++key)
    {
        // Reckoned from A, while the tuning starts from the rounded middle C, so the two agree to
        // about 1e-9 and not exactly.
        const double expected = 440.0 * std::pow (2.0, (key - 69) / 12.0);
        ASSERT_TRUE (tuning.frequencyOf (key).has_value()) << key;
        EXPECT_LT (relativeError (*tuning.frequencyOf (key), expected), 1.0e-8) << key;
    }
    // The flag has to hold for a scale read from text as well as for a default Tuning, and must
    // not hold merely because the divisions are equal, as the 19 steps show.
    EXPECT_TRUE (tuning.isTwelveTone());
    EXPECT_TRUE (Tuning().isTwelveTone());
    EXPECT_FALSE (Tuning::of (scaleOf (equalDivisions (19))).isTwelveTone());
}

// Without a mapping, key 60 is degree 0 and each key moves one degree, however many the scale has.
// With 19 steps key 79 is therefore the octave above key 60.
TEST (Tuning, EqualDivisionsAndJustScaleStepOneDegreePerKeyFromMiddleC)
{
    for (const int steps : { 19, 31 })
    {
        const auto tuning = Tuning::of (scaleOf (equalDivisions (steps)));
        for (int key = 0; key < 128; ++key)
            EXPECT_LT (relativeError (*tuning.frequencyOf (key), middleC * std::pow (2.0, (key - 60.0) / steps)), 1.0e-8)
                << steps << "-EDO key " << key;
    }

    const auto just = Tuning::of (scaleOf (justScale));
    for (int key = 0; key < 128; ++key)
    {
        const int fromC = key - 60;
        // Rounds down, where C++ division would round towards zero. Key 59 has fromC -1, giving
        // octave -((1 + 11) / 12) = -1 and index -1 + 12 = 11, so it expects 15/8 in the octave
        // below. Key 48 gives -(23 / 12) = -1 and index 0.
        const int octave = fromC >= 0 ? fromC / 12 : -((-fromC + 11) / 12);
        const double expected = middleC * std::pow (2.0, octave) * justRatios[fromC - 12 * octave];
        EXPECT_LT (relativeError (*just.frequencyOf (key), expected), 1.0e-9) << "just key " << key;
    }
    EXPECT_EQ (just.description(), "5-limit just");
}

// The reference key need not be the middle key: the tuning finds degree 0 from the pitch of key 69
// and places the other keys from there.
TEST (Tuning, MappingSetsReferenceAndLeavesUnmappedKeysSilent)
{
    // Only the white keys of each octave play the just scale; A (69) is 440 Hz.
    const auto mapping = scala::parseMapping ("12\n0\n127\n60\n69\n440.0\n12\n0\nx\n2\nx\n4\n5\nx\n7\nx\n9\nx\n11\n");
    ASSERT_TRUE (mapping.mapping.has_value()) << mapping.refusal.describe();
    const auto tuning = Tuning::of (scaleOf (justScale), mapping.mapping);

    struct Case
    {
        int key;
        double hz; // 0: silent
    };
    // Key 69 is nine keys above the middle and maps to degree 9, 5/3, so key 60 is 440 / (5/3) =
    // 264 Hz. Key 67 is 264 * 3/2 = 396 and key 59 is 264 / 2 * 15/8 = 247.5. Key 127 lies five
    // octaves above key 67, hence 32 * 1.5; key 126 falls on an x.
    const Case cases[] { { 69, 440.0 }, { 60, 264.0 }, { 72, 528.0 }, { 57, 220.0 }, { 67, 396.0 }, { 59, 247.5 },
                         { 61, 0.0 }, { 70, 0.0 }, { 0, 264.0 / 32 }, { 126, 0.0 }, { 127, 264.0 * 32 * 1.5 } };
    for (const auto& c : cases)
    {
        const auto hz = tuning.frequencyOf (c.key);
        if (c.hz == 0.0)
            EXPECT_FALSE (hz.has_value()) << c.key;
        else
        {
            ASSERT_TRUE (hz.has_value()) << c.key;
            EXPECT_LT (relativeError (*hz, c.hz), 1.0e-9) << c.key << ": " << *hz;
        }
    }
    EXPECT_FALSE (tuning.isTwelveTone());

    // Keys outside first..last play nothing.
    const auto narrow = scala::parseMapping ("0\n50\n70\n60\n69\n440\n0\n");
    ASSERT_TRUE (narrow.mapping.has_value()) << narrow.refusal.describe();
    // With map size 0 keys step through the scale one degree at a time. Both ends of the range
    // belong to it: 70 still plays, one step above the reference, and 71 does not.
    const auto edo = Tuning::of (scaleOf (equalDivisions (19)), narrow.mapping);
    EXPECT_FALSE (edo.frequencyOf (49).has_value());
    EXPECT_FALSE (edo.frequencyOf (71).has_value());
    EXPECT_LT (relativeError (*edo.frequencyOf (69), 440.0), 1.0e-12);
    EXPECT_LT (relativeError (*edo.frequencyOf (70), 440.0 * std::pow (2.0, 1.0 / 19)), 1.0e-8);
}

// A degree millions of cents away (which a damaged file can hold and the
// grammar allows) neither overflows nor plays: the keys that reach it play
// nothing, and the others play as the scale says.
TEST (Tuning, AKeyWhosePitchIsBeyondAnyReachPlaysNothing)
{
    // The second pitch is some 8709 octaves up, and 2^8709 is far beyond the largest double, near
    // 2^1024.
    const auto tuning = Tuning::of (scaleOf ("Far\n3\n100.0\n10451161.29032\n2/1\n"));
    EXPECT_FALSE (tuning.isTwelveTone());
    int playing = 0;
    for (int key = 0; key < Tuning::numKeys; ++key)
    {
        const auto hz = tuning.frequencyOf (key);
        if (! hz)
            continue;
        ++playing;
        EXPECT_TRUE (std::isfinite (*hz) && *hz > 0.0) << key << ": " << *hz;
    }
    // Degree 2 of each period (keys 62, 65, 59, ...) lies out of reach.
    EXPECT_FALSE (tuning.frequencyOf (62).has_value());
    EXPECT_FALSE (tuning.frequencyOf (59).has_value());
    EXPECT_FALSE (tuning.degreeOf (62).has_value()) << "labelled as playing nothing";
    EXPECT_LT (relativeError (*tuning.frequencyOf (60), 261.625565), 1.0e-9);
    EXPECT_LT (relativeError (*tuning.frequencyOf (61), 261.625565 * std::pow (2.0, 1.0 / 12)), 1.0e-9);
    EXPECT_LT (relativeError (*tuning.frequencyOf (63), 2 * 261.625565), 1.0e-9);
    // Three degrees repeat from key 60, so degree 2 falls on keys 2, 5, ... 125: (125 - 2) / 3 + 1
    // = 42.
    EXPECT_EQ (playing, 128 - 42) << "the keys of degree 2 (42 of them) are out of reach";
}

TEST (Tuning, DegreesCountPeriodsFromTheFourth)
{
    const auto tuning = Tuning::of (scaleOf (equalDivisions (19)));
    struct Case
    {
        int key, degree, period;
    };
    // Key 60 opens period 4. Below it the count must round down: key 59 is the last degree, 18, of
    // period 3, and key 22, 38 keys or two periods lower, is degree 0 of period 2.
    for (const auto& c : { Case { 60, 0, 4 }, Case { 67, 7, 4 }, Case { 79, 0, 5 }, Case { 59, 18, 3 }, Case { 22, 0, 2 } })
    {
        const auto d = tuning.degreeOf (c.key);
        ASSERT_TRUE (d.has_value()) << c.key;
        EXPECT_EQ (d->degree, c.degree) << c.key;
        EXPECT_EQ (d->period, c.period) << c.key;
    }
}

// A mapping's octave degree is the degree one repetition of the map moves
// by; 0 there means the scale's period, its last degree. The frequencies are
// worked out by hand from the reference key.
TEST (Tuning, AMappingsOctaveDegreeZeroMovesEachRepetitionByThePeriod)
{
    const juce::String twelveMap = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n";
    const juce::String sevenJust = "just\n7\n9/8\n5/4\n4/3\n3/2\n5/3\n15/8\n2/1\n";
    // Numbers the white keys 0 to 6 because the scale it is used with has seven degrees, so key 69
    // gets degree 5.
    const juce::String whiteKeys = "0\nx\n1\nx\n2\n3\nx\n4\nx\n5\nx\n6\n";
    juce::String tritave = "13 steps of 3/1\n13\n";
    // 1901.955001 cents is 3/1, so this scale repeats at three times the frequency and would show
    // up code that takes the period for an octave.
    for (int k = 1; k <= 13; ++k)
        tritave << juce::String (1901.955001 * k / 13, 6) << "\n";

    struct Key
    {
        int key;
        double hz; // 0: silent
    };
    struct Case
    {
        const char* name;
        juce::String scale, mapping;
        std::vector<Key> keys;
    };
    // The first two rows expect the same frequencies, as the period of a 12-note scale is degree
    // 12. In the row with two keys, key 64 is repetition 2, degree 8: one past the period, 264 * 2
    // * 9/8 = 594 Hz. Key 59 is repetition -1, degree 2 - 4 = -2, which is 5/3 an octave down: 220
    // Hz.
    const Case cases[] {
        { "12 steps, degree 0", equalDivisions (12), "12\n0\n127\n60\n69\n440\n0\n" + twelveMap,
          { { 57, 220.0 }, { 69, 440.0 }, { 81, 880.0 }, { 45, 110.0 }, { 60, middleC } } },
        { "12 steps, degree 12 (the size)", equalDivisions (12), "12\n0\n127\n60\n69\n440\n12\n" + twelveMap,
          { { 57, 220.0 }, { 69, 440.0 }, { 81, 880.0 }, { 45, 110.0 }, { 60, middleC } } },
        // Key 69 is degree 5, 5/3: degree 0 is 264 Hz.
        { "7 just notes on the white keys, degree 0", sevenJust, "12\n0\n127\n60\n69\n440\n0\n" + whiteKeys,
          { { 60, 264.0 }, { 57, 220.0 }, { 72, 528.0 }, { 48, 132.0 }, { 67, 396.0 }, { 61, 0.0 }, { 70, 0.0 } } },
        // Two keys a repetition, four degrees apart: 1/1 5/4 | 3/2 15/8 | 9/4 ...
        { "7 just notes, a map smaller than the scale", sevenJust, "2\n0\n127\n60\n60\n264\n4\n0\n2\n",
          { { 60, 264.0 }, { 61, 330.0 }, { 62, 396.0 }, { 63, 495.0 }, { 64, 594.0 }, { 59, 220.0 }, { 58, 176.0 } } },
        // 261.625565 Hz times powers of 3^(1/13); key 61 and its repetitions are silent.
        { "13 steps of a tritave, degree 0", tritave, "13\n0\n127\n60\n60\n261.625565\n0\n0\nx\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n",
          { { 60, middleC }, { 73, 784.876695 }, { 47, 87.2085217 }, { 62, 309.801452 }, { 59, 240.424402 }, { 61, 0.0 },
            { 74, 0.0 } } },
    };
    for (const auto& c : cases)
    {
        // This overload takes the two texts unparsed and answers with a tuning or a sentence
        // saying why there is none.
        const auto made = Tuning::of (TuningSettings { c.scale, c.mapping });
        ASSERT_TRUE (made.tuning.has_value()) << c.name << ": " << made.whyNot;
        for (const auto& k : c.keys)
        {
            const auto hz = made.tuning->frequencyOf (k.key);
            if (k.hz == 0.0)
                EXPECT_FALSE (hz.has_value()) << c.name << ", key " << k.key;
            else
            {
                ASSERT_TRUE (hz.has_value()) << c.name << ", key " << k.key;
                // Looser than the tests with exact ratios, since some expected values are written
                // to nine digits and the tritave's pitches to six decimals.
                EXPECT_LT (relativeError (*hz, k.hz), 1.0e-7) << c.name << ", key " << k.key << ": " << *hz << " Hz, not " << k.hz;
            }
        }
    }

    // A repetition beyond the period is no octave the scale knows.
    const auto beyond = Tuning::of (TuningSettings { sevenJust, "12\n0\n127\n60\n69\n440\n8\n" + whiteKeys });
    // Only scale and mapping together show this error: the limit on the octave degree is the
    // number of degrees in the scale, which the mapping text does not hold.
    EXPECT_FALSE (beyond.tuning.has_value());
    EXPECT_EQ (beyond.whyNot, "its mapping's octave degree, 8, lies beyond the scale's 7 degrees");
}
