/*
 * Feeds messages as a host would send them to a HostMidiInput and checks the colour that the
 * shared data then reports for each pad. The fixture hands over a default-constructed port
 * factory, so the tests pass their messages straight to take(), and it collects the set numbers
 * that come back through the callback. Fixed notes cover the single rules first; the last test
 * then runs a seeded random mix against a small model of its own. Lit notes stay lit between
 * messages, so the order of the steps within a test matters.
 */
#include "EngineTestHelpers.h"
#include "HostMidiInput.h"

#include <random>
#include <sstream>

// Default isomorphic notes: pad 0 plays 30, pad 1 32, pad 3 36 (C, red in
// the layout), pad 5 39 (E flat... yellow), pad 2 34 (dark).

namespace
{
class HostMidiInputTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        input = std::make_unique<HostMidiInput> (data(), [this] (SetChoice choice) { choices.push_back (choice.number); },
                                                 HostMidiInput::PortFactory());
        // Discards whatever request the set-up left behind, so that a request read later in a test
        // comes from that test's own steps.
        data().takeLedRequest();
    }

    void TearDown() override
    {
        // The input was built on data() and its callback writes to this fixture, so it goes before
        // the base class tears down.
        input.reset();
        EngineTest::TearDown();
    }

    LedColour shown (int pad) { return data().padColourShown (data().activeLayout(), pad); }
    // The layout's own colour without the host's notes, to compare with what shown() gives for the
    // same pad.
    LedColour layout (int pad) { return data().isoLayout.ledsShown[static_cast<size_t> (pad)].load(); }

    std::unique_ptr<HostMidiInput> input;
    std::vector<int> choices;
};
} // namespace

TEST_F (HostMidiInputTest, NotesOnTheChosenChannelLightThePadsPlayingThem)
{
    // The other tests light pads on channel 1 without storing a channel, so 10 shows that the
    // setting is really followed.
    data().hostLedChannel.store (10);
    ASSERT_EQ (layout (2), LedColour::off);
    ASSERT_EQ (layout (3), LedColour::red);

    struct Case
    {
        const char* what;
        juce::MidiMessage message;
        LedColour pad2; // plays 34
        LedColour pad3; // plays 36
    };
    // The rows build on each other: pad 2 turns red at velocity 64 and has to stay red through the
    // next three rows, until the note-on with velocity 0 clears it. Moving a row changes what the
    // later ones must expect.
    const Case cases[] = {
        { "velocity 1 is yellow", juce::MidiMessage::noteOn (10, 34, static_cast<juce::uint8> (1)), LedColour::yellow, LedColour::red },
        { "63 still yellow", juce::MidiMessage::noteOn (10, 34, static_cast<juce::uint8> (63)), LedColour::yellow, LedColour::red },
        { "64 red", juce::MidiMessage::noteOn (10, 34, static_cast<juce::uint8> (64)), LedColour::red, LedColour::red },
        { "over the layout's own colour", juce::MidiMessage::noteOn (10, 36, static_cast<juce::uint8> (20)), LedColour::red, LedColour::yellow },
        { "another channel lights nothing", juce::MidiMessage::noteOn (1, 36, static_cast<juce::uint8> (127)), LedColour::red, LedColour::yellow },
        { "note-off gives the layout's colour back", juce::MidiMessage::noteOff (10, 36), LedColour::red, LedColour::red },
        { "velocity 0 is a note-off", juce::MidiMessage::noteOn (10, 34, static_cast<juce::uint8> (0)), LedColour::off, LedColour::red },
        { "a controller lights nothing", juce::MidiMessage::controllerEvent (10, 1, 64), LedColour::off, LedColour::red },
    };
    for (const auto& c : cases)
    {
        input->take (c.message);
        EXPECT_EQ (shown (2), c.pad2) << c.what;
        EXPECT_EQ (shown (3), c.pad3) << c.what;
    }
    // Read once after all the rows, so it covers the whole run and not one message.
    EXPECT_EQ (data().takeLedRequest(), LedRequest::allPads) << "the engine is asked to light the pads";
    EXPECT_TRUE (choices.empty());
    EXPECT_TRUE (takeMidi().empty()) << "what comes in is never played";
}

TEST_F (HostMidiInputTest, ReplaceLeavesThePadsTheHostDoesNotLightDark)
{
    data().hostLedMode.store (HostLedMode::replace);
    input->take (juce::MidiMessage::noteOn (1, 34, static_cast<juce::uint8> (100)));
    EXPECT_EQ (shown (2), LedColour::red);
    EXPECT_EQ (shown (3), LedColour::off) << "the layout's red is not shown";
    input->take (juce::MidiMessage::allNotesOff (1));
    EXPECT_EQ (shown (2), LedColour::off);
    // No message follows the change of mode, so the layout's red must come back from the mode
    // alone.
    data().hostLedMode.store (HostLedMode::overlay);
    EXPECT_EQ (shown (3), LedColour::red);
}

TEST_F (HostMidiInputTest, HostColoursFollowTheNoteAsTheLayoutIsTransposed)
{
    // Note 32 belongs to pad 1 at first; two semitones up, pad 0 moves from 30 to 32 and takes the
    // host's colour with it, while pad 1 moves on to 34, which the host never lit.
    input->take (juce::MidiMessage::noteOn (1, 32, static_cast<juce::uint8> (100)));
    EXPECT_EQ (shown (1), LedColour::red);
    ASSERT_TRUE (data().transpose (2));
    EXPECT_EQ (shown (0), LedColour::red) << "pad 0 plays 32 now";
    EXPECT_NE (shown (1), LedColour::red);
}

TEST_F (HostMidiInputTest, ProgramChangeChoosesTheSetOfTheProgramCountedFromOne)
{
    // Both ends of the program range and one between: 0, 4 and 127 have to give sets 1, 5 and 128.
    for (const int program : { 0, 4, 127 })
        input->take (juce::MidiMessage::programChange (3, program));
    EXPECT_EQ (choices, (std::vector<int> { 1, 5, 128 }));
    EXPECT_EQ (data().takeLedRequest(), LedRequest::none) << "a program change lights nothing by itself";
}

// Random notes, channels, modes and transpositions: after every step each
// pad shows what the layout and the host's notes say, as worked out here
// from the messages alone.
TEST_F (HostMidiInputTest, GeneratedMessagesAlwaysShowLayoutWithHostOverIt)
{
    const unsigned seed = 777;
    std::mt19937 random (seed);
    // Both bounds are included: pick (24, 80) takes the remainder by 57 and adds 24. The standard
    // fixes the sequence of mt19937 but not the results of its distributions, so the plain
    // remainder repeats the same run with any library.
    auto pick = [&random] (int low, int high) { return low + static_cast<int> (random() % static_cast<unsigned> (high - low + 1)); };
    // Held by note and not by pad, so a transposition needs no change here. The enum's zero value
    // has to be off for the model to start unlit.
    std::array<LedColour, 128> host {};
    std::ostringstream steps;

    for (int step = 0; step < 2000; ++step)
    {
        const int channel = pick (1, 3);
        const int note = pick (24, 80);
        // Two of the seven outcomes are note-ons, so notes get lit more often than cleared.
        switch (pick (0, 6))
        {
            case 0:
            case 1:
            {
                const int velocity = pick (0, 127);
                steps << " on" << channel << "/" << note << "/" << velocity;
                input->take (juce::MidiMessage::noteOn (channel, note, static_cast<juce::uint8> (velocity)));
                if (channel == data().hostLedChannel.load())
                    host[static_cast<size_t> (note)] = velocity == 0 ? LedColour::off : velocity < 64 ? LedColour::yellow : LedColour::red;
                break;
            }
            case 2:
                steps << " off" << channel << "/" << note;
                input->take (juce::MidiMessage::noteOff (channel, note));
                if (channel == data().hostLedChannel.load())
                    host[static_cast<size_t> (note)] = LedColour::off;
                break;
            case 3:
                steps << " ch" << channel;
                // The model keeps its colours here: a note lit under the former channel stays lit
                // until a note-off, or a note-on with velocity 0, comes on the new one.
                data().hostLedChannel.store (channel);
                break;
            case 4:
            {
                const auto mode = pick (0, 1) == 0 ? HostLedMode::overlay : HostLedMode::replace;
                steps << " mode" << numberOf (mode);
                data().hostLedMode.store (mode);
                break;
            }
            case 5:
            {
                const int by = pick (-2, 2);
                steps << " t" << by;
                // The result is not needed, because the check below reads each pad's note afresh.
                data().transpose (by);
                break;
            }
            default:
                steps << " prog";
                input->take (juce::MidiMessage::programChange (channel, note));
                break;
        }

        const bool replace = data().hostLedMode.load() == HostLedMode::replace;
        for (int pad = 0; pad < 48; ++pad)
        {
            // A transposed pad may hold a number outside 0 to 127; it has no host colour and must
            // not index the array.
            const int padNote = data().isoLayout.isoNote[pad].load();
            const auto hostColour = padNote >= 0 && padNote < 128 ? host[static_cast<size_t> (padNote)] : LedColour::off;
            // The host's colour wins; without one, replace gives dark and overlay gives the
            // layout's colour.
            const auto expected = hostColour != LedColour::off ? hostColour : replace ? LedColour::off : layout (pad);
            ASSERT_EQ (shown (pad), expected) << "pad " << pad << "; seed " << seed << ", steps" << steps.str();
        }
    }
    EXPECT_TRUE (takeMidi().empty());
}
