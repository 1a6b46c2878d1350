// Where the MIDI goes: destinations chosen by name are connected whenever
// they are there, connections made by others are never touched.

#include "ConnectionKeeper.h"
#include "TestTime.h"
#include "VirtualSequencer.h"

#include <gtest/gtest.h>

#include <fnmatch.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <sstream>
#include <thread>

namespace
{
using Port = MidiIO::Port;

using namespace virtualdestinations;

// A keeper with both output ports on a virtual sequencer. Its thread is not started here: the
// tests call look() themselves, so each check follows a known pass.
class ConnectionKeeperTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keeper.onMessage = [this] (const juce::String& message) { messages.add (message); };
        keeper.onChoicesChanged = [this] (Port port, const juce::StringArray& patterns) {
            saved[port] = patterns;
        };
    }

    // Counts what was asked of the sequencer, not what came of it, so a needless disconnect shows
    // even where the links look right. rfind at position 0 tests for the prefix.
    size_t disconnectRequests() const
    {
        const auto all = sequencer.requests();
        return static_cast<size_t> (std::count_if (all.begin(), all.end(), [] (const std::string& request) {
            return request.rfind ("disconnect", 0) == 0;
        }));
    }

    // Declared before the keeper, whose initialiser makes its client from it, and so also
    // destroyed after it.
    VirtualSequencer sequencer;
    ConnectionKeeper keeper { sequencer.makeClient(), { { Port::main, mainOut }, { Port::expression, expOut } } };
    juce::StringArray messages;
    // The patterns last reported for each port, as a settings file would receive them.
    std::map<Port, juce::StringArray> saved;
};
} // namespace

TEST_F (ConnectionKeeperTest, AChosenDestinationIsConnectedWhenItAppearsAndAgainWhenItComesBack)
{
    // Ticked while the destination is absent: the choice has to be kept without a link or a
    // message.
    keeper.tick (Port::main, fluid.name());
    keeper.look();
    EXPECT_TRUE (sequencer.links().empty());
    EXPECT_TRUE (messages.isEmpty());

    sequencer.addDestination (fluid);
    keeper.look();
    EXPECT_TRUE (sequencer.isLinked (mainOut, fluid.address));
    // The choice was made for the main port, so the expression port must stay unconnected.
    EXPECT_FALSE (sequencer.isLinked (expOut, fluid.address));
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "MantaMainOut connected to \"FLUID Synth:Synth input port\".");

    keeper.look();
    EXPECT_EQ (messages.size(), 1) << "a kept connection is not announced again";

    // The synthesiser is ended and started again, under another client number.
    sequencer.removeDestination (fluid.address);
    keeper.look();
    ASSERT_EQ (messages.size(), 2);
    EXPECT_EQ (messages[1], "MantaMainOut lost its connection to \"FLUID Synth:Synth input port\": it is gone.");

    auto restarted = fluid;
    // The name stays and the address changes, so the link can come back only if the keeper looks
    // destinations up by name and not by a remembered address.
    restarted.address = { 131, 0 };
    sequencer.addDestination (restarted);
    keeper.look();
    EXPECT_TRUE (sequencer.isLinked (mainOut, restarted.address));
    // One message each for the connection, the loss and the new connection.
    EXPECT_EQ (messages.size(), 3);
}

TEST_F (ConnectionKeeperTest, UntickingEndsOnlyTheConnectionTheKeeperMade)
{
    for (const auto& destination : { fluid, usbSynth, through })
        sequencer.addDestination (destination);
    // Made with aconnect before: one the user then also ticks, one never chosen.
    sequencer.connectOutside (mainOut, usbSynth.address);
    // Never ticked in this test, so the keeper has no reason to touch this link at any point.
    sequencer.connectOutside (mainOut, through.address);

    keeper.tick (Port::main, fluid.name());
    keeper.tick (Port::main, usbSynth.name());
    keeper.look();
    EXPECT_TRUE (sequencer.isLinked (mainOut, fluid.address));

    const auto shown = keeper.entries (Port::main);
    // Dereferences the search result directly, so it may be asked only for destinations the keeper
    // lists.
    const auto entryOf = [&] (const SequencerDestination& destination) {
        return *std::find_if (shown.begin(), shown.end(), [&] (const auto& entry) { return entry.name == destination.name(); });
    };
    EXPECT_TRUE (entryOf (fluid).madeHere);
    EXPECT_TRUE (entryOf (usbSynth).connected);
    // Ticking a destination that is already linked does not make the link the keeper's own. This
    // is what protects it when the tick is taken away below.
    EXPECT_FALSE (entryOf (usbSynth).madeHere);
    EXPECT_TRUE (entryOf (usbSynth).hardware);
    // A destination nobody chose is still listed, with its connection shown.
    EXPECT_FALSE (entryOf (through).chosen);
    EXPECT_TRUE (entryOf (through).connected);

    keeper.untick (Port::main, fluid.name());
    keeper.untick (Port::main, usbSynth.name());
    keeper.look();
    EXPECT_FALSE (sequencer.isLinked (mainOut, fluid.address));
    EXPECT_TRUE (sequencer.isLinked (mainOut, usbSynth.address)) << "made outside: left alone";
    EXPECT_TRUE (sequencer.isLinked (mainOut, through.address));
    // The single request is the one for the FLUID link. The two outside links were not even asked
    // to end.
    EXPECT_EQ (disconnectRequests(), 1u);
    EXPECT_TRUE (messages.contains ("MantaMainOut disconnected from \"FLUID Synth:Synth input port\"."));
    EXPECT_TRUE (keeper.chosen (Port::main).isEmpty());
    EXPECT_TRUE (saved[Port::main].isEmpty());
}

TEST_F (ConnectionKeeperTest, EachPortKeepsItsOwnChoices)
{
    sequencer.addDestination (fluid);
    sequencer.addDestination (usbSynth);
    // Without a colon the pattern is held against the client name alone, so "MicroFreak" takes
    // "MicroFreak:MicroFreak MIDI 1".
    keeper.choose (Port::expression, { "MicroFreak" });
    keeper.look();
    // The whole set is compared, so a link from the main port or to the other destination would
    // fail here too.
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { expOut, usbSynth.address } }));
    EXPECT_EQ (saved[Port::expression], juce::StringArray ("MicroFreak"));
    EXPECT_TRUE (keeper.chosen (Port::main).isEmpty());
    EXPECT_EQ (messages[0], "MantaExpOut connected to \"MicroFreak:MicroFreak MIDI 1\".");
}

TEST_F (ConnectionKeeperTest, ARefusedConnectionIsSaidOnceAndTriedAgain)
{
    sequencer.addDestination (fluid);
    sequencer.refuseConnections ("Operation not permitted");
    keeper.tick (Port::main, fluid.name());
    keeper.look();
    keeper.look();
    ASSERT_EQ (messages.size(), 1);
    EXPECT_EQ (messages[0], "MantaMainOut could not connect to \"FLUID Synth:Synth input port\": "
                            "Operation not permitted.");
    // Two looks give two attempts but one message: the keeper goes on trying and does not repeat
    // the same refusal.
    EXPECT_EQ (sequencer.requests().size(), 2u);

    sequencer.refuseConnections ({});
    keeper.look();
    EXPECT_TRUE (sequencer.isLinked (mainOut, fluid.address));
    // The second message is the success, after the single one about the refusal.
    EXPECT_EQ (messages.size(), 2);
}

TEST_F (ConnectionKeeperTest, UntickingADestinationDropsThePatternsThatTakeIt)
{
    sequencer.addDestination (fluid);
    sequencer.addDestination (usbSynth);
    keeper.choose (Port::main, { "fluid*", "MicroFreak:*", "  ", "Absent Synth:in" });
    // The blank pattern is dropped, and the others keep their order and spelling.
    EXPECT_EQ (keeper.chosen (Port::main), juce::StringArray ("fluid*", "MicroFreak:*", "Absent Synth:in"));
    keeper.look();
    EXPECT_EQ (sequencer.links().size(), 2u);

    const auto shown = keeper.entries (Port::main);
    ASSERT_EQ (shown.size(), 3u);
    // A chosen pattern that no present destination answers gets an entry of its own, named by the
    // pattern and listed after those present. That lets the user see it and untick it.
    EXPECT_EQ (shown[2].name, "Absent Synth:in");
    EXPECT_FALSE (shown[2].present);
    EXPECT_TRUE (shown[2].chosen);

    // The destination's full name is passed, not the pattern: "fluid*" has to go because it
    // matches that name, while "MicroFreak:*" does not and stays.
    keeper.untick (Port::main, fluid.name());
    // An absent destination is unticked by the pattern's own text, the name its entry shows.
    keeper.untick (Port::main, "Absent Synth:in");
    EXPECT_EQ (keeper.chosen (Port::main), juce::StringArray ("MicroFreak:*"));
    keeper.look();
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { mainOut, usbSynth.address } }));
}

TEST (ConnectionKeeperWithout, ASequencerKeepsTheChoicesAndConnectsNothing)
{
    // No sequencer and no ports: choices must still be kept and listed, and start() and look()
    // must cope without a client.
    ConnectionKeeper keeper (nullptr, {});
    EXPECT_FALSE (keeper.hasSequencer());
    keeper.choose (Port::main, { "FLUID Synth" });
    keeper.start();
    keeper.look();
    EXPECT_EQ (keeper.chosen (Port::main), juce::StringArray ("FLUID Synth"));
    ASSERT_EQ (keeper.entries (Port::main).size(), 1u);
    EXPECT_FALSE (keeper.entries (Port::main)[0].present);
}

TEST (ConnectionKeeperWithout, APortOfItsOwnConnectsNothingForThatPort)
{
    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    // The main port has no address in the map. Its pattern matches the same destination as the
    // other port's, so a link made for it would show in the set below.
    ConnectionKeeper keeper (sequencer.makeClient(), { { Port::expression, expOut } });
    keeper.choose (Port::main, { "FLUID*" });
    keeper.choose (Port::expression, { "FLUID*" });
    keeper.look();
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { expOut, fluid.address } }));
}

namespace
{
// A pattern and whether it must take the destination `fluid`.
struct MatchCase
{
    const char* pattern;
    bool matchesFluid;
};

// GoogleTest finds this by its name and prints the pattern in place of the struct's raw bytes.
void PrintTo (const MatchCase& c, std::ostream* os) { *os << c.pattern; }

class Patterns : public ::testing::TestWithParam<MatchCase> {};
} // namespace

TEST_P (Patterns, MatchClientAndPortNames)
{
    EXPECT_EQ (ConnectionKeeper::matches (GetParam().pattern, fluid), GetParam().matchesFluid);
}

// A pattern with a colon is compared with "client:port", one without with the client name alone,
// so "Synth input port" fails. The comparison covers the whole name, which is why "FLUID" fails
// and "FLUID*" passes. Case is ignored, and an empty pattern takes nothing.
INSTANTIATE_TEST_SUITE_P (Names, Patterns,
                          ::testing::Values (MatchCase { "FLUID Synth:Synth input port", true },
                                             MatchCase { "fluid synth:synth input port", true },
                                             MatchCase { "FLUID Synth", true }, MatchCase { "FLUID*", true },
                                             MatchCase { "*:Synth input*", true }, MatchCase { "FLUID", false },
                                             MatchCase { "Synth input port", false },
                                             MatchCase { "FLUID Synth:Other", false },
                                             MatchCase { "MicroFreak*", false }, MatchCase { "", false }));

// Against the C library's own matcher, on names and patterns of a few
// letters, stars and question marks, in both cases.
TEST (PatternMatching, AgreesWithTheCLibrarysMatcher)
{
    constexpr unsigned seed = 4242;
    std::mt19937 random (seed);
    // The wildcards stand last, so drawing from the first four characters gives plain names and
    // from all six gives patterns. Brackets and backslashes are left out because fnmatch gives
    // them a meaning of its own.
    const char alphabet[] = "aAb:*?";
    const auto randomText = [&] (size_t longest, bool wild) {
        // The length runs from 0 to `longest`, so empty patterns and empty names are drawn as
        // well.
        std::string text (random() % (longest + 1), 'a');
        for (auto& c : text)
            c = alphabet[random() % (wild ? 6 : 4)];
        return text;
    };
    for (int run = 0; run < 20000; ++run)
    {
        const auto pattern = randomText (8, true);
        const auto client = randomText (6, false);
        SequencerDestination destination;
        destination.clientName = client;
        destination.portName = randomText (4, false);
        // The same rule as the keeper's: a colon anywhere in the pattern asks for the joined name.
        // A client name can hold a colon too, which the joined name simply carries along.
        const auto subject = pattern.find (':') != std::string::npos ? destination.name().toStdString() : client;
        // fnmatch returns 0 for a match. An empty pattern is ruled out first, because fnmatch
        // would let it match an empty client name and the keeper must not.
        const bool expected = ! pattern.empty() && fnmatch (pattern.c_str(), subject.c_str(), FNM_CASEFOLD) == 0;
        ASSERT_EQ (ConnectionKeeper::matches (pattern, destination), expected)
            << "seed " << seed << " run " << run << ": \"" << pattern << "\" against \"" << subject << "\"";
    }
}

// A pattern of many stars that fails only at its end took a matcher that
// tries every split forever, and the program never ended.
TEST (PatternMatching, ManyStarsFailingAtTheEndAreAnsweredAtOnce)
{
    SequencerDestination longName;
    longName.clientName = juce::String::repeatedString ("a", 60);
    longName.portName = juce::String::repeatedString ("b", 60);
    // The subject is 60 letters a, a colon and 60 letters b. It holds no X, so every way of
    // sharing the letters among the 40 stars fails.
    EXPECT_FALSE (ConnectionKeeper::matches (juce::String::repeatedString ("*", 40) + "X:", longName));
    // The same number of stars with an end that fits: they take 59 letters a, "a:" matches
    // literally, and the last star takes 59 letters b.
    EXPECT_TRUE (ConnectionKeeper::matches (juce::String::repeatedString ("*", 40) + "a:*b", longName));
}

namespace
{
// An identifier as the MIDI device gives it, and the address it must yield, or nullopt where it is
// none.
struct AddressCase
{
    const char* identifier;
    std::optional<SequencerAddress> address;
};

// Names the failing case by its identifier in GoogleTest's output.
void PrintTo (const AddressCase& c, std::ostream* os) { *os << c.identifier; }

class PortIdentifiers : public ::testing::TestWithParam<AddressCase> {};
} // namespace

TEST_P (PortIdentifiers, GiveTheSequencerAddress)
{
    EXPECT_EQ (sequencerAddressOf (GetParam().identifier), GetParam().address);
}

// An address is two plain decimal numbers with one dash between them, each from 0 to 255. A
// missing half, a third part, a name or a sign gives none, though common number parsers would
// accept "+1".
INSTANTIATE_TEST_SUITE_P (Identifiers, PortIdentifiers,
                          ::testing::Values (AddressCase { "128-0", SequencerAddress { 128, 0 } },
                                             AddressCase { "14-3", SequencerAddress { 14, 3 } },
                                             AddressCase { "128-", std::nullopt }, AddressCase { "-0", std::nullopt },
                                             AddressCase { "128-0-1", std::nullopt },
                                             AddressCase { "MantaMainOut", std::nullopt },
                                             AddressCase { "99999-0", std::nullopt },
                                             AddressCase { "255-255", SequencerAddress { 255, 255 } },
                                             // An address is a byte each: 999 would reach client 231.
                                             AddressCase { "999-0", std::nullopt }, AddressCase { "0-256", std::nullopt },
                                             AddressCase { "+1-2", std::nullopt }, AddressCase { "1-+2", std::nullopt }));

TEST (ConnectionKeeperThread, ConnectsSoonAfterATickWithoutBeingAsked)
{
    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    // Nothing changes on the sequencer: only the tick's wake can make the connection.
    ConnectionKeeper keeper (sequencer.makeClient(), { { Port::main, mainOut } });
    // Started before the tick, so the choice reaches a thread that is already running. The test
    // itself never calls look().
    keeper.start();
    keeper.tick (Port::main, fluid.name());

    // The limit bounds a failing run; a passing one leaves the loop within about a millisecond of
    // the link appearing.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (2000));
    while (! sequencer.isLinked (mainOut, fluid.address) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    EXPECT_TRUE (sequencer.isLinked (mainOut, fluid.address));
}

// Destinations come and go, others connect and disconnect, the user ticks
// and unticks; after every look each chosen destination there is connected
// from every port that chose it, the keeper's connections all go to chosen
// destinations, and no connection made outside was ended by the keeper.
TEST (ConnectionKeeperGenerated, KeepsTheChosenAndTouchesNothingElse)
{
    // Two destinations share client 129 and two share the client name "MicroFreak", so one pattern
    // can take several ports at once.
    const std::vector<SequencerDestination> pool { fluid, usbSynth, through,
                                                   virtualDestination (129, 0, "Surge XT", "Surge XT MIDI In"),
                                                   virtualDestination (129, 1, "Surge XT", "Surge XT MPE In"),
                                                   virtualDestination (24, 1, "MicroFreak", "MicroFreak MIDI 2", true) };
    const std::map<Port, SequencerAddress> sources { { Port::main, mainOut }, { Port::expression, expOut } };
    // The last pattern fits nothing in the pool and stays a choice without a destination.
    const juce::StringArray patterns { "Surge XT", "MicroFreak:*", "fluid*", "Nothing Here:in" };

    for (unsigned seed = 1; seed <= 40; ++seed)
    {
        // Each seed starts with a new sequencer and keeper, so a failing seed can be run again
        // alone.
        std::mt19937 random (seed);
        VirtualSequencer sequencer;
        ConnectionKeeper keeper (sequencer.makeClient(), sources);
        // The test's own record of the links made by others, kept apart from what the sequencer
        // reports.
        std::set<VirtualSequencer::Link> outside;
        std::ostringstream steps;
        const auto pick = [&random] (size_t count) { return static_cast<size_t> (random() % count); };

        for (int step = 0; step < 60; ++step)
        {
            const auto& destination = pool[pick (pool.size())];
            const auto port = pick (2) == 0 ? Port::main : Port::expression;
            const auto source = sources.at (port);
            const auto present = sequencer.makeClient()->list();
            const bool isThere = std::any_of (present.begin(), present.end(), [&] (const auto& found) {
                return found.address == destination.address;
            });

            switch (pick (7))
            {
                case 0:
                    steps << " add " << destination.name();
                    if (! isThere)
                        sequencer.addDestination (destination);
                    break;
                case 1:
                    steps << " remove " << destination.name();
                    sequencer.removeDestination (destination.address);
                    // Links to a removed destination are gone with it, so they leave the record
                    // too; otherwise the check below would blame the keeper. erase returns the
                    // next link, which keeps the loop valid.
                    for (auto link = outside.begin(); link != outside.end();)
                        link = link->second == destination.address ? outside.erase (link) : std::next (link);
                    break;
                case 2:
                    steps << " outside " << MidiIO::portName (port) << ">" << destination.name();
                    // A link that exists already may be the keeper's. Recording it as outside
                    // would demand that it survive an untick.
                    if (isThere && ! sequencer.isLinked (source, destination.address))
                    {
                        sequencer.connectOutside (source, destination.address);
                        outside.insert ({ source, destination.address });
                    }
                    break;
                case 3:
                    steps << " outside-off " << MidiIO::portName (port) << ">" << destination.name();
                    // This can also cut a link the keeper made. If the destination is still
                    // chosen, the look after this step has to make it again.
                    sequencer.disconnectOutside (source, destination.address);
                    outside.erase ({ source, destination.address });
                    break;
                case 4:
                    steps << " tick " << MidiIO::portName (port) << " " << destination.name();
                    keeper.tick (port, destination.name());
                    break;
                case 5:
                    steps << " untick " << MidiIO::portName (port) << " " << destination.name();
                    keeper.untick (port, destination.name());
                    break;
                default:
                {
                    // Adds to the present choices, so the list can grow and the same pattern can
                    // be offered twice.
                    auto chosen = keeper.chosen (port);
                    chosen.add (patterns[static_cast<int> (pick (static_cast<size_t> (patterns.size())))]);
                    steps << " choose " << MidiIO::portName (port) << " " << chosen.joinIntoString ("|");
                    keeper.choose (port, chosen);
                }
            }
            // A look follows every step, so the checks below describe a settled state, not one
            // halfway through a change.
            keeper.look();

            const auto links = sequencer.links();
            const auto context = [&] { return "seed " + std::to_string (seed) + ", steps:" + steps.str(); };
            for (const auto& link : outside)
                ASSERT_EQ (links.count (link), 1u) << "a connection made outside was ended; " << context();
            for (const auto& [eachPort, eachSource] : sources)
            {
                // Read back from the keeper, because an untick may have dropped several patterns
                // at once.
                const auto chosen = keeper.chosen (eachPort);
                for (const auto& found : sequencer.makeClient()->list())
                {
                    const bool wanted = std::any_of (chosen.begin(), chosen.end(), [&] (const juce::String& pattern) {
                        return ConnectionKeeper::matches (pattern, found);
                    });
                    const bool linked = links.count ({ eachSource, found.address }) != 0;
                    const bool byOthers = outside.count ({ eachSource, found.address }) != 0;
                    // Checks both directions: a chosen destination that is present must be linked,
                    // and a link must be either chosen or made outside. A chosen one left out and
                    // a link left over after an untick both fail.
                    ASSERT_EQ (linked, wanted || byOthers) << MidiIO::portName (eachPort) << " to " << found.name()
                                                           << "; " << context();
                }
            }
        }
    }
}

// The system's own sequencer, where this machine has one.
TEST (AlsaSequencer, ConnectsAChosenVirtualPort)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer here";

    auto output = juce::MidiOutput::createNewDevice ("Padweave keeper test out");
    auto input = juce::MidiInput::createNewDevice ("Padweave keeper test in", nullptr);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    auto sequencer = makeAlsaSequencerDestinations ("Padweave keeper test");
    ASSERT_NE (sequencer, nullptr);
    // The identifier of an ALSA port made by JUCE has the form "client-port", which is what the
    // keeper needs as its source.
    const auto source = sequencerAddressOf (output->getIdentifier());
    ASSERT_TRUE (source.has_value());

    ConnectionKeeper keeper (std::move (sequencer), { { Port::main, *source } });
    // The star stands for the client name, so the test depends only on the port name it gave
    // itself.
    keeper.choose (Port::main, { "*:Padweave keeper test in" });
    keeper.look();
    const auto shown = keeper.entries (Port::main);
    const auto entry = std::find_if (shown.begin(), shown.end(), [] (const auto& e) { return e.chosen && e.present; });
    // Asserted, not expected, because the lines below dereference the iterator.
    ASSERT_NE (entry, shown.end());
    EXPECT_TRUE (entry->connected);
    EXPECT_TRUE (entry->madeHere);

    // An empty list withdraws every choice, so the next look has to end the link.
    keeper.choose (Port::main, {});
    keeper.look();
    const auto after = keeper.entries (Port::main);
    // Asks only about links made here: another program on this machine may have connected the port
    // as well, and the keeper must leave that alone.
    EXPECT_TRUE (std::none_of (after.begin(), after.end(), [] (const auto& e) { return e.connected && e.madeHere; }));
}

// The input's keeper: the sources chosen are connected to "MantaIn", never a
// destination and never the program's own outputs, and a source that comes
// back is connected again.
TEST (InputConnectionKeeper, ChosenSourcesAreConnectedToTheInputAndTheProgramsOwnPortsNever)
{
    VirtualSequencer sequencer;
    // Carries the client number of "MantaIn" itself. That number marks it as the program's own,
    // and seenFromInput is given the same one.
    const auto ownOutput = virtualDestination (mantaIn.first, 0, "Padweave", "MantaMainOut");
    sequencer.addSource (ownOutput);
    sequencer.addSource (footController);
    sequencer.addSource (hostSequencer);
    sequencer.addDestination (fluid);

    // The keeper works unchanged with the direction turned round: what it lists are sources, and
    // the links run from them to `mantaIn`. Port::main merely serves as the key for the one input.
    ConnectionKeeper keeper (seenFromInput (sequencer.makeClient(), mantaIn.first), { { Port::main, mantaIn } });
    // Without this the messages would have only the key to name the port by, and that is an
    // output's.
    keeper.nameOf = [] (Port) { return juce::String ("MantaIn"); };
    juce::StringArray messages;
    keeper.onMessage = [&messages] (const juce::String& message) { messages.add (message); };

    // The widest choice there is: it fits every client name, so what stays unlinked was left out
    // by the input's view and not by the pattern.
    keeper.choose (Port::main, { "*" });
    keeper.look();
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { footController.address, mantaIn },
                                                                      { hostSequencer.address, mantaIn } }));
    EXPECT_TRUE (messages.contains ("MantaIn connected to \"FCB1010:FCB1010 MIDI 1\".")) << messages.joinIntoString ("|");

    // Narrowing the choice has to end the host sequencer's link and keep the foot controller's.
    keeper.choose (Port::main, { "FCB1010" });
    keeper.look();
    EXPECT_EQ (sequencer.links(), (std::set<VirtualSequencer::Link> { { footController.address, mantaIn } }));

    sequencer.removeSource (footController.address);
    // A look while the source is away lets the keeper notice the loss before the source returns.
    keeper.look();
    sequencer.addSource (footController);
    keeper.look();
    EXPECT_TRUE (sequencer.isLinked (footController.address, mantaIn)) << "connected again when it comes back";

    // The synthesiser is still on the sequencer at this point, so its absence from the list comes
    // from the input's view.
    const auto entries = keeper.entries (Port::main);
    EXPECT_TRUE (std::none_of (entries.begin(), entries.end(), [] (const auto& entry) { return entry.name.contains ("FLUID"); }))
        << "a destination is no source";
}
