/*
 * Plays pads through the engine in MPE mode and checks the MIDI that comes out: the zone message,
 * the member channel each note takes, and the pressure of a channel that notes share. Settings are
 * stored in the shared MantaData and reach the player through takeSettings() or the next event;
 * pad() then moves a finger and takeMidi() hands over the lines sent since the last call. Where
 * exact lines say too little, a Receiver replays the recorded messages through JUCE's MPE code.
 * The ReceiverWatch tests feed it lists of connected receivers and check when it tells the engine
 * to announce the zone again.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "MidiChecker.h"

#include "VirtualSequencer.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <condition_variable>
#include <set>

// MPE through the engine: the lower zone (manager channel 1, member channels
// 2..N+1) as an MPE synthesiser sees it.
// Default isomorphic notes: pad 0 plays 30, pad 1 32, pad 2 34.

namespace
{
// The MPE Configuration Message for the lower zone with n member channels.
Lines zoneMessage (int n)
{
    // Always five lines: select parameter 0/6 on channel 1, set it to the number of members, then
    // deselect it. zoneMessage (3) has "cc 6=3" in the middle, and zoneMessage (0) is the message
    // that switches the zone off.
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

// What an MPE synthesiser makes of the main port: JUCE's own MPE receiver,
// giving a channel's pressure to every note on it.
class Receiver
{
public:
    // With this mode a pressure message changes every note on its channel, not just one of them,
    // so notes sharing a channel must all read the same value.
    Receiver() { instrument.setPressureTrackingMode (juce::MPEInstrument::allNotesOnChannel); }

    // Messages add to the instrument's state, so a history can be fed in parts. It has to include
    // the zone message for the receiver to know the member channels; messages of the expression
    // port are skipped.
    void hear (const std::vector<MidiRecorder::Sent>& sent)
    {
        for (const auto& s : sent)
            if (s.port == MidiIO::Port::main)
                instrument.processNextMidiEvent (s.message);
    }

    // Returns 0 for an inactive zone, which is how a test sees that MPE was withdrawn.
    int memberChannels() const
    {
        const auto zone = instrument.getZoneLayout().getLowerZone();
        return zone.isActive() ? zone.numMemberChannels : 0;
    }

    struct Note
    {
        int channel, note, pressure;
        // Orders by note, then channel, and leaves pressure out; equality includes it. Sorted
        // lists therefore line up note by note, and a wrong pressure shows as a difference in one
        // entry.
        bool operator< (const Note& o) const { return std::tie (note, channel) < std::tie (o.note, o.channel); }
        bool operator== (const Note& o) const { return channel == o.channel && note == o.note && pressure == o.pressure; }
    };

    std::vector<Note> notes() const
    {
        std::vector<Note> all;
        for (int i = 0; i < instrument.getNumPlayingNotes(); ++i)
        {
            const auto n = instrument.getNote (i);
            all.push_back ({ n.midiChannel, n.initialNote, n.pressure.as7BitInt() });
        }
        std::sort (all.begin(), all.end());
        return all;
    }

    juce::MPEInstrument instrument;
};

std::ostream& operator<< (std::ostream& os, const Receiver::Note& n)
{
    return os << "{ch" << n.channel << " note " << n.note << " pressure " << n.pressure << "}";
}

// Stands in for the ALSA sequencer's list of the main port's receivers, and
// announces each new list as the sequencer announces a connection.
class ListedReceivers final : public PortReceivers
{
public:
    std::vector<Address> list() override
    {
        std::lock_guard<std::mutex> lock (mutex);
        return receivers;
    }

    void set (std::vector<Address> now)
    {
        std::lock_guard<std::mutex> lock (mutex);
        receivers = std::move (now);
        // The flag keeps an announcement made while nobody waits, so the next waitForChange()
        // returns at once. Two announcements before a wait merge into one, which loses nothing, as
        // list() gives the latest state.
        announced = true;
        changed.notify_all();
    }

    void waitForChange() override
    {
        std::unique_lock<std::mutex> lock (mutex);
        // The condition guards against waking without cause; clearing the flag under the same lock
        // makes each return use up the announcement it saw.
        changed.wait (lock, [this] { return announced; });
        announced = false;
    }

    // Releases a waiting thread without changing the list, so a return from waitForChange() does
    // not prove that there is a new receiver.
    void wake() override
    {
        std::lock_guard<std::mutex> lock (mutex);
        announced = true;
        changed.notify_all();
    }

private:
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<Address> receivers;
    bool announced = false;
};

// Pad values whose pressure through the straight curve is easy to read.
constexpr int full = 210;   // pressure 127
// 105 × 127 / 210 = 63.5, and pressure drops the fraction. The note-on velocities expected below
// are rounded instead: 64 for this value and, for 21 (12.7), velocity 13 beside pressure 12.
constexpr int half = 105;   // 63
constexpr int tenth = 21;   // 12
} // namespace

class MpeTest : public EngineTest
{
protected:
    // Applies the settings at once instead of at the next event. Entering MPE sends the zone
    // message, so tests that compare exact lines call takeMidi() afterwards to discard it.
    void useMpe (int memberChannels)
    {
        data().mpeMembers.store (memberChannels);
        data().expressionMode.store (ExpressionMode::mpe);
        EngineProbe::player (*manta).takeSettings();
    }

    // The note each pad plays, by the default isomorphic layout.
    static int noteOf (int pad) { return MantaSettings::isoNoteFor (pad, 30, 5, 7); }
};

TEST_F (MpeTest, TheZoneIsAnnouncedOnEntryOnACountChangeAndWithdrawnOnLeaving)
{
    struct Step
    {
        const char* what;
        std::function<void (MantaData&)> change;
        Lines expected;
    };
    // Every step starts from the state the last one left, so the order matters. A count of 16 is
    // announced as 15, the most a zone can hold beside its manager channel. The count changed to 4
    // outside MPE sends nothing but is kept, and is announced when MPE is chosen again.
    const Step steps[] {
        { "MPE chosen", [] (MantaData& d) { d.mpeMembers.store (3); d.expressionMode.store (ExpressionMode::mpe); }, zoneMessage (3) },
        { "nothing changed", [] (MantaData&) {}, {} },
        { "count changed", [] (MantaData& d) { d.mpeMembers.store (7); }, zoneMessage (7) },
        { "count above 15", [] (MantaData& d) { d.mpeMembers.store (16); }, zoneMessage (15) },
        { "one member", [] (MantaData& d) { d.mpeMembers.store (1); }, zoneMessage (1) },
        { "the multi-channel count changed", [] (MantaData& d) { d.numMultiChannels.store (5); }, {} },
        { "another mode", [] (MantaData& d) { d.expressionMode.store (ExpressionMode::polyAftertouch); }, zoneMessage (0) },
        { "count changed outside MPE", [] (MantaData& d) { d.mpeMembers.store (4); }, {} },
        { "MPE again, with its own count", [] (MantaData& d) { d.expressionMode.store (ExpressionMode::mpe); }, zoneMessage (4) },
    };
    for (const auto& step : steps)
    {
        step.change (data());
        EngineProbe::player (*manta).takeSettings();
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
    // Pressure goes out before the note-on, so the note starts with its own value and not with
    // what an earlier note left on the channel.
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
    // Channel 2 is free again after this tap, but channels 3 and 4 have not been used yet, so the
    // next note must take 3.
    pad (0, 105); // channel 2
    pad (0, 0);
    takeMidi();
    pad (1, 105);
    const auto lines = takeMidi();
    ASSERT_FALSE (lines.empty());
    EXPECT_EQ (lines.back(), "main ch3 on 32 v64") << "least recently used first";
}

TEST_F (MpeTest, WhenEveryMemberChannelIsBusyANewNoteSharesOneWithoutEndingAny)
{
    useMpe (2);
    pad (0, half); // channel 2
    pad (1, half); // channel 3
    takeMidi();

    struct Step
    {
        int pad, value;
        Lines expected;
        const char* why;
    };
    // Pads 0 and 1 hold channels 2 and 3 at 63. Pad 2 finds one note on each and joins the older;
    // pad 3 then finds two on channel 2 and one on channel 3, and joins channel 3. A shared
    // channel carries the largest pressure of its notes: 127 and 12 give 127, then 63 and 12 give
    // 63. When a note leaves others behind, its note-off comes first and then their pressure; the
    // last note gets pressure 0 before its note-off.
    const Step steps[] {
        { 2, full, { "main ch2 pressure 127", "main ch2 on 34 v127", "main ch2 pressure 127" },
          "shares the oldest note's channel; the larger pressure, before the note-on and again after it" },
        { 3, tenth, { "main ch3 pressure 63", "main ch3 on 36 v13", "main ch3 pressure 63" },
          "the channel with fewer notes; the pressure stays the larger" },
        { 0, tenth, {}, "the larger pressure of the channel is still 127" },
        { 2, half, { "main ch2 pressure 63" }, "the larger of 63 and 12" },
        { 2, 0, { "main ch2 off 34 v64", "main ch2 pressure 12" }, "the note ends; its channel keeps the other note's pressure" },
        { 0, 0, { "main ch2 pressure 0", "main ch2 off 30 v64" }, "the channel's last note ends at pressure 0" },
        { 1, 0, { "main ch3 off 32 v64", "main ch3 pressure 12" }, "" },
        { 3, 0, { "main ch3 pressure 0", "main ch3 off 36 v64" }, "" },
    };
    for (const auto& step : steps)
    {
        pad (step.pad, step.value);
        EXPECT_EQ (takeMidi(), step.expected) << "pad " << step.pad << " = " << step.value << ": " << step.why;
    }
}

TEST_F (MpeTest, AReStruckNoteTakesTheFreeChannelThatLastPlayedIt)
{
    useMpe (4);
    // Pads 6 and 16 both play note 42.
    ASSERT_EQ (noteOf (6), noteOf (16));
    struct Step
    {
        int pad;
        int channel; // the note-on's channel
        const char* why;
    };
    // Each pad is released before the next step, so all four channels are free at every strike. At
    // the eighth step channel 3 has been idle longest, since step three, and note 36 takes it.
    // Channel 3 thus no longer counts as the one that last played note 32, so pad 1 goes to
    // channel 2, idle since step four.
    const Step steps[] {
        { 0, 2, "the first channel" },
        { 0, 2, "struck again: its own channel, though 3, 4 and 5 waited longer" },
        { 1, 3, "another note: the channel free the longest" },
        { 0, 2, "" },
        { 6, 4, "" },
        { 16, 4, "the same note from another pad" },
        { 2, 5, "" },
        { 3, 3, "a new note: the channel free the longest" },
        { 1, 2, "its channel was taken meanwhile: the one free the longest" },
    };
    for (const auto& step : steps)
    {
        pad (step.pad, half);
        pad (step.pad, 0);
        const auto lines = takeMidi();
        const auto noteOn = "main ch" + std::to_string (step.channel) + " on " + std::to_string (noteOf (step.pad)) + " v64";
        EXPECT_NE (std::find (lines.begin(), lines.end(), noteOn), lines.end())
            << "pad " << step.pad << ": expected " << noteOn << " " << step.why << "; sent " << ::testing::PrintToString (lines);
    }
}

TEST_F (MpeTest, ASharedChannelReachesTheReceiverAsItsNotesLargestPressure)
{
    useMpe (8);
    // Twelve fingers on eight member channels, each with its own pressure.
    std::map<int, int> values;
    for (int p = 0; p < 12; ++p)
    {
        // The remainder is taken before the sum, and 15 × 11 = 165 stays below 190, so the values
        // rise from 20 to 185 and no two pads share one.
        values[p] = 20 + 15 * p % 190;
        pad (p, values[p]);
    }

    Receiver receiver;
    // Nothing was taken from the recorder since useMpe(), so the zone message is still at the head
    // of what the receiver hears.
    receiver.hear (recorder->messages());
    EXPECT_EQ (receiver.memberChannels(), 8);

    std::map<int, int> largestOnChannel;
    for (int p = 0; p < 12; ++p)
    {
        const int channel = notes().soundingChannelOf (p);
        auto& largest = largestOnChannel[channel];
        // A channel seen for the first time starts at 0 in the map. The pad value goes through the
        // player's own conversion, so the expectation follows the curve in use.
        largest = std::max (largest, EngineProbe::player (*manta).expressionSender().expressionValue (values[p]));
    }
    std::vector<Receiver::Note> expected;
    for (int p = 0; p < 12; ++p)
    {
        const int channel = notes().soundingChannelOf (p);
        ASSERT_GE (channel, 2);
        ASSERT_LE (channel, 9);
        expected.push_back ({ channel, noteOf (p), largestOnChannel[channel] });
    }
    // Receiver::notes() returns a sorted list; this one is in pad order and must be sorted the
    // same way before they are compared.
    std::sort (expected.begin(), expected.end());
    EXPECT_EQ (receiver.notes(), expected) << "every note sounds, none was cut, each with its channel's pressure";
    EXPECT_EQ (largestOnChannel.size(), 8u) << "the four extra notes share four channels, one each";

    for (int p = 0; p < 12; ++p)
        pad (p, 0);
    // A new receiver replays the whole history, presses and releases, so a note without its
    // note-off would still be there at the end.
    Receiver after;
    after.hear (recorder->messages());
    EXPECT_TRUE (after.notes().empty());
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
            // A multiset, because two notes on one channel must count as two. The set is rebuilt
            // from the messages since the last clear, and a note-off for a channel with nothing
            // sounding is ignored.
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
        // Pad 1 is released while pads 0 and 2 are held, and pad 2 while pad 0 is, so the single
        // voice is tested with fingers both added and lifted out of order.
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
        // Ends whatever still sounds and empties the recorder, so that the second mode is judged
        // on its own messages.
        EngineProbe::player (*manta).takeSettingsEndingNotes();
        recorder->clear();
    }
}

TEST_F (MpeTest, SlidersGoToTheManagerChannelOnTheMainPort)
{
    useMpe (3);
    // The expression flag would send controllers to the other port; in MPE the sliders must stay
    // on the main port, beside the notes they act on.
    data().exprOut.store (true);
    EngineProbe::player (*manta).takeSettings();
    takeMidi();
    EngineProbe::player (*manta).SliderEvent (0, 2000);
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
    EngineProbe::player (*manta).takeSettingsEndingNotes();
    const auto lines = takeMidi();
    // Looks for the note-offs anywhere among the lines, as pressure messages may stand between
    // them.
    for (const auto* expected : { "main ch2 off 30 v64", "main ch3 off 32 v64" })
        EXPECT_NE (std::find (lines.begin(), lines.end(), expected), lines.end()) << expected;
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
}

TEST_F (MpeTest, AFileInMpeModeRoundTripsAndAnnouncesItsZoneWhenLoaded)
{
    useMpe (5);
    const auto text = data().createValueTree().toXmlString();
    // The two fives are unrelated: the first is the number stored for the MPE mode, the second the
    // member count chosen above.
    EXPECT_TRUE (text.contains ("expressionMode=\"5\"")) << text;
    EXPECT_TRUE (text.contains ("mpeMembers=\"5\"")) << text;

    // Leaves MPE before loading, so that the load really changes the mode, and discards the
    // withdrawal of the zone. The zone expected at the end can then only come from the loaded
    // file.
    data().expressionMode.store (ExpressionMode::polyAftertouch);
    EngineProbe::player (*manta).takeSettings();
    takeMidi();

    ASSERT_EQ (data().loadFromText (text, "mpe.manta").outcome, FileResult::succeeded);
    EXPECT_EQ (data().expressionMode.load(), ExpressionMode::mpe);
    EXPECT_EQ (data().mpeMembers.load(), 5);
    pad (0, 105); // the engine applies the loaded settings at the next event at the latest
    EXPECT_EQ (takeMidi(), joined ({ zoneMessage (5), { "main ch2 pressure 63", "main ch2 on 30 v64" } }));
}

TEST_F (MpeTest, ThePanicButtonEndsEachNoteThenSilencesEveryChannelThenAnnouncesTheZone)
{
    useMpe (3);
    pad (0, half);
    pad (1, half);
    takeMidi();
    manta->panic();

    Lines allNotesOff;
    for (int channel = 1; channel <= 16; ++channel)
        allNotesOff.push_back ("main ch" + std::to_string (channel) + " cc 123=0");
    // The notes end on their own channels before controller 123 goes to all sixteen, and the zone
    // comes last, so the receiver is left with a current configuration.
    EXPECT_EQ (takeMidi(), joined ({ { "main ch2 pressure 0", "main ch2 off 30 v64", "main ch3 pressure 0", "main ch3 off 32 v64" },
                                     allNotesOff, zoneMessage (3) }));

    // Outside MPE no zone follows.
    data().expressionMode.store (ExpressionMode::polyAftertouch);
    // Leaving MPE sends a zone of 0 members, which is discarded here. No pad sounds any more, so
    // the second panic consists of the sixteen controllers alone.
    EngineProbe::player (*manta).takeSettings();
    takeMidi();
    manta->panic();
    EXPECT_EQ (takeMidi(), allNotesOff);
}

TEST_F (MpeTest, AReceiverThatConnectsHearsTheZoneAndHeldNotesPlayOn)
{
    struct Case
    {
        const char* what;
        ExpressionMode mode;
        bool holding;
        Lines expected;
    };
    const Case cases[] {
        { "MPE, nothing held", ExpressionMode::mpe, false, zoneMessage (6) },
        { "MPE, a note held", ExpressionMode::mpe, true, zoneMessage (6) },
        { "polyphonic aftertouch", ExpressionMode::polyAftertouch, true, {} },
        { "multi-channel controllers", ExpressionMode::multiChannelCc, true, {} },
    };
    for (const auto& c : cases)
    {
        data().mpeMembers.store (6);
        data().expressionMode.store (c.mode);
        EngineProbe::player (*manta).takeSettings();
        if (c.holding)
            pad (0, half);
        // Discards the zone announced or withdrawn by the change of mode, and the held note's own
        // start, so that what follows comes from receiverConnected() alone.
        takeMidi();

        EngineProbe::player (*manta).receiverConnected();
        EXPECT_EQ (takeMidi(), c.expected) << c.what;
        EXPECT_EQ (notes().isSounding (0), c.holding) << c.what << ": a held note plays on";

        pad (0, 0);
        takeMidi();
    }
}

TEST_F (MpeTest, ASynthesiserConnectedLaterPlaysMpeWithEachPadsPressure)
{
    useMpe (15);
    // The synthesiser hears only what is sent once it is connected.
    recorder->clear();
    EngineProbe::player (*manta).receiverConnected();
    pad (0, half);
    pad (1, full);
    pad (1, tenth);

    Receiver synthesiser;
    synthesiser.hear (recorder->messages());
    EXPECT_EQ (synthesiser.memberChannels(), 15);
    EXPECT_EQ (synthesiser.notes(), (std::vector<Receiver::Note> { { 2, noteOf (0), 63 }, { 3, noteOf (1), 12 } }));
}

TEST_F (MpeTest, TheWatchTellsTheEngineWhenAReceiverConnectsToTheMainPort)
{
    MidiChecker checker (manta->midiOutput(), {}); // no slider moves here
    useMpe (4);
    auto listed = std::make_unique<ListedReceivers>();
    // The watch takes ownership of the list, so the reference for changing it later must be taken
    // before the move. It is not used again once the watch is ended with nullptr.
    auto& receivers = *listed;
    manta->watchMainOutReceivers (std::move (listed));

    const auto zone = zoneMessage (4);
    const auto zoneSent = [this, &zone] {
        const auto lines = recorder->lines();
        // Searches for the five lines as one unbroken run: a zone message with a note's lines in
        // the middle would not be found.
        return std::search (lines.begin(), lines.end(), zone.begin(), zone.end()) != lines.end();
    };
    // Waits a while: a zone sent in that time was sent for nothing.
    const auto quietForAFewLooks = [&] {
        // Returns true only after the full wait has passed without a zone. The lines must be taken
        // beforehand, or an earlier zone would be found at once.
        return ! waitUntil (zoneSent, 100);
    };

    takeMidi();
    EXPECT_TRUE (quietForAFewLooks()) << "nobody connected";

    const auto connectedAt = juce::Time::getMillisecondCounterHiRes();
    receivers.set ({ { 130, 0 } });
    ASSERT_TRUE (waitUntil (zoneSent, 100)) << "within 100 ms";
    const auto latency = juce::Time::getMillisecondCounterHiRes() - connectedAt;
    RecordProperty ("zoneLatencyMs", static_cast<int> (latency));
    takeMidi();
    EXPECT_TRUE (quietForAFewLooks()) << "the same receiver again";

    // A second one, while pads play: the zone goes out whole, and the notes
    // play on through it.
    receivers.set ({ { 130, 0 }, { 131, 2 } });
    // Keeps playing pad 0 while it polls, so notes and the announcement compete for the port.
    // Success needs the five lines together, and the later checks need every note ended.
    EXPECT_TRUE (waitUntil ([&] {
        pad (0, half);
        pad (0, 0);
        return zoneSent();
    }, 100)) << "a second one";
    manta->watchMainOutReceivers (nullptr);
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    EXPECT_EQ (checker.problems, std::vector<std::string>());
}

TEST (ReceiverWatch, EachLookThatFindsANewReceiverTellsOnce)
{
    using A = PortReceivers::Address;
    struct Look
    {
        std::vector<A> listed;
        bool tells;
    };
    // A look compares the list with the one before it. Losing 130 tells nothing, another port of
    // client 131 counts as new, and 130 is new again after the empty list, because receivers that
    // leave are forgotten.
    const Look looks[] {
        { {}, false },
        { { A { 130, 0 } }, true },
        { { A { 130, 0 } }, false },
        { { A { 130, 0 }, A { 131, 0 } }, true },
        { { A { 131, 0 } }, false },
        { { A { 131, 0 }, A { 131, 1 } }, true },
        { {}, false },
        { { A { 130, 0 } }, true },
    };
    auto listed = std::make_unique<ListedReceivers>();
    auto& receivers = *listed;
    int told = 0;
    ReceiverWatch watch (std::move (listed), [&told] { ++told; });
    for (size_t i = 0; i < std::size (looks); ++i)
    {
        receivers.set (looks[i].listed);
        const int before = told;
        EXPECT_EQ (watch.look(), looks[i].tells) << "look " << i;
        EXPECT_EQ (told - before, looks[i].tells ? 1 : 0) << "look " << i;
    }

    // Receivers there before the watch began may have missed the zone too.
    auto early = std::make_unique<ListedReceivers>();
    early->set ({ { 128, 0 } });
    // The callback may be left empty; look() still reports the new receiver through its result.
    ReceiverWatch late (std::move (early), {});
    EXPECT_TRUE (late.look());
}

TEST (ReceiverWatch, WithoutASequencerOrAPortThereIsNothingToWatch)
{
    VirtualSequencer sequencer;
    const std::shared_ptr<SequencerDestinations> client = sequencer.makeClient();
    // An identifier must be two numbers joined by one hyphen, as in "128-0". These lack a part,
    // have one too many or are not numbers, and each yields no receivers object instead of an
    // error.
    for (const auto* identifier : { "", "MantaMainOut", "12", "12-", "-3", "a-b", "1-2-3" })
        EXPECT_EQ (sequencerPortReceivers (client, identifier), nullptr) << identifier;
    EXPECT_NE (sequencerPortReceivers (client, "128-0"), nullptr);
    EXPECT_EQ (sequencerPortReceivers (nullptr, "128-0"), nullptr) << "no sequencer: no watch, and no fuss";
    // Checked only where the device is absent; elsewhere the result would depend on the machine's
    // sequencer.
    if (! juce::File ("/dev/snd/seq").exists())
    {
        EXPECT_EQ (MyManta::systemSequencer(), nullptr) << "no sequencer: no watch, and no fuss";
    }
}

TEST_F (MpeTest, LeavingTheProgramEndsTheNotesAndThenTheZone)
{
    useMpe (3);
    pad (0, half);
    pad (1, half);

    // The program's end destroys the engine; what it sends last is kept here.
    struct Collector final : MidiIO::Observer
    {
        void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool open) override
        {
            sent.push_back ({ port, message, open });
        }
        std::vector<MidiRecorder::Sent> sent;
    } collector;
    // The messages are copied out before the recorder goes. The recorder listens to the engine's
    // MidiIO and so has to be gone before the engine; the collector takes its place and, declared
    // in the test, outlives the engine.
    const auto before = recorder->messages();
    recorder.reset();
    manta->midiOutput().addObserver (&collector);
    manta.reset();

    Lines lines;
    for (const auto& s : collector.sent)
        lines.push_back (MidiRecorder::describe (s));
    EXPECT_EQ (lines, joined ({ { "main ch2 pressure 0", "main ch2 off 30 v64", "main ch3 pressure 0", "main ch3 off 32 v64" },
                               zoneMessage (0) }));

    Receiver synthesiser;
    synthesiser.hear (before);
    EXPECT_EQ (synthesiser.notes().size(), 2u);
    // Continues the same receiver, which holds two notes and a zone by now, so the final messages
    // alone must bring both to nothing.
    synthesiser.hear (collector.sent);
    EXPECT_EQ (synthesiser.memberChannels(), 0) << "no longer in MPE";
    EXPECT_TRUE (synthesiser.notes().empty());
}

// Thinned, each note keeps the value it would send alone; a shared channel
// carries exactly the largest of those after every change.
TEST_F (MpeTest, AThinnedSharedChannelCarriesExactlyItsLoudestNotesValue)
{
    useMpe (1);
    data().thin.store (1.0f);
    takeMidi();
    struct Step
    {
        int pad, value; // through the straight curve: value × 127 / 210
        int channelPressure;
        const char* why;
    };
    // Pad 0 first sends 100. At 99.79 it is only 0.21 below that, so it keeps 100 rather than
    // dropping to 99; at 98.58 it is 1.42 below and becomes 98. Pad 1 joined at 99.79 and sends
    // 99, so the channel falls to 99 and not to 98 until pad 1 leaves.
    const Step steps[] {
        { 0, 166, 100, "100.39" },
        { 1, 165, 100, "99.79 joins: the larger stays" },
        { 0, 165, 100, "pad 0 at 99.79 is within the thinning of its 100" },
        { 0, 163, 99, "pad 0 at 98.58 is 98 now: pad 1's 99 is the largest" },
        { 1, 0, 98, "pad 1 leaves pad 0's 98" },
        { 0, 0, 0, "the last note ends at 0" },
    };
    // Kept across the steps, because a step that sends no pressure leaves the receiver with the
    // value it had.
    int channelPressure = 0;
    for (const auto& step : steps)
    {
        pad (step.pad, step.value);
        const auto lines = takeMidi();
        // Searches from the end, as a step can send the pressure more than once, for instance
        // around a note-on, and the last one is what remains in force.
        const auto last = std::find_if (lines.rbegin(), lines.rend(), [] (const std::string& l) { return l.rfind ("main ch2 pressure ", 0) == 0; });
        if (last != lines.rend())
            channelPressure = std::stoi (last->substr (std::string ("main ch2 pressure ").size()));
        EXPECT_EQ (channelPressure, step.channelPressure) << "pad " << step.pad << " = " << step.value << ": " << step.why
                                                          << "; sent " << ::testing::PrintToString (lines);
    }
}
