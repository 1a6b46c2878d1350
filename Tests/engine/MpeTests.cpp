#include "EngineTestHelpers.h"

#include <set>

// MPE through the engine: the lower zone (manager channel 1, member channels
// 2..N+1) as an MPE synthesiser sees it.
// Default isomorphic notes: pad 0 plays 30, pad 1 32, pad 2 34.

namespace
{
// The MPE Configuration Message for the lower zone with n member channels.
Lines zoneMessage (int n)
{
    return { "main ch1 cc 101=0", "main ch1 cc 100=6", "main ch1 cc 6=" + std::to_string (n), "main ch1 cc 101=127",
             "main ch1 cc 100=127" };
}

Lines joined (std::initializer_list<Lines> parts)
{
    Lines all;
    for (const auto& part : parts)
        all.insert (all.end(), part.begin(), part.end());
    return all;
}
} // namespace

class MpeTest : public EngineTest
{
protected:
    void useMpe (int memberChannels)
    {
        data().numMultiChannels.store (memberChannels);
        data().expressionMode.store (ExpressionMode::mpe);
        manta->player.settingsChanged();
    }
};

TEST_F (MpeTest, TheZoneIsAnnouncedOnEntryOnACountChangeAndWithdrawnOnLeaving)
{
    struct Step
    {
        const char* what;
        std::function<void (MantaData&)> change;
        Lines expected;
    };
    const Step steps[] {
        { "MPE chosen", [] (MantaData& d) { d.numMultiChannels.store (3); d.expressionMode.store (ExpressionMode::mpe); }, zoneMessage (3) },
        { "nothing changed", [] (MantaData&) {}, {} },
        { "count changed", [] (MantaData& d) { d.numMultiChannels.store (7); }, zoneMessage (7) },
        { "count above 15", [] (MantaData& d) { d.numMultiChannels.store (16); }, zoneMessage (15) },
        { "another mode", [] (MantaData& d) { d.expressionMode.store (ExpressionMode::polyAftertouch); }, zoneMessage (0) },
        { "count changed outside MPE", [] (MantaData& d) { d.numMultiChannels.store (4); }, {} },
    };
    for (const auto& step : steps)
    {
        step.change (data());
        manta->player.settingsChanged();
        EXPECT_EQ (takeMidi(), step.expected) << step.what;
    }
}

TEST_F (MpeTest, NotesTakeDistinctMemberChannelsWithTheirPressureFirst)
{
    useMpe (3);
    takeMidi();

    pad (0, 105);
    pad (1, 105);
    pad (2, 210);
    EXPECT_EQ (takeMidi(), (Lines { "main ch2 pressure 63", "main ch2 on 30 v64", "main ch3 pressure 63", "main ch3 on 32 v64",
                                    "main ch4 pressure 127", "main ch4 on 34 v127" }));

    pad (1, 210);
    EXPECT_EQ (takeMidi(), (Lines { "main ch3 pressure 127" })) << "pressure on the note's own channel";
    pad (1, 0);
    EXPECT_EQ (takeMidi(), (Lines { "main ch3 pressure 0", "main ch3 off 32 v64" }));
    pad (1, 0);
    EXPECT_TRUE (takeMidi().empty()) << "nothing for a note after its note-off";
}

TEST_F (MpeTest, AFreedChannelWaitsWhileAnUnusedOneIsFree)
{
    useMpe (3);
    pad (0, 105); // channel 2
    pad (0, 0);
    takeMidi();
    pad (1, 105);
    const auto lines = takeMidi();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back(), "main ch3 on 32 v64") << "least recently used first";
}

TEST_F (MpeTest, WhenEveryMemberChannelIsBusyTheOldestNoteGivesWay)
{
    useMpe (2);
    pad (0, 105); // channel 2
    pad (1, 105); // channel 3
    takeMidi();
    pad (2, 105);
    EXPECT_EQ (takeMidi(), (Lines { "main ch2 pressure 0", "main ch2 off 30 v64", "main ch2 pressure 63", "main ch2 on 34 v64" }));
    pad (0, 0);
    EXPECT_TRUE (takeMidi().empty()) << "the stolen note already ended";
    pad (2, 0);
    pad (1, 0);
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

TEST_F (MpeTest, MonoModesPlayOneNoteOnAMemberChannel)
{
    for (const auto mode : { PolyMono::monoLegato, PolyMono::monoRetrig })
    {
        data().polyMono.store (mode);
        useMpe (4);
        takeMidi();
        // Between reports (a legato change may overlap its two notes within
        // one), one note sounds, never on the manager channel.
        const auto soundingChannels = [this] {
            std::multiset<int> channels;
            for (const auto& sent : recorder->messages())
            {
                const auto& m = sent.message;
                if (m.isNoteOn())
                    channels.insert (m.getChannel());
                else if (m.isNoteOff() && channels.count (m.getChannel()) > 0)
                    channels.erase (channels.find (m.getChannel()));
            }
            return channels;
        };
        for (const auto& [p, value] : { std::pair { 0, 105 }, { 1, 105 }, { 2, 90 }, { 1, 0 }, { 2, 0 }, { 0, 0 } })
        {
            pad (p, value);
            const auto channels = soundingChannels();
            EXPECT_LE (channels.size(), 1u) << "after pad " << p << " = " << value;
            EXPECT_EQ (channels.count (1), 0u) << "a note on the manager channel";
            for (const auto& sent : recorder->messages())
                if (sent.message.isChannelPressure())
                {
                    EXPECT_NE (sent.message.getChannel(), 1) << "pad pressure on the manager channel";
                }
        }
        EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
        manta->player.panic();
        recorder->clear();
    }
}

TEST_F (MpeTest, SlidersGoToTheManagerChannelOnTheMainPort)
{
    useMpe (3);
    data().exprOut.store (true);
    manta->player.settingsChanged();
    takeMidi();
    manta->player.SliderEvent (0, 2000);
    const auto lines = takeMidi();
    ASSERT_EQ (lines.size(), 1u);
    EXPECT_EQ (lines[0].rfind ("main ch1 cc ", 0), 0u) << lines[0];
}

TEST_F (MpeTest, PanicEndsEveryNoteOnItsMemberChannel)
{
    useMpe (3);
    pad (0, 105);
    pad (1, 105);
    takeMidi();
    manta->player.panic();
    const auto lines = takeMidi();
    for (const auto* expected : { "main ch2 off 30 v64", "main ch3 off 32 v64" })
        EXPECT_NE (std::find (lines.begin(), lines.end(), expected), lines.end()) << expected;
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

TEST_F (MpeTest, AFileInMpeModeRoundTripsAndAnnouncesItsZoneWhenLoaded)
{
    useMpe (5);
    const auto text = data().createValueTree().toXmlString();
    EXPECT_TRUE (text.contains ("expressionMode=\"5\"")) << text;

    data().expressionMode.store (ExpressionMode::polyAftertouch);
    manta->player.settingsChanged();
    takeMidi();

    ASSERT_EQ (data().loadFromText (text, "mpe.manta").outcome, FileResult::succeeded);
    EXPECT_EQ (data().expressionMode.load(), ExpressionMode::mpe);
    EXPECT_EQ (data().numMultiChannels.load(), 5);
    pad (0, 105); // the engine applies the loaded settings at the next event at the latest
    EXPECT_EQ (takeMidi(), joined ({ zoneMessage (5), { "main ch2 pressure 63", "main ch2 on 30 v64" } }));
}
