// The device comes and goes: the watcher connects a Manta plugged in while
// none plays, the same way the Connect button does, and leaves the user's
// disconnect alone.

#include "EngineProbe.h"
#include "EngineTestHelpers.h"

#include <atomic>
#include <chrono>
#include <map>
#include <thread>

namespace vm = virtualmanta;

namespace
{
using Frame = std::vector<unsigned char>;

// Short, so that a test sees many looks in little time.
constexpr int watchMs = 20;

vm::Report reportWithPad (int pad, int value)
{
    vm::DeviceState state;
    state.pads[static_cast<size_t> (pad)] = value;
    return vm::buildReport (state);
}

bool yellowBit (const Frame& frame, int pad) { return (frame[static_cast<size_t> (1 + pad / 8)] >> (pad % 8)) & 1; }
bool redBit (const Frame& frame, int pad) { return (frame[static_cast<size_t> (11 + pad / 8)] >> (pad % 8)) & 1; }

void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
} // namespace

class DeviceWatchTest : public EngineTest
{
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        manta->connection().watchIntervalMs.store (watchMs);
        manta->connection().onDisconnected = [this] { events.push_back ("lost"); };
        manta->connection().onConnected = [this] (int serial) { events.push_back ("connected " + std::to_string (serial)); };
        manta->connection().onFoundButNotOpenable = [this] { events.push_back ("cannot open"); };
        manta->connection().onInUseElsewhere = [this] { events.push_back ("in use elsewhere"); };
    }

    DeviceStatus status() const { return manta->deviceStatus(); }

    bool waitForEvents (size_t count)
    {
        return waitUntil ([&] { return events.size() >= count; });
    }

    bool waitForMidi (const std::string& line)
    {
        return waitUntil ([&] {
            const auto lines = recorder->lines();
            return std::find (lines.begin(), lines.end(), line) != lines.end();
        });
    }

    // Pumps until the watcher has listed the devices `looks` more times.
    void letTheWatcherLook (int looks)
    {
        const int target = vm::enumerateCalls() + looks;
        ASSERT_TRUE (waitUntil ([target] { return vm::enumerateCalls() >= target; }));
    }

    // The LEDs of the default layout reached the device: pad 3 plays C (red),
    // pad 5 plays E (yellow).
    bool showsTheLayout (int device)
    {
        const bool settled = waitUntil ([&] { return ! vm::writtenReports (device).empty() && ! EngineProbe::device (*manta).MessageQueued(); });
        if (! settled)
            return false;
        const auto last = vm::writtenReports (device).back();
        return redBit (last, 3) && yellowBit (last, 5) && ! redBit (last, 5);
    }

    // The first report of a connection only says what is held; a touch after it plays.
    void touchAfterConnecting (int device, int pad, int value)
    {
        vm::queueReport (device, vm::buildReport ({}));
        vm::queueReport (device, reportWithPad (pad, value));
    }

    std::vector<std::string> events;
};

TEST_F (DeviceWatchTest, PluggedInAfterStartConnectsAsTheButtonDoes)
{
    const auto result = manta->connect();
    EXPECT_FALSE (result.connected);
    EXPECT_FALSE (result.foundButNotOpenable);
    EXPECT_EQ (status().state, DeviceState::waiting);

    letTheWatcherLook (2);
    EXPECT_TRUE (events.empty());
    const int device = vm::plug (L"77");
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "connected 77" }));
    EXPECT_EQ (status().state, DeviceState::connected);
    EXPECT_EQ (status().serial, 77);
    EXPECT_TRUE (manta->isPlaying());
    EXPECT_TRUE (showsTheLayout (device));

    touchAfterConnecting (device, 33, 105);
    EXPECT_TRUE (waitForMidi ("main ch1 on 56 v64"));
}

TEST_F (DeviceWatchTest, WatchingCostsNothingWhileConnected)
{
    vm::plug (L"1");
    ASSERT_TRUE (manta->connect().connected);
    const int looks = vm::enumerateCalls();
    const int opens = vm::openAttempts();
    pumpFor (10 * watchMs);
    EXPECT_EQ (vm::enumerateCalls(), looks);
    EXPECT_EQ (vm::openAttempts(), opens);
}

struct Replug
{
    const wchar_t* lost;
    const wchar_t* pluggedBack;
    int serialBack;
};

void PrintTo (const Replug& r, std::ostream* os)
{
    *os << "Manta " << juce::String (r.lost) << " lost, " << juce::String (r.pluggedBack) << " plugged back";
}

class DeviceReplugTest : public DeviceWatchTest, public ::testing::WithParamInterface<Replug>
{
};

TEST_P (DeviceReplugTest, UnpluggedMidPlayAndPluggedBack)
{
    // Settings away from their defaults, which nothing here may change.
    data().pollInterval.store (4);
    data().slider0CC.store (7);
    data().arbLayout.padLedArrayArb[40].store (LedColour::red);
    const auto settings = data().snapshot();

    const int first = vm::plug (GetParam().lost);
    ASSERT_TRUE (manta->connect().connected);
    touchAfterConnecting (first, 33, 105);
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));

    vm::unplug (first);
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "lost" }));
    EXPECT_EQ (status().state, DeviceState::waiting);
    EXPECT_EQ (status().serial, 4242) << "the Manta waited for";
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0) << "the sounding note was ended";
    EXPECT_EQ (vm::openHandles (first), 0);

    // Plugged in with the pad still held: it sounds only when touched again.
    recorder->clear();
    const int back = vm::plug (GetParam().pluggedBack);
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (events[1], "connected " + std::to_string (GetParam().serialBack));
    EXPECT_EQ (status().serial, GetParam().serialBack);
    EXPECT_TRUE (showsTheLayout (back)) << "the new connection shows the active layout";

    vm::queueReport (back, reportWithPad (33, 105));
    ASSERT_TRUE (waitUntil ([&] { return vm::pendingReports (back) == 0; }));
    pumpFor (3 * watchMs);
    EXPECT_TRUE (recorder->lines().empty()) << "a pad held through the replug";
    vm::queueReport (back, vm::buildReport ({}));
    vm::queueReport (back, reportWithPad (33, 105));
    EXPECT_TRUE (waitForMidi ("main ch1 on 56 v64"));

    EXPECT_TRUE (data().snapshot() == settings);
}

INSTANTIATE_TEST_SUITE_P (SameOrAnother, DeviceReplugTest,
                          ::testing::Values (Replug { L"4242", L"4242", 4242 }, Replug { L"4242", L"5150", 5150 }),
                          [] (const ::testing::TestParamInfo<Replug>& param) {
                              return param.param.serialBack == 4242 ? std::string ("TheSameManta") : std::string ("AnotherManta");
                          });

TEST_F (DeviceWatchTest, TheLostMantaIsPreferredWhenSeveralArePresent)
{
    const int lost = vm::plug (L"100");
    ASSERT_TRUE (manta->connect().connected);
    // Listed before the lost one comes back, so that "any Manta" would be this one.
    const int other = vm::plug (L"200");
    const int back = vm::plug (L"100");

    vm::unplug (lost);
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (events, (std::vector<std::string> { "lost", "connected 100" }));
    EXPECT_EQ (vm::openHandles (back), 1);
    EXPECT_EQ (vm::openHandles (other), 0);
}

TEST_F (DeviceWatchTest, TheUsersDisconnectStopsTheWatching)
{
    const int device = vm::plug (L"9");
    ASSERT_TRUE (manta->connect().connected);
    manta->disconnect();
    EXPECT_EQ (status().state, DeviceState::disconnectedByUser);
    ASSERT_TRUE (EngineProbe::loop (*manta).waitForThreadToExit (2000));
    EXPECT_EQ (vm::openHandles (device), 0);

    // Plugged out and in again: still nobody looks.
    const int looks = vm::enumerateCalls();
    vm::unplug (device);
    const int again = vm::plug (L"9");
    pumpFor (10 * watchMs);
    EXPECT_EQ (vm::enumerateCalls(), looks);
    EXPECT_EQ (vm::openHandles (again), 0);
    EXPECT_FALSE (EngineProbe::device (*manta).IsConnected());
    EXPECT_TRUE (events.empty());

    // Until the user connects again.
    const auto result = manta->connect();
    EXPECT_TRUE (result.connected);
    EXPECT_EQ (result.serial, 9);
    EXPECT_EQ (status().state, DeviceState::connected);
}

TEST_F (DeviceWatchTest, DisconnectingWhileWaitingStopsTheWatching)
{
    manta->connect();
    letTheWatcherLook (2);
    manta->disconnect();
    pumpFor (2 * watchMs); // a look under way when the user clicked may finish
    const int looks = vm::enumerateCalls();
    vm::plug (L"3");
    pumpFor (10 * watchMs);
    EXPECT_EQ (vm::enumerateCalls(), looks);
    EXPECT_FALSE (EngineProbe::device (*manta).IsConnected());
    EXPECT_EQ (status().state, DeviceState::disconnectedByUser);
}

TEST_F (DeviceWatchTest, AnUnopenableMantaIsToldOncePerPlug)
{
    manta->connect();
    const int locked = vm::plugUnopenable (L"5");
    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "cannot open" }));
    EXPECT_EQ (status().state, DeviceState::foundButNotOpenable);

    letTheWatcherLook (5);
    EXPECT_EQ (events.size(), 1u) << "the watcher keeps trying, but says it once";
    EXPECT_EQ (status().state, DeviceState::foundButNotOpenable);

    vm::unplug (locked);
    ASSERT_TRUE (waitUntil ([this] { return status().state == DeviceState::waiting; }));
    const int pluggedAgain = vm::plugUnopenable (L"5");
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (events[1], "cannot open") << "a new plug is told again";

    vm::setOpenable (pluggedAgain, true); // the udev rule is in place
    ASSERT_TRUE (waitForEvents (3));
    EXPECT_EQ (events[2], "connected 5");
    EXPECT_TRUE (showsTheLayout (pluggedAgain));
}

TEST_F (DeviceWatchTest, ARefusalOnlyAtTheFirstLookAfterThePlugIsNotTold)
{
    // udev gives the user the device a moment after it appears.
    manta->connection().watchIntervalMs.store (300);
    manta->connect();
    const int opens = vm::openAttempts();
    const int device = vm::plugUnopenable (L"6");
    ASSERT_TRUE (waitUntil ([opens] { return vm::openAttempts() > opens; }));
    vm::setOpenable (device, true);

    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "connected 6" }));
}

TEST_F (DeviceWatchTest, ConnectNamesAnUnopenableMantaAtOnceAndTheWatcherDoesNotRepeatIt)
{
    vm::plugUnopenable (L"8");
    const auto result = manta->connect();
    EXPECT_FALSE (result.connected);
    EXPECT_TRUE (result.foundButNotOpenable);
    EXPECT_EQ (status().state, DeviceState::foundButNotOpenable);

    letTheWatcherLook (5);
    EXPECT_TRUE (events.empty());
}

// Another program (of this user or another) plays the Manta: its device
// node is locked. A file stands in for the node.
class HeldElsewhereTest : public DeviceWatchTest
{
protected:
    void SetUp() override
    {
        DeviceWatchTest::SetUp();
        ASSERT_FALSE (node.path.empty()) << "no temporary file";
    }

    vm::NodeFile node;
};

TEST_F (HeldElsewhereTest, TheWatcherSaysSoOnceAndConnectsWhenItIsFree)
{
    manta->connect();
    vm::OtherProgramsHold other (node.path);
    ASSERT_TRUE (other.holds());
    const int device = vm::plugAt (L"77", node.path);

    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "in use elsewhere" }));
    EXPECT_EQ (status().state, DeviceState::inUseElsewhere);

    const int opens = vm::openAttempts();
    letTheWatcherLook (5);
    EXPECT_EQ (events.size(), 1u) << "the watcher keeps trying, but says it once";
    EXPECT_GE (vm::openAttempts() - opens, 4) << "it tries at each look, no more";
    EXPECT_LE (vm::openAttempts() - opens, 7);
    // The watcher still tries at each look: caught in the middle of one, the
    // node is open for that moment. Not kept open means closed between tries.
    bool closedBetweenTries = false;
    for (int wait = 0; wait < 200 && ! closedBetweenTries; ++wait)
    {
        closedBetweenTries = vm::openHandles (device) == 0;
        if (! closedBetweenTries)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
    EXPECT_TRUE (closedBetweenTries) << "a refused Manta is not kept open";
    EXPECT_EQ (status().state, DeviceState::inUseElsewhere);

    other.letGo(); // the other program ends
    ASSERT_TRUE (waitForEvents (2));
    EXPECT_EQ (events[1], "connected 77");
    EXPECT_TRUE (showsTheLayout (device));
    EXPECT_FALSE (vm::nodeIsFree (node.path)) << "now this program holds it";

    // Held anew after this program let it go: news again.
    manta->disconnect();
    ASSERT_TRUE (waitUntil ([this] { return vm::nodeIsFree (node.path); }));
    vm::OtherProgramsHold again (node.path);
    ASSERT_TRUE (again.holds());
    const auto result = manta->connect();
    EXPECT_FALSE (result.connected);
    EXPECT_TRUE (result.inUseElsewhere);
    EXPECT_FALSE (result.foundButNotOpenable);
    EXPECT_EQ (status().state, DeviceState::inUseElsewhere);
    letTheWatcherLook (3);
    EXPECT_EQ (events.size(), 2u) << "connect() told it; the watcher does not repeat it";
}

TEST_F (HeldElsewhereTest, ConnectSaysWhichOfTwoReasonsKeepsEachMantaAway)
{
    // One Manta is another program's, the other is not the user's to open:
    // neither plays, and the one needing the user's hand is what shows.
    vm::OtherProgramsHold other (node.path);
    ASSERT_TRUE (other.holds());
    vm::plugAt (L"77", node.path);
    const int locked = vm::plugUnopenable (L"5");
    const auto result = manta->connect();
    EXPECT_FALSE (result.connected);
    EXPECT_TRUE (result.inUseElsewhere);
    EXPECT_TRUE (result.foundButNotOpenable);
    EXPECT_EQ (status().state, DeviceState::foundButNotOpenable);

    vm::unplug (locked);
    ASSERT_TRUE (waitUntil ([this] { return status().state == DeviceState::inUseElsewhere; }));
    EXPECT_TRUE (events.empty()) << "the hold was told by connect()";
}

TEST_F (DeviceWatchTest, ConnectPrefersNoMantaAfterTheUsersDisconnect)
{
    // The preference for the lost Manta ends with the user's choice: a
    // Connect click opens the first listed one, as it always has.
    const int lost = vm::plug (L"300");
    ASSERT_TRUE (manta->connect().connected);
    vm::unplug (lost);
    ASSERT_TRUE (waitForEvents (1));
    manta->disconnect();
    vm::plug (L"400");
    vm::plug (L"300");
    const auto result = manta->connect();
    EXPECT_TRUE (result.connected);
    EXPECT_EQ (result.serial, 400);
}

TEST_F (DeviceWatchTest, ConnectingAgainWhileTheLedsHangShowsConnectedOnlyWhenItPlays)
{
    const int device = vm::plug (L"1234");
    ASSERT_TRUE (manta->connect().connected);
    ASSERT_TRUE (showsTheLayout (device));

    // The device stops taking LED reports; the user disconnects and, half a
    // second later, connects again.
    vm::hangWrites (device, 20000);
    manta->disconnect();
    pumpFor (500);
    const auto result = manta->connect();
    EXPECT_TRUE (result.connected || result.stillClosing);

    ASSERT_TRUE (waitUntil ([this] { return status().state == DeviceState::connected; }));
    EXPECT_TRUE (EngineProbe::loop (*manta).isThreadRunning());
    touchAfterConnecting (device, 33, 105);
    EXPECT_TRUE (waitForMidi ("main ch1 on 56 v64")) << "connected means playing";
}

// Random comings and goings of two Mantas, with the user's clicks, touches,
// LED updates and LED writes that fail or hang. After each step, once the
// threads have had their moment: the state says connected only while the
// engine runs and reads the Manta it names, and no note sounds while no
// engine runs. Each run ends with the engine destroyed within a few seconds
// and every note ended. No thread is ever killed: that would abort the test.
TEST_F (DeviceWatchTest, GeneratedComingsAndGoingsNeverLieAboutTheConnection)
{
    constexpr int stepsPerSeed = 30;
    const std::vector<std::wstring> serials { L"1", L"2" };

    for (const unsigned seed : { 1u, 2u, 3u, 4u, 5u, 6u })
    {
        vm::reset();
        std::vector<std::string> steps;
        auto failWith = [&] (const std::string& what) {
            std::string trace;
            for (const auto& step : steps)
                trace += "\n  " + step;
            ADD_FAILURE() << "seed " << seed << ": " << what << " after the steps:" << trace;
        };

        LastingLog log;
        auto engine = std::make_unique<MyManta>();
        engine->connection().watchIntervalMs.store (watchMs);
        engine->midiOutput().addObserver (&log);

        std::map<int, int> plugged;          // serial -> device id
        std::map<int, vm::Report> lastReport; // device id -> what it reports now
        juce::Random random (static_cast<juce::int64> (seed));
        bool failed = false;

        auto deviceOf = [&] (int serial) {
            const auto found = plugged.find (serial);
            return found == plugged.end() ? 0 : found->second;
        };

        for (int step = 0; step < stepsPerSeed && ! failed; ++step)
        {
            const int serial = 1 + random.nextInt (2);
            const int device = deviceOf (serial);
            const int connectedDevice = deviceOf (engine->deviceStatus().serial);
            switch (random.nextInt (10))
            {
                case 0:
                    if (device == 0)
                    {
                        plugged[serial] = vm::plug (serials[static_cast<size_t> (serial - 1)]);
                        steps.push_back ("plug " + std::to_string (serial));
                    }
                    break;
                case 1:
                    if (device != 0)
                    {
                        vm::unplug (device);
                        plugged.erase (serial);
                        steps.push_back ("unplug " + std::to_string (serial));
                    }
                    break;
                case 2:
                    engine->connect();
                    steps.push_back ("connect");
                    break;
                case 3:
                    engine->disconnect();
                    steps.push_back ("disconnect");
                    break;
                case 4:
                case 5:
                    if (connectedDevice != 0)
                    {
                        const int pad = random.nextInt (48);
                        lastReport[connectedDevice] = reportWithPad (pad, 50 + random.nextInt (150));
                        vm::queueReport (connectedDevice, lastReport[connectedDevice]);
                        steps.push_back ("touch pad " + std::to_string (pad));
                    }
                    break;
                case 6:
                    if (device != 0)
                    {
                        const auto how = random.nextBool() ? vm::WriteFailure::refused : vm::WriteFailure::gone;
                        vm::failNextWrite (device, how);
                        steps.push_back (std::string ("next LED write to ") + std::to_string (serial)
                                         + (how == vm::WriteFailure::gone ? " finds it gone" : " is refused"));
                    }
                    break;
                case 7:
                    if (device != 0)
                    {
                        // Ended, a moment, or longer than any wait of this test.
                        const int hangs[] = { 0, 30 + random.nextInt (300), 20000 };
                        const int hangMs = hangs[random.nextInt (3)];
                        vm::hangWrites (device, hangMs);
                        steps.push_back ("LED writes to " + std::to_string (serial) + " hang " + std::to_string (hangMs) + " ms");
                    }
                    break;
                case 8:
                    engine->model().requestLeds (MyManta::allPads);
                    steps.push_back ("LED request");
                    break;
                default:
                    if (connectedDevice != 0)
                    {
                        lastReport[connectedDevice] = vm::buildReport ({});
                        vm::queueReport (connectedDevice, lastReport[connectedDevice]);
                        steps.push_back ("release every pad");
                    }
                    break;
            }

            // A real Manta reports every frame: the same picture again shows
            // whether anything reads it, and changes nothing.
            if (const int shown = deviceOf (engine->deviceStatus().serial); shown != 0)
            {
                if (lastReport.count (shown) == 0)
                    lastReport[shown] = vm::buildReport ({});
                vm::queueReport (shown, lastReport[shown]);
            }

            // What holds once the threads have done their part.
            const bool consistent = waitUntil ([&] {
                const auto status = engine->deviceStatus();
                if (status.state != DeviceState::connected)
                    return EngineProbe::loop (*engine).isThreadRunning() || unmatchedNotes (log.messages()) == 0;
                const int reading = deviceOf (status.serial);
                return reading != 0 && EngineProbe::loop (*engine).isThreadRunning() && EngineProbe::device (*engine).IsConnected()
                       && vm::pendingReports (reading) == 0;
            });
            if (! consistent)
            {
                const auto status = engine->deviceStatus();
                failWith (status.state == DeviceState::connected
                              ? "\"connected\" to " + std::to_string (status.serial) + " with nothing reading it"
                              : "a note sounds with no engine running");
                failed = true;
            }
        }

        const auto start = juce::Time::getMillisecondCounter();
        engine.reset();
        const auto tookMs = juce::Time::getMillisecondCounter() - start;
        if (tookMs > static_cast<juce::uint32> (testtime::limitMs (3000)))
            failWith ("shutting down took " + std::to_string (tookMs) + " ms");
        if (unmatchedNotes (log.messages()) != 0)
            failWith ("a note still sounds after shutting down");
    }
}

TEST_F (DeviceWatchTest, ConnectWhileTheLastConnectionStillClosesLeavesTheConnectingToTheWatcher)
{
    // Holds up the engine's exit where it ends the notes, longer than
    // connect() waits for it.
    struct SlowToEndNotes final : MidiIO::Observer
    {
        void midiSent (MidiIO::Port, const juce::MidiMessage& message, bool) override
        {
            if (slow.load() && message.isNoteOff())
                std::this_thread::sleep_for (std::chrono::milliseconds (1500));
        }
        std::atomic<bool> slow { false };
    } slowToEndNotes;
    manta->midiOutput().addObserver (&slowToEndNotes);

    const int device = vm::plug (L"55");
    ASSERT_TRUE (manta->connect().connected);
    touchAfterConnecting (device, 33, 105);
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));

    slowToEndNotes.slow.store (true);
    manta->disconnect();
    const auto result = manta->connect();
    slowToEndNotes.slow.store (false);
    EXPECT_FALSE (result.connected);
    EXPECT_TRUE (result.stillClosing);
    EXPECT_EQ (status().state, DeviceState::waiting) << "never \"connected\" before the engine runs again";

    ASSERT_TRUE (waitForEvents (1));
    EXPECT_EQ (events, (std::vector<std::string> { "connected 55" }));
    EXPECT_TRUE (EngineProbe::loop (*manta).isThreadRunning());
    recorder->clear();
    touchAfterConnecting (device, 40, 105);
    EXPECT_TRUE (waitForMidi ("main ch1 on 61 v64"));
    manta->midiOutput().removeObserver (&slowToEndNotes);
}
