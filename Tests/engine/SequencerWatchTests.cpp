// The connection watch and the keeper look when the sequencer says something
// changed, and at no other time.

#include "ConnectionKeeper.h"
#include "ReceiverWatch.h"
#include "SequencerWatch.h"
#include "TestTime.h"
#include "VirtualSequencer.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace
{
using Port = MidiIO::Port;
using namespace virtualdestinations;
using Clock = std::chrono::steady_clock;

// Polls on the calling thread, a millisecond apart. The condition is tried again after each sleep
// and before the clock is read, so one that comes true during the last sleep still counts. The
// limit goes through testtime::limitMs, so callers pass the plain figure.
bool waitUntil (const std::function<bool()>& condition, int limitMs)
{
    const auto deadline = Clock::now() + std::chrono::milliseconds (testtime::limitMs (limitMs));
    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}

void sleepMs (int milliseconds)
{
    std::this_thread::sleep_for (std::chrono::milliseconds (milliseconds));
}

// A look that counts itself, and that can be held in the middle, as a slow
// sequencer would hold it, until released.
class CountedLook final
{
public:
    // The look is counted before it can be held, so looks() already includes one that is stuck
    // here. Waiting gives up the mutex, which lets the test call looks(), waitUntilHeld() and
    // release() meanwhile.
    void operator()()
    {
        std::unique_lock<std::mutex> lock (mutex);
        ++count;
        inLook = true;
        changed.notify_all();
        changed.wait (lock, [this] { return ! holding; });
        inLook = false;
    }

    int looks() const
    {
        std::lock_guard<std::mutex> lock (mutex);
        return count;
    }

    void hold()
    {
        std::lock_guard<std::mutex> lock (mutex);
        holding = true;
    }

    // Without a hold, inLook is set and cleared under one unbroken lock and cannot be seen from
    // here. Seeing it true therefore means that a look is really waiting in the middle. False
    // means the time ran out.
    bool waitUntilHeld()
    {
        std::unique_lock<std::mutex> lock (mutex);
        return changed.wait_for (lock, std::chrono::milliseconds (testtime::limitMs (2000)), [this] { return inLook; });
    }

    void release()
    {
        std::lock_guard<std::mutex> lock (mutex);
        holding = false;
        changed.notify_all();
    }

private:
    mutable std::mutex mutex;
    // Serves both directions, the test waiting for a look and the look waiting for its release, so
    // each change notifies all and each waiter tests its own condition.
    std::condition_variable changed;
    int count = 0;
    bool holding = false;
    bool inLook = false;
};
} // namespace

TEST (ReceiverWatchOnChanges, AReceiverThatConnectsIsToldAtTheChange)
{
    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    // Declared before the watch so that it outlives it, and atomic because the test reads it while
    // the watch may be counting.
    std::atomic<int> told { 0 };
    ReceiverWatch watch (sequencer.makeReceivers (mainOut), [&told] { ++told; });
    watch.start();
    // The connection must come after this look. Made earlier, it could be found by the first look,
    // and the test would say nothing about changes.
    ASSERT_TRUE (waitUntil ([&] { return sequencer.queries() > 0; }, 2000)) << "the first look";

    const auto connectedAt = Clock::now();
    sequencer.connectOutside (mainOut, fluid.address);
    EXPECT_TRUE (waitUntil ([&] { return told == 1; }, 2000)) << "told at the connection, not a minute later";
    // Only recorded, not compared with a limit, so a slow machine does not fail the test by this
    // figure.
    RecordProperty ("toldAfterUs", static_cast<int> (std::chrono::duration_cast<std::chrono::microseconds> (
                                                          Clock::now() - connectedAt).count()));
}

// The destination is chosen by name before it exists. The first look finds nothing to connect, so
// the link can only come from a later look, once the destination has been added.
TEST (ConnectionKeeperOnChanges, AChosenDestinationIsConnectedAsItAppears)
{
    VirtualSequencer sequencer;
    ConnectionKeeper keeper (sequencer.makeClient(), { { Port::main, mainOut } });
    keeper.choose (Port::main, { "FLUID Synth" });
    keeper.start();
    ASSERT_TRUE (waitUntil ([&] { return sequencer.queries() > 0; }, 2000)) << "the first look";

    sequencer.addDestination (fluid);
    EXPECT_TRUE (waitUntil ([&] { return sequencer.isLinked (mainOut, fluid.address); }, 2000));
}

// The program's watch with nothing happening: a synthesiser connected, a
// destination chosen and connected, then a long quiet time.
TEST (SequencerWatchAtRest, AsksTheSequencerNothingWhileNothingChanges)
{
    VirtualSequencer sequencer;
    sequencer.addDestination (fluid);
    sequencer.connectOutside (mainOut, through.address);
    const std::shared_ptr<SequencerDestinations> client = sequencer.makeClient();
    ConnectionKeeper keeper (client, { { Port::main, mainOut } });
    keeper.choose (Port::main, { "FLUID Synth" });
    ReceiverWatch watch (sequencerPortReceivers (client, "128-0"), {});
    SequencerWatch sequencerWatch (client);
    // Both are put on the one shared watch before it starts, and neither is started itself, so the
    // wake-ups counted below are those of the whole arrangement.
    keeper.lookOn (sequencerWatch);
    watch.lookOn (sequencerWatch);
    sequencerWatch.start();
    ASSERT_TRUE (waitUntil ([&] { return sequencer.isLinked (mainOut, fluid.address); }, 2000));
    sleepMs (100); // the look its own connection caused

    const auto queriesBefore = sequencer.queries();
    const auto wakeUpsBefore = sequencerWatch.wakeUps();
    constexpr int quietMs = 1500;
    sleepMs (quietMs);
    const auto asked = sequencer.queries() - queriesBefore;
    const auto wakeUps = static_cast<int> (sequencerWatch.wakeUps() - wakeUpsBefore);
    // Whole-number division: 3 queries in 1500 ms are recorded as 2 a second, but a single one as
    // 0. The expectations below therefore use the counts themselves.
    RecordProperty ("queriesPerSecondAtRest", asked * 1000 / quietMs);
    RecordProperty ("wakeUpsPerSecondAtRest", wakeUps * 1000 / quietMs);
    EXPECT_EQ (asked, 0) << "queries in " << quietMs << " ms of nothing";
    EXPECT_EQ (wakeUps, 0) << "wake-ups in " << quietMs << " ms of nothing";

    // And the first change after the quiet is looked at by both.
    sequencer.connectOutside (mainOut, usbSynth.address);
    // The count from before the quiet time still serves, since nothing was asked during it. Two
    // more queries are awaited, one for each of the two that look.
    EXPECT_TRUE (waitUntil ([&] { return sequencer.queries() - queriesBefore >= 2; }, 2000));
}

// Changes that come while a look is under way are looked at once, together.
TEST (SequencerWatch, ABurstOfChangesDuringALookIsOneMoreLook)
{
    VirtualSequencer sequencer;
    CountedLook look;
    SequencerWatch watch (std::shared_ptr<SequencerDestinations> (sequencer.makeClient()));
    // The registration has to be kept for as long as the look is wanted, since letting go of it
    // removes the look. Declared last, it also goes first, before the watch and the look it refers
    // to.
    const auto registration = watch.add ([&look] { look(); });
    watch.start();
    ASSERT_TRUE (waitUntil ([&] { return look.looks() >= 1; }, 2000));
    sleepMs (50);
    // Starting may take more than one look, so the counts below are measured from here rather than
    // from zero.
    const int settled = look.looks();

    // Set before the change, so that the look the change causes is the one that stops in the
    // middle. That look is number settled + 1.
    look.hold();
    sequencer.addDestination (fluid);
    ASSERT_TRUE (look.waitUntilHeld()) << "a look for the change";
    for (const auto& destination : { usbSynth, through })
        sequencer.addDestination (destination);
    // With the two destinations above, these three connections make five changes while the look is
    // held. Together they may add only one look, number settled + 2.
    for (const auto& destination : { fluid, usbSynth, through })
        sequencer.connectOutside (mainOut, destination.address);
    look.release();

    ASSERT_TRUE (waitUntil ([&] { return look.looks() >= settled + 2; }, 2000)) << "the burst looked at";
    // Leaves time for a surplus look to show itself. The wait above ends as soon as the count is
    // reached and would not notice a third.
    sleepMs (100);
    EXPECT_EQ (look.looks(), settled + 2) << "one look for the change, one for the burst after it";
}

TEST (SequencerWatch, ALookAddedLaterIsTakenAtOnceAndOneRemovedNoMore)
{
    VirtualSequencer sequencer;
    SequencerWatch watch (std::shared_ptr<SequencerDestinations> (sequencer.makeClient()));
    watch.start();
    std::atomic<int> looks { 0 };
    auto registration = watch.add ([&looks] { ++looks; });
    EXPECT_TRUE (waitUntil ([&] { return looks >= 1; }, 2000)) << "nothing changed: only the adding can wake it";

    // Assigning an empty registration drops the old one and so removes the look. The count is read
    // only after that, and the destination added next is a change that would have raised it.
    registration = {};
    const int before = looks;
    sequencer.addDestination (fluid);
    sleepMs (100);
    EXPECT_EQ (looks, before);
}

// A keeper may end after the watch it looked on; the sanitizers see to it
// that nothing of the watch is used after its end.
TEST (SequencerWatch, ARegistrationMayOutliveTheWatch)
{
    VirtualSequencer sequencer;
    std::atomic<int> looks { 0 };
    // Declared outside the block so that the watch ends first, while the registration still
    // stands. It is let go only after the block, when there is no watch left to remove the look
    // from.
    SequencerWatch::Registration registration;
    {
        SequencerWatch watch (std::shared_ptr<SequencerDestinations> (sequencer.makeClient()));
        registration = watch.add ([&looks] { ++looks; });
        watch.start();
        ASSERT_TRUE (waitUntil ([&] { return looks >= 1; }, 2000));
    }
    const int before = looks;
    registration = {};
    EXPECT_EQ (looks, before);
}

// Stopping ends the wait for a change at once, however long nothing changes.
TEST (SequencerWatchStop, IsPromptWhileNothingChanges)
{
    struct Case
    {
        const char* what;
        // Gives back a shared_ptr<void> so that three unrelated types fit one table. The pointer
        // remembers how to delete the real object, so resetting it still runs the right
        // destructor.
        std::function<std::shared_ptr<void> (VirtualSequencer&)> start;
    };
    const Case cases[] {
        { "the watch", [] (VirtualSequencer& sequencer) {
             auto watch = std::make_shared<SequencerWatch> (std::shared_ptr<SequencerDestinations> (sequencer.makeClient()));
             watch->start();
             return std::shared_ptr<void> (watch);
         } },
        { "the keeper on a watch of its own", [] (VirtualSequencer& sequencer) {
             auto keeper = std::make_shared<ConnectionKeeper> (sequencer.makeClient(), ConnectionKeeper::Sources { { Port::main, mainOut } });
             keeper->start();
             return std::shared_ptr<void> (keeper);
         } },
        { "the receiver watch on a watch of its own", [] (VirtualSequencer& sequencer) {
             auto watch = std::make_shared<ReceiverWatch> (sequencer.makeReceivers (mainOut), [] {});
             watch->start();
             return std::shared_ptr<void> (watch);
         } },
    };
    for (const auto& each : cases)
    {
        VirtualSequencer sequencer;
        auto started = each.start (sequencer);
        sleepMs (100); // asleep in the wait by now

        const auto stopping = Clock::now();
        // This is the only owner left, so the reset destroys the object here, and the time
        // measured is that of its destructor ending the wait.
        started.reset();
        const auto tookMs = std::chrono::duration_cast<std::chrono::milliseconds> (Clock::now() - stopping).count();
        EXPECT_LT (tookMs, testtime::limitMs (200)) << each.what;
    }
}

// The system's own sequencer, where this machine has one: a connection made
// by another client is announced, and wakes the watch, which otherwise sleeps.
TEST (AlsaSequencer, AnnouncesAConnectionToTheWatch)
{
    if (! juce::File ("/dev/snd/seq").exists())
        GTEST_SKIP() << "no ALSA sequencer here";

    auto output = juce::MidiOutput::createNewDevice ("Padweave watch test out");
    auto input = juce::MidiInput::createNewDevice ("Padweave watch test in", nullptr);
    ASSERT_NE (output, nullptr);
    ASSERT_NE (input, nullptr);
    const std::shared_ptr<SequencerDestinations> sequencer = makeAlsaSequencerDestinations ("Padweave watch test");
    ASSERT_NE (sequencer, nullptr);
    const auto source = sequencerAddressOf (output->getIdentifier());
    const auto destination = sequencerAddressOf (input->getIdentifier());
    ASSERT_TRUE (source.has_value() && destination.has_value());

    std::atomic<int> told { 0 };
    SequencerWatch watch (sequencer);
    ReceiverWatch receivers (sequencerPortReceivers (sequencer, output->getIdentifier()), [&told] { ++told; });
    receivers.lookOn (watch);
    watch.start();
    sleepMs (200); // the announcements of the ports made above, looked at

    // Read after the pause, so that wake-ups caused by making the ports are not counted against
    // the quiet time.
    const auto wakeUpsBefore = watch.wakeUps();
    sleepMs (500);
    EXPECT_EQ (watch.wakeUps(), wakeUpsBefore) << "nothing changed";
    EXPECT_EQ (told, 0);

    // As aconnect would: another client connects the two.
    auto other = makeAlsaSequencerDestinations ("Padweave watch test connector");
    // A client separate from the one being watched, so that the watch must learn of the connection
    // from the sequencer's announcement and not from its own call.
    ASSERT_NE (other, nullptr);
    ASSERT_EQ (other->connect (*source, *destination), "");
    EXPECT_TRUE (waitUntil ([&] { return told == 1; }, 1000)) << "the connection's announcement woke the watch";
    EXPECT_GT (watch.wakeUps(), wakeUpsBefore);
}
