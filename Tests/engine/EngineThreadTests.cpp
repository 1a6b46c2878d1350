/*
 * Runs the engine against a simulated Manta and checks what leaves it: LED frames written to the
 * device, MIDI lines caught by a recorder or log, and status messages. The fixture connects a
 * device before it starts the engine thread, and its stop() ends that thread before the objects it
 * works on are torn down. Tests then queue pad, button and slider reports or change the shared
 * data() and wait with a time limit for the effect, since the engine works at its own pace.
 * Disconnections and status messages are counted on the message thread, which is the thread the
 * tests run on.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "MidiChecker.h"
#include "ModePrinting.h"

#include <random>
#include <thread>

namespace vm = virtualmanta;

namespace
{
using Frame = std::vector<unsigned char>;

// Pads are packed eight to a byte, lowest bit first, with yellow from byte 0. Pad 33 is bit 1 of
// byte 4, as 33 / 8 = 4 and 33 % 8 = 1.
bool yellowBit (const Frame& frame, int pad) { return (frame[static_cast<size_t> (pad / 8)] >> (pad % 8)) & 1; }
// Red uses the same packing ten bytes further on, so pad 33 is bit 1 of byte 14.
bool redBit (const Frame& frame, int pad) { return (frame[static_cast<size_t> (10 + pad / 8)] >> (pad % 8)) & 1; }
bool controlFlag (const Frame& frame) { return frame[9] & 0x01; }

// Byte 9 is left out because it carries the control flag, which tests check separately; bytes 7
// and 8 are not looked at either.
bool padsAndButtonsDark (const Frame& frame)
{
    for (size_t b : { 0u, 1u, 2u, 3u, 4u, 5u, 6u, 10u, 11u, 12u, 13u, 14u, 15u })
        if (frame[b] != 0)
            return false;
    return true;
}

// Starts from a fresh DeviceState each time, so nothing carries over from an earlier report:
// sending pad 40 after pad 33 no longer mentions pad 33 as pressed.
vm::Report reportWithPad (int pad, int value)
{
    vm::DeviceState state;
    state.pads[static_cast<size_t> (pad)] = value;
    return vm::buildReport (state);
}
} // namespace

// Fixture for tests with a running engine thread. It adds a device, the count of lost connections
// and the status texts to what EngineTest builds.
class EngineThreadTest : public EngineTest
{
protected:
    void SetUp() override
    {
        // Has to run first, because the hooks below are set on the manta it creates.
        EngineTest::SetUp();
        manta->connection().onDisconnected = [this] { ++disconnections; };
        data().status.onMessage = [this] (const juce::String& m) { statusMessages.add (m); };
    }

    void TearDown() override
    {
        // The engine thread must be finished before the base class takes apart what the thread
        // uses. A test may already have ended it, which makes this call a harmless repeat.
        stop();
        EngineTest::TearDown();
    }

    void connectAndStart()
    {
        // The device must exist before Connect() looks for it, and the link must be open before
        // the thread starts. The number returned here is what the vm:: calls take, so reports can
        // be queued only after this.
        device = vm::plug (L"4242");
        EngineProbe::device (*manta).Connect (0);
        EngineProbe::loop (*manta).startThread();
    }

    void stop()
    {
        // Some tests destroy the manta themselves, and TearDown() still comes through here.
        if (manta == nullptr)
            return;
        // The flag is set before notify(), so that a thread woken from a wait finds it and leaves;
        // stopThread() then waits for the end up to the limit.
        EngineProbe::loop (*manta).signalThreadShouldExit();
        EngineProbe::loop (*manta).notify();
        EngineProbe::loop (*manta).stopThread (testtime::limitMs (3000));
    }

    std::vector<Frame> frames() const
    {
        std::vector<Frame> result;
        // Drops the first byte of each report, so that index 0 of a frame is the yellow byte of
        // pads 0 to 7, as the bit helpers expect.
        for (const auto& report : vm::writtenReports (device))
            result.emplace_back (report.begin() + 1, report.end());
        return result;
    }

    // Waits until the engine has written everything it queued.
    bool waitForFramesToSettle (size_t atLeast)
    {
        // Both halves are needed: the queue is also empty before the engine has queued anything,
        // and enough frames may be out while another still waits. The count covers the frames
        // written since the last clearWrittenReports().
        return waitUntil ([&] { return frames().size() >= atLeast && ! EngineProbe::device (*manta).MessageQueued(); });
    }

    // Finds the line anywhere in the recording, not just at its end. A test that waits for the
    // same line twice has to clear the recorder in between, or the second wait succeeds at once.
    bool waitForMidi (const std::string& line)
    {
        return waitUntil ([&] {
            // Kept in one local list, so that begin() and end() belong together while the engine
            // thread goes on recording.
            const auto lines = recorder->lines();
            return std::find (lines.begin(), lines.end(), line) != lines.end();
        });
    }

    int device = 0;
    int disconnections = 0;
    juce::StringArray statusMessages;
};

TEST_F (EngineThreadTest, LedsInRedAndYellowMode)
{
    connectAndStart(); // the model asked for all LEDs when it was built
    ASSERT_TRUE (waitForFramesToSettle (1));
    const auto all = frames();
    ASSERT_EQ (all.size(), 1u);
    const auto& frame = all.back();
    for (int pad = 0; pad < 48; ++pad)
    {
        // The frame is compared with the colours the model holds, for both colours of each pad, so
        // a pad lit in the wrong colour fails twice. The two fixed pads after the loop guard
        // against a model and a frame that are both empty.
        const auto colour = data().isoLayout.ledsShown[pad].load();
        EXPECT_EQ (yellowBit (frame, pad), colour == LedColour::yellow) << pad;
        EXPECT_EQ (redBit (frame, pad), colour == LedColour::red) << pad;
    }
    EXPECT_TRUE (redBit (frame, 3)) << "pad 3 plays C";
    EXPECT_TRUE (yellowBit (frame, 5)) << "pad 5 plays E";
    EXPECT_TRUE (controlFlag (frame));
}

TEST_F (EngineThreadTest, LedsInRedOnlyMode)
{
    // Stored before the thread starts, so that the first picture is already made in this mode.
    data().isoLayout.ledMantaModeIso.store (DeviceLedMode::redOnly);
    connectAndStart();
    // This mode takes two frames, one with the control flag set and one with it cleared, where the
    // red and yellow mode takes one.
    ASSERT_TRUE (waitForFramesToSettle (2));
    const auto all = frames();
    ASSERT_EQ (all.size(), 2u);
    EXPECT_TRUE (controlFlag (all[0]));
    EXPECT_FALSE (controlFlag (all[1])) << "the device ends with the flag cleared";
    for (const auto& frame : all)
    {
        EXPECT_FALSE (yellowBit (frame, 5)) << "yellow is left to the device's touch display";
        EXPECT_TRUE (redBit (frame, 3));
    }

    // Without this the two frames from the start would satisfy the next wait before the new
    // request is written.
    vm::clearWrittenReports();
    data().requestLeds (5);
    ASSERT_TRUE (waitForFramesToSettle (2));
    EXPECT_TRUE (yellowBit (frames().back(), 5)) << "a single pad is sent as it is";
}

TEST_F (EngineThreadTest, LedsInYellowOnTouchMode)
{
    data().isoLayout.ledMantaModeIso.store (DeviceLedMode::yellowOnTouchOnly);
    connectAndStart();
    ASSERT_TRUE (waitForFramesToSettle (2));
    const auto all = frames();
    // Only the last frame counts here, as it is the state the device is left in.
    EXPECT_TRUE (padsAndButtonsDark (all.back()));
    EXPECT_FALSE (controlFlag (all.back()));
    EXPECT_EQ (data().isoLayout.ledsShown[3].load(), LedColour::red) << "the stored colours are untouched";
}

TEST_F (EngineThreadTest, LedsFollowTheActiveLayout)
{
    data().activateArbLayout();
    data().arbLayout.settingModeArb.store (LedSettingMode::byPad);
    // Pad 40 should come out as bit 0 of byte 15, and no other pad as red. If the engine still
    // drew the iso layout, its own red pads would show up in the loop below.
    data().arbLayout.padLedArrayArb[40].store (LedColour::red);
    data().arbLayout.refresh();
    connectAndStart();
    ASSERT_TRUE (waitForFramesToSettle (1));
    const auto frame = frames().back();
    for (int pad = 0; pad < 48; ++pad)
        EXPECT_EQ (redBit (frame, pad), pad == 40) << pad;
}

TEST_F (EngineThreadTest, PlaysFromTheDevice)
{
    connectAndStart();
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));
    vm::queueReport (device, reportWithPad (33, 0));
    ASSERT_TRUE (waitForMidi ("main ch1 off 56 v64"));
    // Once events have come in, the engine's wait follows the interval set in the data.
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), data().pollInterval.load());
}

TEST_F (EngineThreadTest, UnpluggedMidPlay)
{
    // A value chosen by the test, so that the check after reconnecting can tell that the setting
    // is still followed.
    data().pollInterval.store (4);
    connectAndStart();
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));

    vm::unplug (device);
    // The engine ends on its own, without the message thread doing anything.
    EXPECT_TRUE (EngineProbe::loop (*manta).waitForThreadToExit (testtime::limitMs (3000)));
    // waitForThreadToExit() blocks this thread without running its message loop, so the callback
    // cannot have run yet.
    EXPECT_EQ (disconnections, 0) << "the panel hears of it on the message thread";
    EXPECT_TRUE (waitUntil ([this] { return disconnections == 1; }));

    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0) << "the sounding note was ended";
    EXPECT_FALSE (EngineProbe::device (*manta).IsConnected());
    EXPECT_EQ (vm::openHandles (device), 0);

    // Plugged in again: a new run of the thread with the same engine state.
    recorder->clear();
    // The number is taken again, since the reports and handle counts that follow must refer to the
    // newly plugged device.
    device = vm::plug (L"4242");
    EngineProbe::device (*manta).Connect (0);
    EngineProbe::loop (*manta).startThread();
    EXPECT_EQ (EngineProbe::loop (*manta).pollWaitMs(), 4) << "events were seen before";
    // The zero comes first so that the pad is seen to rise from released to 105 in the new run.
    vm::queueReport (device, reportWithPad (33, 0));
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));
    EXPECT_EQ (disconnections, 1);
}

TEST_F (EngineThreadTest, UserDisconnectEndsNotesDarkensLedsAndClosesTheDevice)
{
    connectAndStart();
    ASSERT_TRUE (waitForFramesToSettle (1));
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));

    EngineProbe::loop (*manta).signalThreadShouldExit(); // what the connect button does
    EXPECT_TRUE (EngineProbe::loop (*manta).waitForThreadToExit (testtime::limitMs (3000)));
    EXPECT_EQ (unmatchedNotes (recorder->messages()), 0);
    // The last frame has to be the dark one; a picture written after it would leave the device
    // lit.
    EXPECT_TRUE (padsAndButtonsDark (frames().back()));
    EXPECT_EQ (vm::openHandles (device), 0);
    EXPECT_EQ (disconnections, 0) << "a chosen disconnect is not a lost device";
}

TEST_F (EngineThreadTest, ExitRightAfterAnLedUpdateLeavesTheLedsDark)
{
    // The engine's exit path with an LED update still queued, as it is when
    // the thread is told to stop between queueing a picture and writing it.
    device = vm::plug (L"4242");
    // The thread is never started here. That keeps the frames queued below from being written
    // early and lets the test call onExit() itself.
    EngineProbe::device (*manta).Connect (0);
    EngineProbe::device (*manta).SetLEDControl (Manta::Bit0Control, true);
    EngineProbe::device (*manta).SetPadLED (Manta::Red, 5);
    EngineProbe::device (*manta).SetPadLED (Manta::Yellow, 9);
    ASSERT_TRUE (EngineProbe::device (*manta).MessageQueued()) << "the scenario needs frames waiting";
    const size_t writtenBefore = frames().size();

    EngineProbe::loop (*manta).onExit();

    // The count must grow, or the check of the last frame could pass on one written earlier; it
    // also makes sure that back() has a frame to return.
    ASSERT_GT (frames().size(), writtenBefore);
    EXPECT_TRUE (padsAndButtonsDark (frames().back())) << "the dark frame goes out last";
    EXPECT_FALSE (EngineProbe::device (*manta).MessageQueued()) << "no stale frame waits for the next connection";
    EXPECT_EQ (vm::openHandles (device), 0);
}

TEST_F (EngineThreadTest, DestructionEndsTheNotes)
{
    LastingLog log;

    // The recorder goes before the manta it listens to. The log takes over because it is a local
    // that can still be read once the manta is gone.
    recorder.reset();
    manta->midiOutput().addObserver (&log);
    connectAndStart();
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitUntil ([&log] { return log.size() > 0; }));
    // Destroyed with pad 33 still held and the thread running, so the note-off has to go out
    // during destruction and reach the log.
    manta.reset();
    EXPECT_EQ (unmatchedNotes (log.sent), 0);
}

TEST_F (EngineThreadTest, ErrorsAreReportedOnceAndPlayingGoesOn)
{
    connectAndStart();
    ASSERT_TRUE (waitForFramesToSettle (1));

    // Lies outside the modes the engine knows, which run from 0 to 2 in the stress test below.
    data().isoLayout.ledMantaModeIso.store (static_cast<DeviceLedMode> (7)); // only code can do this
    data().requestLeds (50);
    ASSERT_TRUE (waitUntil ([this] { return statusMessages.size() == 1; }));
    EXPECT_EQ (statusMessages[0], "Engine error: invalid ledsetting Mode");
    data().requestLeds (50);
    data().requestLeds (50);
    // Gives a repeated message time to arrive; without running the loop the count would stay at 1
    // even if the engine had posted more.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (statusMessages.size(), 1) << "the same fault is shown once";

    // The mode is put right first, otherwise the engine would meet the old fault again and not get
    // to the bad colour.
    data().isoLayout.ledMantaModeIso.store (DeviceLedMode::redAndYellow);
    data().isoLayout.ledsShown[2].store (static_cast<LedColour> (9));
    data().requestLeds (50);
    ASSERT_TRUE (waitUntil ([this] { return statusMessages.size() == 2; }));
    EXPECT_EQ (statusMessages[1], "Engine error: Invalid int led colour code");

    data().polyMono.store (static_cast<PolyMono> (9));
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitUntil ([this] { return statusMessages.size() == 3; }));
    EXPECT_EQ (statusMessages[2], "Engine error: polymono mode fuckup");

    // Only the play mode is repaired. The bad colour stays in the data, so the note below shows
    // that an LED fault does not keep pads from playing.
    data().polyMono.store (PolyMono::polyphonic);
    vm::queueReport (device, reportWithPad (40, 105));
    EXPECT_TRUE (waitForMidi ("main ch1 on 61 v64")) << "the engine carries on";
    EXPECT_TRUE (EngineProbe::loop (*manta).isThreadRunning());
}

TEST_F (EngineThreadTest, AnLedWriteThatHangsHoldsUpNeitherPlayingNorQuitting)
{
    // Far longer than any wait of a test: a wait for it shows as a failure.
    constexpr int hangMs = 20000;

    recorder.reset();
    LastingLog log;
    manta->midiOutput().addObserver (&log);
    connectAndStart();
    // The first picture must be out before writes start to hang, so that the request below is the
    // one that gets stuck.
    ASSERT_TRUE (waitUntil ([this] { return ! vm::writtenReports (device).empty(); }));

    vm::hangWrites (device, hangMs); // the device stops taking LED reports
    data().requestLeds (50);
    // One writer inside means the engine is in the middle of the hanging write, so the pad report
    // that follows is read during it.
    ASSERT_TRUE (waitUntil ([this] { return vm::writersInside (device) == 1; }));
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitUntil ([&log] { return log.size() > 0; })) << "the reads go on";
    EXPECT_TRUE (waitUntil ([this] { return statusMessages.contains (EngineLoop::ledsRefusedMessage); }))
        << "a write the device does not take is said";

    // Quitting ends the note and kills no thread (that would abort the
    // program), without waiting for the device.
    const auto start = juce::Time::getMillisecondCounter();
    manta.reset();
    // Half the hang, 10 seconds, is far less than waiting for the write would take. The unsigned
    // difference stays right when the counter wraps round to zero.
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, static_cast<juce::uint32> (hangMs / 2));
    EXPECT_EQ (unmatchedNotes (log.sent), 0);
}

namespace virtualmanta
{
// GoogleTest finds this by argument lookup, so it has to be in the namespace of WriteFailure. The
// text also becomes part of the test names, which allow only letters, digits and underscores.
inline void PrintTo (WriteFailure how, std::ostream* os)
{
    *os << (how == WriteFailure::gone ? "gone" : "refused");
}
} // namespace virtualmanta

// Adds the kind of write failure as a parameter to the engine fixture, so one test body runs for
// both kinds.
class LedWriteFailureTest : public EngineThreadTest, public ::testing::WithParamInterface<vm::WriteFailure>
{
};

TEST_P (LedWriteFailureTest, FailedLedWritesLoseTheMantaOnlyWhenItIsGone)
{
    const bool gone = GetParam() == vm::WriteFailure::gone;
    connectAndStart();
    ASSERT_TRUE (waitForFramesToSettle (1));

    vm::failWrites (device, GetParam());
    // Several requests with time between them, so that a refusing device is written to more than
    // once and a repeated message would show in the count at the end.
    for (int request = 0; request < 3; ++request)
    {
        data().requestLeds (50);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    }

    if (gone)
    {
        EXPECT_TRUE (EngineProbe::loop (*manta).waitForThreadToExit (testtime::limitMs (3000)));
        EXPECT_TRUE (waitUntil ([this] { return disconnections == 1; }));
        EXPECT_FALSE (EngineProbe::device (*manta).IsConnected());
        // With the device gone there is nothing left to play on; the rest applies to a device that
        // only refuses.
        return;
    }

    ASSERT_TRUE (waitUntil ([this] { return statusMessages.contains (EngineLoop::ledsRefusedMessage); }));
    vm::queueReport (device, reportWithPad (33, 105));
    EXPECT_TRUE (waitForMidi ("main ch1 on 56 v64")) << "the Manta goes on playing";
    // Time for a late disconnection or a second message to arrive before both are ruled out.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_EQ (disconnections, 0);
    EXPECT_TRUE (EngineProbe::loop (*manta).isThreadRunning());
    EXPECT_EQ (statusMessages.size(), 1) << "said once: " << statusMessages.joinIntoString (" | ");
}

INSTANTIATE_TEST_SUITE_P (RefusedOrGone, LedWriteFailureTest,
                          ::testing::Values (vm::WriteFailure::refused, vm::WriteFailure::gone),
                          [] (const auto& instance) { return ::testing::PrintToString (instance.param); });

TEST_F (EngineThreadTest, DeviceButtonTransposesWhileTheEngineThreadPlays)
{
    connectAndStart();
    vm::DeviceState state;
    state.buttons[1] = 150;
    vm::queueReport (device, vm::buildReport (state));
    vm::queueReport (device, vm::buildReport (state)); // the velocity comes with the second report
    // The transposition must have reached the layout before pad 0 is pressed, or the pad would
    // play its old note.
    ASSERT_TRUE (waitUntil ([this] { return data().isoLayout.isoNote[0].load() == 42; }));
    vm::queueReport (device, vm::buildReport ({}));
    vm::queueReport (device, reportWithPad (0, 150));
    EXPECT_TRUE (waitUntil ([this] {
        for (const auto& line : recorder->lines())
            if (line.rfind ("main ch1 on 42 ", 0) == 0)
                return true;
        return false;
    }));
}

// One thread plays random reports while this one changes settings, layouts, curves and whole files
// at random. Afterwards the complete MIDI output is checked for stuck notes and for order. The
// fixed seeds repeat the choices, but how the threads interleave differs from run to run.
TEST_F (EngineThreadTest, StressChangingEverythingWhilePlaying)
{
    connectAndStart();

    std::atomic<bool> feeding { true };
    std::thread feeder ([this, &feeding] {
        std::mt19937 random (7);
        vm::DeviceState state;
        while (feeding.load())
        {
            // Holds the queue to at most five reports, so the engine plays close to the current
            // state and the end of the test has no long backlog to work off.
            if (vm::pendingReports (device) > 4)
            {
                std::this_thread::yield();
                continue;
            }
            for (int change = 0; change < 6; ++change)
            {
                const auto pad = static_cast<size_t> (random() % 48);
                // About a third of the changes release a pad; the others give it a value from 0 to
                // 210. Pads not picked keep their value, so many are held across reports.
                state.pads[pad] = random() % 3 == 0 ? 0 : static_cast<int> (random() % 211);
            }
            if (random() % 50 == 0)
                state.buttons[random() % 4] = random() % 2 == 0 ? 0 : 150;
            state.sliders[random() % 2] = static_cast<int> (random() % 5000);
            vm::queueReport (device, vm::buildReport (state));
        }
    });

    // A generator of its own, since std::mt19937 must not be shared between threads without a
    // lock.
    std::mt19937 random (11);
    // Both ends are included: pick (1, 16) takes the remainder by 16 and adds 1, which gives 1 to
    // 16.
    auto pick = [&random] (int lo, int hi) { return lo + static_cast<int> (random() % static_cast<unsigned> (hi - lo + 1)); };
    // Sliders and pads use separate controller numbers, so that the checker
    // can tell a slider's controller from a pad's expression.
    const int controllers[] = { 2, 5, 7, 10 };
    const int padControllers[] = { 1, 3, 4, 11, -1 };
    const float thinning[] = { 0.0f, 0.2f, 0.5f, 1.0f, 2.0f, 4.0f, 8.0f };
    auto& d = data();

    for (int step = 0; step < 3000; ++step)
    {
        switch (pick (0, 23))
        {
            case 0: d.channel = pick (1, 16); break;
            case 1: d.polyMono = static_cast<PolyMono> (pick (1, 3)); manta->takeWholeSettings (true); break;
            case 2: d.thin = thinning[pick (0, 6)]; manta->takeWholeSettings (true); break;
            case 3: d.pollInterval = pick (1, 6); break;
            case 4: d.fastVel = ! d.fastVel; break;
            case 5: d.slider0CC = controllers[pick (0, 3)]; d.slider1CC = controllers[pick (0, 3)]; break;
            case 6: d.numMultiChannels = pick (2, 16); break;
            case 7: d.expressionMode = static_cast<ExpressionMode> (pick (1, 5)); break;
            case 8: d.ccToUse = padControllers[pick (0, 4)]; break;
            case 9: d.hirescc = ! d.hirescc; manta->takeWholeSettings (true); break;
            case 10: d.exprOut = ! d.exprOut; manta->midiOutput().expOut = d.exprOut.load(); manta->takeWholeSettings (true); break;
            // Moves by a semitone or by an octave, up or down, and sometimes by 0.
            case 11: d.transpose (pick (0, 1) == 0 ? pick (-1, 1) : 12 * pick (-1, 1)); break;
            case 12: pick (0, 1) == 0 ? d.activateIsoLayout() : d.activateArbLayout(); break;
            case 13: pick (0, 1) == 0 ? d.activateLineGraph() : d.activateMapperGraph(); break;
            // The Panic button as the program has it: a command the engine
            // runs between events, so it never lands between a note's
            // pressure and its note-on.
            case 14: manta->panic(); break;
            case 15:
            {
                MantaSettings s;
                s.fastVel = pick (0, 1) == 1;
                s.expressionMode = static_cast<ExpressionMode> (pick (1, 5));
                s.numMultiChannels = pick (1, 16);
                // All pads get the same note, so that several held pads share one and the engine
                // has to keep their note-ons and note-offs paired.
                s.isoNote.fill (pick (0, 127));
                s.numNodes = 2;
                s.nodeArray[0] = { 0, 0 };
                s.nodeArray[1] = { 210, 1 };
                // Goes through XML text, so the load takes the same way as settings kept as text,
                // while pads are held.
                d.loadFromText (s.toValueTree().createXml()->toString(), "stress.manta");
                break;
            }
            case 16: d.isoLayout.upLeft = pick (-12, 12); d.isoLayout.setUpRight (pick (-12, 12)); break;
            case 17: d.isoLayout.clearLEDs(); break;
            case 18: d.requestLeds (pick (0, 1) == 0 ? pick (0, 47) : 50); break;
            case 19: d.mapperCurve.invert(); d.lineGraphCurve.flip(); break;
            case 20: d.arbLayout.settingModeArb = static_cast<LedSettingMode> (pick (1, 3)); d.arbLayout.refresh(); break;
            case 21: d.isoLayout.ledMantaModeIso = static_cast<DeviceLedMode> (pick (0, 2)); d.arbLayout.ledMantaModeArb = static_cast<DeviceLedMode> (pick (0, 2)); break;
            case 22: d.expChan = pick (1, 16); break;
            case 23: manta->takeWholeSettings (false); break; // as the panel does after a choice
        }
        // The messages posted to this thread are handled only here, in 94 of the 3000 steps, so
        // they also pile up between changes.
        if (step % 32 == 0)
            juce::MessageManager::getInstance()->runDispatchLoopUntil (1);
    }

    feeding = false;
    // The feeder has to be finished before the empty report is queued; one more random report
    // after it could press pads again.
    feeder.join();
    vm::queueReport (device, vm::buildReport ({}));
    // The report that lets go of all pads must be read before stop(), so that the notes end by
    // playing and not just by the engine's exit.
    ASSERT_TRUE (waitUntil ([this] { return vm::pendingReports (device) == 0; }));
    stop();

    const auto sent = recorder->messages();
    // Makes sure the run really played, as the checks below would pass on an empty recording.
    EXPECT_GT (sent.size(), 100u);
    EXPECT_EQ (unmatchedNotes (sent), 0) << "no stuck notes";
    // Random transpositions may reach the point where a step would leave
    // every pad silent; refusing it is no error.
    auto errors = statusMessages;
    errors.strings.removeIf ([] (const juce::String& m) { return m.startsWith ("Transposition stops here"); });
    EXPECT_TRUE (errors.isEmpty()) << errors.joinIntoString ("\n");

    // Every message checked in the order it went out: notes, aftertouch,
    // the pads' controllers and pressure, and MPE zones.
    MidiChecker checker ({ 2, 5, 7, 10 });
    for (const auto& message : sent)
        checker.check (message);
    checker.allReleased();
    std::string problems;
    // Twenty problems are enough to read; the full number is given in the failure text.
    for (size_t i = 0; i < checker.problems.size() && i < 20; ++i)
        problems += checker.problems[i] + "\n";
    EXPECT_TRUE (checker.problems.empty()) << checker.problems.size() << " problems, the first:\n" << problems;
}

TEST_F (EngineThreadTest, WaitsInTheReadWithOneMantaAndPollsWithSeveral)
{
    data().pollInterval.store (6);
    connectAndStart();
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));
    // At least one read that waits must have been made while this is the only Manta.
    EXPECT_GT (vm::waitingReads (device), 0) << "a report is waited for in the read, not slept past";
    EXPECT_EQ (vm::blockingReads (device), 0);

    // A second Manta: the engine polls both, without waiting in either read.
    const int second = vm::plug (L"77");
    Manta other;
    other.Connect (77);
    // Reads of the second device show that the engine has noticed it, so the baseline below is
    // taken after the change to polling.
    ASSERT_TRUE (waitUntil ([&] { return vm::readCalls (second) > 2; }));
    const int waitedBefore = vm::waitingReads (device);
    vm::queueReport (device, reportWithPad (33, 0));
    ASSERT_TRUE (waitForMidi ("main ch1 off 56 v64"));
    ASSERT_TRUE (waitUntil ([&] { return vm::readCalls (second) > 10; }));
    // A read that was already waiting may still be counted after the baseline, hence the 1. If the
    // engine went on waiting, the count would keep growing during the rounds awaited above.
    EXPECT_LE (vm::waitingReads (device), waitedBefore + 1) << "at most the read under way when the second came";
    EXPECT_EQ (vm::waitingReads (second), 0);

    stop(); // before the second link goes, which the engine polls
}

TEST_F (EngineThreadTest, AClosedDeviceLeavesNoPadPressed)
{
    connectAndStart();
    vm::queueReport (device, reportWithPad (33, 105));
    ASSERT_TRUE (waitForMidi ("main ch1 on 56 v64"));
    // Shows that the touch was stored, so that the 0 at the end comes from the closing and not
    // from a value never set.
    EXPECT_EQ (data().touches.valueOf (33), 105);

    vm::unplug (device);
    EXPECT_TRUE (EngineProbe::loop (*manta).waitForThreadToExit (3000));
    EXPECT_EQ (data().touches.valueOf (33), 0) << "the window shows no pad held on a device that is gone";
}
