/*
 * Plays pads through a whole engine and compares the MIDI it records, as lines of text, with lines
 * built here by arithmetic of their own. The helpers write scales as text, work out the key and
 * bend a pitch needs, and spell out the messages that announce bend ranges and MPE zones. The
 * fixture stores settings in the engine's shared data and then has the player take them; without
 * that second step the stored mode or tuning would not be in force. takeMidi hands over what was
 * sent since it was last called, so tests call it before a touch to drop earlier announcements and
 * after it to read the answer.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "PitchBends.h"

#include <cmath>

// Tunings played through pitch bend: each note as the nearest key bent the
// rest of the way on its own channel, after the receiver was told the range.

namespace
{
// Builds a scale in the Scala text form: a description, the number of notes, then one pitch per
// line. The starting note is not listed and the last line is the octave, so 19 steps begin at
// 63.157895 and end at 1200.000000.
juce::String equalDivisions (int steps)
{
    juce::String text = juce::String (steps) + " equal steps\n" + juce::String (steps) + "\n";
    // Six decimals keep a decimal point in each line, which is what marks a Scala pitch as cents;
    // a bare 1200 would be read as a ratio.
    for (int k = 1; k <= steps; ++k)
        text << juce::String (1200.0 * k / steps, 6) << "\n";
    return text;
}

// The pitch an n-step equal division gives a key, one step a key from middle C.
double edoPitch (int steps, int key)
{
    // With 19 steps key 70 lies ten steps up: 60 + 10 * 12 / 19 = 66.316, which is less than seven
    // semitones above middle C although the key is ten away.
    return 60.0 + (key - 60) * 12.0 / steps;
}

struct Expected
{
    int key;
    int bend;
};

// Worked out here, apart from the engine: the nearest key and the bend for the rest.
Expected expectedFor (double pitch, int range)
{
    // For 60.632 the key is 61 and the rest is -0.368 of a semitone. With a range of 48 that is
    // -62.88 bend steps, so the bend is 8192 - 63 = 8129. Nothing is clamped here, so this suits
    // pitches whose nearest key exists, where the rest is at most half a semitone.
    const int key = static_cast<int> (std::floor (pitch + 0.5));
    return { key, 8192 + static_cast<int> (std::floor ((pitch - key) * 8192.0 / range + 0.5)) };
}

Lines rangeMessages (int channel, int semitones)
{
    // Controllers 101 and 100 at zero select registered parameter 0, the pitch bend range, and
    // controller 6 sets it in semitones. The closing pair of 127s deselects the parameter, so that
    // a later controller 6 cannot change the range by accident.
    const auto ch = "main ch" + std::to_string (channel);
    return { ch + " cc 101=0", ch + " cc 100=0", ch + " cc 6=" + std::to_string (semitones), ch + " cc 101=127",
             ch + " cc 100=127" };
}

Lines rangeMessages (int firstChannel, int lastChannel, int semitones)
{
    Lines all;
    // Channels are finished one after another, the last one included, five messages each; the
    // tests compare this order exactly.
    for (int channel = firstChannel; channel <= lastChannel; ++channel)
        for (auto& line : rangeMessages (channel, semitones))
            all.push_back (line);
    return all;
}

Lines zoneMessage (int n)
{
    // Registered parameter 6 on channel 1 is the MPE configuration message for the lower zone. Its
    // value is the number of member channels, so 3 means channels 2 to 4.
    return { "main ch1 cc 101=0", "main ch1 cc 100=6", "main ch1 cc 6=" + std::to_string (n), "main ch1 cc 101=127",
             "main ch1 cc 100=127" };
}

Lines joined (Lines a, const Lines& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

} // namespace

class TuningPlayTest : public EngineTest
{
protected:
    void useMode (ExpressionMode mode, int channels)
    {
        // Both counts are stored whatever the mode, so one helper serves MPE and multi-channel CC
        // alike. They go in before the player takes its settings, which then sees mode and count
        // change together.
        data().mpeMembers.store (channels);
        data().numMultiChannels.store (channels);
        data().expressionMode.store (mode);
        EngineProbe::player (*manta).takeSettings();
    }

    void useTuning (const juce::String& scale, const juce::String& mapping = {})
    {
        // A scale that does not parse would leave a test checking untuned notes. The ASSERT leaves
        // this helper only; the calling test runs on with a failure recorded.
        ASSERT_TRUE (Tuning::of (TuningSettings { scale, mapping }).tuning.has_value());
        data().tuning.set ({ scale, mapping });
        EngineProbe::player (*manta).takeSettings();
    }

    // The tests here touch a pad straight after this, without takeSettings: the note is expected
    // to be read when the pad is struck.
    void setNote (int pad, int note) { data().isoLayout.isoNote[static_cast<size_t> (pad)].store (note); }

    // A few pads touched, pressed, held together and released.
    void playSomePads()
    {
        for (int p : { 0, 1, 9, 17 })
            pad (p, 80 + p);
        for (int p : { 1, 9 })
            pad (p, 150);
        // Pad 0 is let go and struck again while the others are held, so the comparison also
        // covers how a returning note gets its channel.
        pad (0, 0);
        pad (0, 60);
        for (int p : { 0, 1, 9, 17 })
            pad (p, 0);
    }
};

TEST_F (TuningPlayTest, BendValuesRoundToTheNearestStepWithinMidi)
{
    struct Case
    {
        double semitones;
        int range;
        int bend;
    };
    // Half a semitone of a range of 2 is a quarter of the whole span: 8192 + 0.5 * 8192 / 2 =
    // 10240. The full range upwards would give 16384, one more than 14 bits hold, so it stops at
    // 16383. The last case lies exactly halfway between two steps and goes up.
    const Case cases[] { { 0.0, 48, 8192 }, { 1.0e-7, 2, 8192 },   { 0.5, 2, 10240 },   { -0.5, 2, 6144 },
                         { 1.0 / 3, 48, 8249 }, { -1.0 / 3, 48, 8135 }, { 0.25, 12, 8363 }, { 2.0, 2, 16383 },
                         { -2.0, 2, 0 },       { 0.5 * 48 / 8192, 48, 8193 } };
    for (const auto& c : cases)
        EXPECT_EQ (PitchBends::bendFor (c.semitones, c.range), c.bend) << c.semitones << " of " << c.range;
}

TEST_F (TuningPlayTest, TwelveEqualStepsSendExactlyWhatNoTuningSends)
{
    for (const auto mode : { ExpressionMode::mpe, ExpressionMode::multiChannelCc, ExpressionMode::polyAftertouch,
                             ExpressionMode::ccOneChannel })
    {
        Lines untuned;
        // The run without a scale comes first because its recording is what the second run is
        // compared with. Each run gets a new engine, so channels and bends left by one cannot
        // colour the other.
        for (const bool withScale : { false, true })
        {
            // The recorder leaves the engine's MIDI output before that goes.
            recorder.reset();
            manta = std::make_unique<MyManta>();
            recorder = std::make_unique<MidiRecorder> (manta->midiOutput());
            useStraightCurve();
            if (withScale)
                useTuning (equalDivisions (12));
            useMode (mode, 4);
            playSomePads();
            EXPECT_EQ (data().status.lastMessage(), "") << numberOf (mode);
            if (withScale)
                EXPECT_EQ (takeMidi(), untuned) << "mode " << numberOf (mode);
            else
                untuned = takeMidi();
        }
        // Two empty recordings would be equal too; this shows that the pads really played.
        EXPECT_GT (untuned.size(), 10u);
    }
}

TEST_F (TuningPlayTest, MpeMembersHearTheRangeAfterTheZoneAndEachNoteItsBendFirst)
{
    useTuning (equalDivisions (19));
    EXPECT_EQ (takeMidi(), Lines {}) << "poly aftertouch plays no tuning, and tells nobody a range";
    useMode (ExpressionMode::mpe, 3);
    EXPECT_EQ (takeMidi(), joined (zoneMessage (3), rangeMessages (2, 4, 48)));

    setNote (0, 61);
    setNote (1, 70);
    pad (0, 105);
    pad (1, 105);
    const auto first = expectedFor (edoPitch (19, 61), 48);
    const auto second = expectedFor (edoPitch (19, 70), 48);
    // The bend and the pressure come before the note-on, so the note starts in tune and at its
    // loudness instead of sliding there. Note 61 needs key 61 with bend 8129, note 70 needs key 66
    // with bend 8246.
    EXPECT_EQ (takeMidi(), (Lines { "main ch2 bend " + std::to_string (first.bend), "main ch2 pressure 63",
                                    "main ch2 on " + std::to_string (first.key) + " v64",
                                    "main ch3 bend " + std::to_string (second.bend), "main ch3 pressure 63",
                                    "main ch3 on " + std::to_string (second.key) + " v64" }));

    // A new range: the notes end, the members hear it, and bends follow it.
    data().mpeBendRange.store (24);
    EngineProbe::player (*manta).takeSettings();
    const auto change = takeMidi();
    // Three members with five messages each make the last 15 lines. What ends the held notes comes
    // before them and is not compared here.
    EXPECT_EQ (Lines (change.end() - 15, change.end()), rangeMessages (2, 4, 24));
    EXPECT_EQ (EngineProbe::player (*manta).noteAllocator().isSounding (0), false);
    pad (0, 0);
    pad (0, 105);
    // Half the range needs twice the bend for the same pitch: -0.368 of a semitone is now 126
    // steps down, so 8066 in place of 8129.
    const auto again = expectedFor (edoPitch (19, 61), 24);
    const auto lines = takeMidi();
    ASSERT_EQ (lines.size(), 3u) << ::testing::PrintToString (lines);
    // Which member the new note gets is not fixed here, so the channel is read from its note-on
    // and the bend must name the same one.
    const auto channel = lines.back().substr (0, lines.back().find (" on "));
    EXPECT_EQ (lines.front(), channel + " bend " + std::to_string (again.bend));
    EXPECT_EQ (lines.back(), channel + " on " + std::to_string (again.key) + " v64");

    // A receiver that connects later hears the zone, then the range, then
    // each member's bend, the sounding note's as it was sent.
    EngineProbe::player (*manta).receiverConnected();
    const auto connected = takeMidi();
    const auto announced = joined (zoneMessage (3), rangeMessages (2, 4, 24));
    ASSERT_EQ (connected.size(), announced.size() + 3) << ::testing::PrintToString (connected);
    EXPECT_EQ (Lines (connected.begin(), connected.begin() + static_cast<long> (announced.size())), announced);
    // The three lines after the announcement belong to members 2, 3 and 4 in that order, hence the
    // index of member - 2 past it.
    for (int member = 2; member <= 4; ++member)
        EXPECT_EQ (connected[announced.size() + static_cast<size_t> (member) - 2].rfind ("main ch" + std::to_string (member) + " bend ", 0), 0u)
            << member;
    EXPECT_NE (std::find (connected.begin(), connected.end(), channel + " bend " + std::to_string (again.bend)), connected.end())
        << ::testing::PrintToString (connected);
}

TEST_F (TuningPlayTest, MultiChannelCcTellsEveryChannelItsRangeAndBendsEachNote)
{
    useMode (ExpressionMode::multiChannelCc, 3);
    takeMidi();
    useTuning (equalDivisions (31));
    EXPECT_EQ (takeMidi(), rangeMessages (1, 3, 2));

    const int notes[] { 45, 60, 77, 91 };
    for (int k = 0; k < 4; ++k)
        setNote (k, notes[k]);
    // Four notes are held on three channels. Notes 60 and 91 lie 31 steps apart, so they play keys
    // 60 and 72 with the same centred bend, while 45 plays key 54 with bend 8985.
    for (int k = 0; k < 4; ++k)
    {
        pad (k, 105);
        const auto expected = expectedFor (edoPitch (31, notes[k]), 2);
        const auto lines = takeMidi();
        // The note's channel: bent as the note needs by its note-on.
        const auto on = std::find_if (lines.begin(), lines.end(), [&] (const std::string& line) {
            return line.find (" on " + std::to_string (expected.key) + " v64") != std::string::npos;
        });
        ASSERT_NE (on, lines.end()) << k << ": " << ::testing::PrintToString (lines);
        const auto channel = on->substr (0, on->find (" on "));
        // Searches backwards from the note-on, so it finds the bend in force when the note starts
        // and passes over one sent afterwards.
        const auto lastBend = std::find_if (std::make_reverse_iterator (on), lines.rend(), [&] (const std::string& line) {
            return line.rfind (channel + " bend ", 0) == 0;
        });
        // A missing bend is accepted only for a note that needs the centre value; any other note
        // would sound out of tune without one.
        ASSERT_TRUE (lastBend != lines.rend() || expected.bend == 8192) << k << ": " << ::testing::PrintToString (lines);
        if (lastBend != lines.rend())
        {
            EXPECT_EQ (*lastBend, channel + " bend " + std::to_string (expected.bend)) << k;
        }
    }
}

TEST_F (TuningPlayTest, OneChannelModesPlayUntunedAndSaySo)
{
    useMode (ExpressionMode::ccOneChannel, 3);
    takeMidi();
    useTuning (equalDivisions (19));
    EXPECT_TRUE (data().status.lastMessage() == tuningPlaysUntunedMessage) << data().status.lastMessage();
    setNote (0, 70);
    pad (0, 105);
    const auto lines = takeMidi();
    // The tuning would have made note 70 key 66 with a bend; here key 70 itself must sound.
    EXPECT_NE (std::find (lines.begin(), lines.end(), "main ch1 on 70 v64"), lines.end()) << ::testing::PrintToString (lines);
    for (const auto& line : lines)
        EXPECT_EQ (line.find ("bend"), std::string::npos) << line;
    pad (0, 0);

    // Back to a channel per note, and to one channel again: the bends a
    // channel was left with are undone, so the untuned notes sound true.
    useMode (ExpressionMode::multiChannelCc, 3);
    pad (0, 105);
    pad (0, 0);
    takeMidi();
    useMode (ExpressionMode::polyAftertouch, 3);
    const auto straightened = takeMidi();
    // One note was played, so one channel was left bent and just that one is set back to the
    // centre. Channels that were never bent get no message.
    ASSERT_EQ (straightened.size(), 1u) << ::testing::PrintToString (straightened);
    EXPECT_NE (straightened[0].find (" bend 8192"), std::string::npos) << straightened[0];
}

TEST_F (TuningPlayTest, ABendNeverMovesANoteSoundingOnItsChannel)
{
    useTuning (equalDivisions (19));
    // With a single member, channel 2, the second and third notes have no free channel to go to.
    useMode (ExpressionMode::mpe, 1);
    setNote (0, 61);
    setNote (1, 61);
    setNote (2, 62);
    pad (0, 105);
    takeMidi();

    // The same key shares the channel, bent alike (its bend goes out again,
    // moving nothing); another ends it first.
    const auto first = expectedFor (edoPitch (19, 61), 48);
    pad (1, 105);
    const auto shared = takeMidi();
    for (const auto& line : shared)
        EXPECT_TRUE (line.find ("bend") == std::string::npos || line == "main ch2 bend " + std::to_string (first.bend)) << line;
    pad (2, 105);
    // Notes 61 and 62 both sound as key 61, bent to 8129 and 8237, so the key number cannot tell
    // them apart: the old key 61 has to end before the bend moves and key 61 starts again.
    const auto other = expectedFor (edoPitch (19, 62), 48);
    const auto lines = takeMidi();
    const auto bendAt = std::find (lines.begin(), lines.end(), "main ch2 bend " + std::to_string (other.bend));
    ASSERT_NE (bendAt, lines.end()) << ::testing::PrintToString (lines);
    const auto offAt = std::find (lines.begin(), lines.end(), "main ch2 off " + std::to_string (first.key) + " v64");
    ASSERT_NE (offAt, lines.end()) << ::testing::PrintToString (lines);
    EXPECT_LT (offAt, bendAt);
    EXPECT_EQ (lines.back(), "main ch2 on " + std::to_string (other.key) + " v64");
}

TEST_F (TuningPlayTest, UnmappedKeysAndPitchesBeyondTheRangeAreSilent)
{
    const juce::String fiveSteps = "Five\n5\n240.0\n480.0\n720.0\n960.0\n2/1\n";
    useMode (ExpressionMode::mpe, 15);

    struct Case
    {
        const char* mapping;
        int note;
        int key;  // -1: silent
        int bend;
    };
    // A mapping of three keys, the middle one unmapped; without a mapping
    // each key is 2.4 semitones, so high keys go past MIDI's last key,
    // where the bend covers the rest as far as it reaches.
    const char* const gapped = "3\n0\n127\n60\n60\n261.625565\n2\n0\nx\n1\n";
    // The mapping repeats every three keys and moves two scale steps each time. So 60 is the
    // start, 61 is silent, 62 is one step up at 62.4, and 63 is two steps up at 64.8, nearest to
    // key 65. Unmapped, note 100 is 156, 29 semitones past key 127 and within 48, but note 110 is
    // 180, 53 past it and silent.
    const Case cases[] { { gapped, 61, -1, 0 },
                         { gapped, 64, -1, 0 },
                         { gapped, 62, 62, PitchBends::bendFor (62.4 - 62, 48) },
                         { gapped, 63, 65, PitchBends::bendFor (64.8 - 65, 48) },
                         { "", 90, 127, PitchBends::bendFor (132 - 127, 48) },
                         { "", 100, 127, PitchBends::bendFor (156 - 127, 48) },
                         { "", 110, -1, 0 },
                         { "", 20, 0, PitchBends::bendFor (-36, 48) },
                         { "", 10, -1, 0 } };
    for (const auto& c : cases)
    {
        useTuning (fiveSteps, c.mapping);
        setNote (0, c.note);
        takeMidi();
        pad (0, 105);
        const auto lines = takeMidi();
        // Silent means no message whatever, not even a bend or pressure for a note that never
        // starts.
        if (c.key < 0)
            EXPECT_EQ (lines, Lines {}) << c.note;
        else
        {
            ASSERT_EQ (lines.size(), 3u) << c.note << ": " << ::testing::PrintToString (lines);
            EXPECT_EQ (lines[0].substr (lines[0].find (" bend ")), " bend " + std::to_string (c.bend)) << c.note;
            EXPECT_EQ (lines[2].substr (lines[2].find (" on ")), " on " + std::to_string (c.key) + " v64") << c.note;
        }
        pad (0, 0);
    }
}

TEST_F (TuningPlayTest, ANoteWithoutAFreeChannelSharesOneBentAlikeElseTheOldestNotesChannelEndsFirst)
{
    // In 31 steps keys 31 apart lie an octave apart, bent alike.
    useTuning (equalDivisions (31));
    useMode (ExpressionMode::mpe, 2);
    struct Step
    {
        int pad, note, channel;
        // The pads whose notes have to end to make room; empty where the note finds a free channel
        // or shares one.
        std::set<int> cut;
        const char* why;
    };
    const Step steps[] {
        { 0, 61, 2, {}, "a free channel" },
        { 1, 62, 3, {}, "the other free channel" },
        { 2, 92, 2, {}, "bent as pad 0's note: shares its channel" },
        { 3, 63, 2, { 0, 2 }, "bent as no channel: the oldest note's, its notes ended first, though channel 3 holds fewer" },
        { 4, 93, 3, {}, "bent as pad 1's note" },
        { 5, 94, 2, {}, "bent as pad 3's note" },
        { 6, 64, 3, { 1, 4 }, "the oldest note is pad 1's now" },
    };
    // The test's own record of what should sound, carried from step to step. The cut notes leave
    // it before the new pad joins.
    std::set<int> sounding;
    for (const auto& step : steps)
    {
        setNote (step.pad, step.note);
        pad (step.pad, 105);
        const auto lines = takeMidi();
        EXPECT_EQ (notes().soundingChannelOf (step.pad), step.channel) << "pad " << step.pad << ": " << step.why;
        for (int p : step.cut)
            sounding.erase (p);
        sounding.insert (step.pad);
        for (int p = 0; p <= step.pad; ++p)
            EXPECT_EQ (notes().isSounding (p), sounding.count (p) != 0) << "pad " << p << " after pad " << step.pad << ": " << step.why;

        // The ended notes go before the bend that would move them.
        const auto firstBend = std::find_if (lines.begin(), lines.end(), [] (const std::string& l) { return l.find (" bend ") != std::string::npos; });
        // Counts the note-offs ahead of the first bend, so an off sent too late is missed and the
        // count falls short. A step that cuts nothing must count zero.
        const auto offs = std::count_if (lines.begin(), firstBend, [] (const std::string& l) { return l.find (" off ") != std::string::npos; });
        EXPECT_EQ (offs, static_cast<long> (step.cut.size())) << step.why << ": " << ::testing::PrintToString (lines);
    }
}

TEST_F (TuningPlayTest, AReStruckNoteGoesBackToItsChannelOnlyWhenItIsBentAlike)
{
    // In 31 steps notes 61 and 59 both sound as key 60, bent up and down.
    useTuning (equalDivisions (31));
    useMode (ExpressionMode::mpe, 4);
    setNote (0, 61);
    setNote (1, 59);
    struct Step
    {
        int pad, channel;
        const char* why;
    };
    const Step steps[] { { 0, 2, "the first channel" },
                         { 1, 3, "key 60 too, bent otherwise: not over the release on channel 2" },
                         { 0, 2, "back to the channel that played it" },
                         { 1, 3, "back to the channel that played it" } };
    for (const auto& step : steps)
    {
        // Each note is released before the next strike, so all four members are free and the
        // channel chosen shows what the allocator remembers about released notes.
        pad (step.pad, 105);
        EXPECT_EQ (notes().soundingChannelOf (step.pad), step.channel) << "pad " << step.pad << ": " << step.why;
        pad (step.pad, 0);
    }
}
