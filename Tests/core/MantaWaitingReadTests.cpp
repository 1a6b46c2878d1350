// HandleEventsWaiting: with one link the poll waits inside the device read, so
// a report is decoded the moment it arrives, and nothing else waits for it.

#include "TestHelpers.h"
#include "TestTime.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <iterator>
#include <thread>

namespace vm = virtualmanta;

namespace
{
using Clock = std::chrono::steady_clock;

// A wait far longer than any test step, so that a read that is not woken
// by its report shows up as a test taking seconds instead of milliseconds.
constexpr int longWaitMs = 5000;

// Pads not named keep the DeviceState defaults. The tests see pad numbers split by eights: pad 33
// is logged as row 4, column 1 (4 * 8 + 1), and pad 5 as row 0, column 5.
virtualmanta::Report reportWithPad (int pad, int value)
{
    virtualmanta::DeviceState state;
    state.pads[static_cast<size_t> (pad)] = value;
    return vm::buildReport (state);
}

bool eventually (const std::function<bool()>& condition)
{
    // The condition is tried before the clock, so one that already holds costs no sleep. After
    // three seconds the result is false instead of a hang, and the caller's assertion reports it.
    const auto deadline = Clock::now() + std::chrono::seconds (3);
    while (! condition())
    {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
    return true;
}

// One HandleEventsWaiting call on a thread of its own, as the engine makes it.
class BackgroundPoll
{
public:
    // The thread starts inside the initialiser list and writes the public fields without a lock.
    // They may be read only after finish(), whose join puts those writes before the test's reads.
    explicit BackgroundPoll (int waitMs)
        : thread ([this, waitMs] {
              const auto start = Clock::now();
              try
              {
                  waited = MantaUSB::HandleEventsWaiting (waitMs);
              }
              catch (...)
              {
                  // An exception that leaves a thread's function ends the whole process, so it is
                  // kept here for the test to inspect or rethrow after the join.
                  error = std::current_exception();
              }
              took = Clock::now() - start;
          })
    {
    }

    ~BackgroundPoll()
    {
        // Destroying a std::thread that is still joinable terminates the program. When a failed
        // ASSERT leaves a test early, this join waits until the read ends, at most about the wait
        // it was given.
        if (thread.joinable())
            thread.join();
    }

    // May be called once: a second join on the same thread throws.
    void finish() { thread.join(); }

    bool waited = false;
    std::exception_ptr error;
    Clock::duration took {};

private:
    // Declared last because members are initialised in declaration order: the result fields must
    // exist before the thread that writes them starts.
    std::thread thread;
};

class MantaWaitingReadTest : public VirtualMantaTest
{
protected:
    // The link lets go of its handle before the virtual bus is cleared. A
    // write its own thread had under way may hold the last reference to the
    // handle for a moment after the write returns; the bus is cleared only
    // once that thread has closed it, or the close would find no handle.
    void TearDown() override
    {
        manta.Disconnect();
        // A test that plugs its devices under other names leaves device at 0 and has to wait for
        // their handles itself.
        if (device != 0)
            eventually ([this] { return vm::openHandles (device) == 0; });
        VirtualMantaTest::TearDown();
    }

    // Connect (0) takes the plugged device whatever its serial, as the tests do with 9, 1 and 3.
    // With several devices on the bus a test passes the serial as a number instead.
    void connect (const wchar_t* serial = L"9")
    {
        device = vm::plug (serial);
        manta.Connect (0);
    }

    // Blocks until the background poll sits inside the device read.
    void waitForTheReadToBlock()
    {
        // A fatal assertion in a helper returns from the helper only; the test that called it
        // carries on with the failure recorded.
        ASSERT_TRUE (eventually ([this] { return vm::readersWaiting (device) == 1; }));
    }

    int device = 0;
    RecordingManta manta;
};
} // namespace

TEST_F (MantaWaitingReadTest, AReportEndsTheWaitAndIsDecodedAtOnce)
{
    connect();
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();
    EXPECT_TRUE (manta.log.events.empty());

    // Queued only once the read is known to block, so the report has to wake a waiting read and
    // cannot simply be found there.
    vm::queueReport (device, reportWithPad (33, 50));
    poll.finish();
    EXPECT_FALSE (poll.error);
    EXPECT_TRUE (poll.waited);
    EXPECT_LT (poll.took, std::chrono::milliseconds (longWaitMs / 2)) << "the report woke the read";
    EXPECT_EQ (manta.log.events, (std::vector<std::string> { "pad 4,1 #33 = 50" }));
    EXPECT_EQ (vm::blockingReads (device), 0);
}

TEST_F (MantaWaitingReadTest, EverythingElseWaitingIsReadInOrderUpTo64Reports)
{
    connect();
    for (int value : { 10, 20, 0 })
        vm::queueReport (device, reportWithPad (33, value));
    EXPECT_TRUE (MantaUSB::HandleEventsWaiting (longWaitMs));
    // The first touch gives a value only. The second, 20, gives a velocity worked out from 10 and
    // 20 and then its value. The release gives velocity 0 ahead of value 0.
    EXPECT_EQ (manta.log.events,
               (std::vector<std::string> { "pad 4,1 #33 = 10",
                                           "pad 4,1 #33 velocity " + std::to_string (Manta::CalculateVelocity (10, 20)),
                                           "pad 4,1 #33 = 20", "pad 4,1 #33 velocity 0", "pad 4,1 #33 = 0" }));

    // One call stops at 64 reports, so 70 - 64 = 6 stay queued. The frame count still holds the 3
    // from the first call, which makes 67.
    for (int i = 0; i < 70; ++i)
        vm::queueReport (device, idleReport());
    MantaUSB::HandleEventsWaiting (longWaitMs);
    EXPECT_EQ (manta.log.frames, 3 + 64);
    EXPECT_EQ (vm::pendingReports (device), 6u);
}

TEST_F (MantaWaitingReadTest, WithNothingToReadItWaitsTheWholeTimeAndDecodesNothing)
{
    connect();
    const auto start = Clock::now();
    // The result is true although no report came: it says that the call did the waiting, so the
    // caller need not pace itself.
    EXPECT_TRUE (MantaUSB::HandleEventsWaiting (30));
    EXPECT_GE (Clock::now() - start, std::chrono::milliseconds (30)) << "a poll that does not wait spins the engine";
    EXPECT_EQ (manta.log.frames, 0);
    EXPECT_EQ (vm::waitingReads (device), 1);
}

TEST_F (MantaWaitingReadTest, AQueuedFrameIsWrittenBeforeTheWait)
{
    connect();
    unsigned char frame[16] = { 0x5A };
    manta.WriteFrame (frame, false);
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();
    ASSERT_EQ (vm::writtenReports (device).size(), 1u) << "written while the read waits";
    // The frame starts at index 1, behind the report's leading byte, which frameOf() also skips.
    EXPECT_EQ (vm::writtenReports (device)[0][1], 0x5A);
    // Ends the read so that the poll's destructor joins at once; without it the test would sit out
    // the five seconds.
    vm::queueReport (device, idleReport());
}

TEST_F (MantaWaitingReadTest, WithoutExactlyOneConnectedLinkItPollsWithoutWaiting)
{
    // No link connected, then two: both are polled as HandleEvents does and
    // the caller is told to pace itself.
    RecordingManta other;
    EXPECT_FALSE (MantaUSB::HandleEventsWaiting (longWaitMs));

    connect (L"1");
    const int second = vm::plug (L"2");
    other.Connect (2);
    vm::queueReport (device, reportWithPad (1, 40));
    vm::queueReport (second, reportWithPad (2, 40));
    const auto start = Clock::now();
    // Waiting inside one link's read would hold back the other link's report, so both have to be
    // decoded by a call that returns well before the wait is over.
    EXPECT_FALSE (MantaUSB::HandleEventsWaiting (longWaitMs));
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (longWaitMs / 2));
    EXPECT_EQ (manta.log.frames, 1);
    EXPECT_EQ (other.log.frames, 1);
    EXPECT_EQ (vm::waitingReads (device) + vm::waitingReads (second), 0);

    EXPECT_FALSE (MantaUSB::HandleEventsWaiting (0)) << "no time to wait";
}

TEST_F (MantaWaitingReadTest, OtherThreadsNeverWaitForTheBlockedRead)
{
    connect();
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();

    // Each of these finishing while the read still waits shows that none
    // queued behind it.
    unsigned char frame[16] = { 0x11 };
    manta.WriteFrame (frame, false);
    // The poll wrote its queued frames before it entered the read, and this link has no writing
    // thread, so the new frame stays queued until another poll.
    EXPECT_TRUE (manta.MessageQueued());
    const int otherDevice = vm::plug (L"10");
    {
        RecordingManta other;
        other.Connect (10);
        EXPECT_TRUE (other.IsConnected());
        other.Disconnect();
    }
    EXPECT_EQ (vm::openHandles (otherDevice), 0);
    // Checked after all the steps above: the same read is still blocked, so none of them needed it
    // to end.
    EXPECT_EQ (vm::readersWaiting (device), 1);

    vm::queueReport (device, idleReport());
    poll.finish();
    EXPECT_FALSE (poll.error);
}

TEST_F (MantaWaitingReadTest, DisconnectDuringTheReadClosesTheHandleWhenTheReadReturns)
{
    connect();
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();

    // Disconnect returns at once and leaves the handle to the poll that is reading from it, which
    // closes it when the read returns. Until then the link is disconnected while one handle stays
    // open.
    manta.Disconnect();
    EXPECT_FALSE (manta.IsConnected());
    EXPECT_EQ (vm::readersWaiting (device), 1) << "Disconnect did not wait for the read";
    EXPECT_EQ (vm::openHandles (device), 1) << "the handle is still being read";

    vm::queueReport (device, reportWithPad (5, 80));
    poll.finish();
    EXPECT_FALSE (poll.error);
    EXPECT_EQ (vm::openHandles (device), 0);
    EXPECT_TRUE (manta.log.events.empty()) << "a report of a connection that is over is not played";
}

TEST_F (MantaWaitingReadTest, ReconnectDuringTheReadKeepsTheNewConnection)
{
    connect();
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();

    manta.Disconnect();
    manta.Connect (0);
    EXPECT_EQ (vm::openHandles (device), 2) << "the old handle is closed by the reader";

    // The old read takes this report through the old handle, so it ends the wait but must not
    // count as a frame of the new connection.
    vm::queueReport (device, idleReport());
    poll.finish();
    EXPECT_EQ (vm::openHandles (device), 1);
    EXPECT_TRUE (manta.IsConnected());
    EXPECT_EQ (manta.log.frames, 0) << "read through the old handle";

    // Only a new poll reads through the new handle, and this report shows that the old reader's
    // clean-up left that handle alone.
    vm::queueReport (device, reportWithPad (5, 80));
    MantaUSB::HandleEventsWaiting (longWaitMs);
    EXPECT_EQ (manta.log.events, (std::vector<std::string> { "pad 0,5 #5 = 80" }));
}

TEST_F (MantaWaitingReadTest, DestroyingTheLinkDuringTheReadWaitsForTheReadToEnd)
{
    device = vm::plug (L"3");
    // A link of its own, because the fixture's manta cannot be destroyed in mid-test. That one
    // stays unconnected, so this is the one connected link and the poll waits in its read.
    auto doomed = std::make_unique<RecordingManta>();
    doomed->Connect (0);
    // No report is queued here, so the read ends by its own timeout and the wait is kept short.
    BackgroundPoll poll (200);
    waitForTheReadToBlock();

    // Unlike Disconnect, the destructor blocks until the read is over. That is why the two counts
    // below are checked directly and not through eventually().
    doomed.reset(); // the read still holds the handle: closing it now would pull it from under the read
    EXPECT_EQ (vm::readersWaiting (device), 0);
    EXPECT_EQ (vm::openHandles (device), 0);
    poll.finish();
    EXPECT_FALSE (poll.error);
}

TEST_F (MantaWaitingReadTest, UnplugEndsTheWaitWithACommunicationError)
{
    connect();
    BackgroundPoll poll (longWaitMs);
    waitForTheReadToBlock();
    vm::unplug (device);
    poll.finish();
    EXPECT_LT (poll.took, std::chrono::milliseconds (longWaitMs / 2));
    ASSERT_TRUE (poll.error);
    try
    {
        // Only the expected type is caught below; another exception would leave the test and fail
        // it.
        std::rethrow_exception (poll.error);
    }
    catch (const MantaCommunicationException& e)
    {
        // The exception names the link that failed, so a caller with several links can tell which
        // one lost its device.
        EXPECT_EQ (e.device, &manta);
    }
    EXPECT_TRUE (manta.printed ("Read error on Manta 9"));
}

TEST_F (MantaWaitingReadTest, AShortReportIsDroppedAndTheNextOneDecoded)
{
    connect();
    vm::queueShortReport (device, std::vector<unsigned char> (12, 0));
    vm::queueReport (device, reportWithPad (33, 50));
    // A single call covers both reports: dropping the short one must not end the call before the
    // good one is decoded.
    MantaUSB::HandleEventsWaiting (longWaitMs);
    EXPECT_TRUE (manta.printed ("Short report of 12 bytes dropped on Manta 9"));
    EXPECT_EQ (manta.log.events, (std::vector<std::string> { "pad 4,1 #33 = 50" }));
}

// ---- output reports written on the link's own thread ----

namespace
{
void writeFilled (MantaUSB& link, unsigned char fill, bool force)
{
    unsigned char frame[16];
    std::fill (std::begin (frame), std::end (frame), fill);
    link.WriteFrame (frame, force);
}
} // namespace

TEST_F (MantaWaitingReadTest, ItsOwnThreadWritesTheReportsThePollsHandOverInOrder)
{
    connect();
    manta.WriteOnOwnThread();
    writeFilled (manta, 0x01, false);
    // Forced, so it gets a report of its own. Two unforced frames that wait together are merged
    // into one, as the next test relies on.
    writeFilled (manta, 0x02, true);
    ASSERT_TRUE (manta.FlushWrites (testtime::limitMs (3000)));
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (frameOf (written[0]), std::vector<unsigned char> (16, 0x01));
    EXPECT_EQ (frameOf (written[1]), std::vector<unsigned char> (16, 0x02));
    EXPECT_FALSE (manta.MessageQueued());

    // A poll hands the next report to that thread instead of writing it.
    vm::hangWrites (device, longWaitMs);
    writeFilled (manta, 0x03, false);
    MantaUSB::HandleEvents();
    ASSERT_TRUE (eventually ([this] { return vm::writersInside (device) == 1; }));
    // The third report is inside the hanging write and is not recorded as written, so the count
    // stays at 2.
    EXPECT_EQ (vm::writtenReports (device).size(), 2u);
    // Releases the hanging write. It would last five seconds, longer than the three that TearDown
    // waits for the handle to close.
    vm::unplug (device);
}

TEST_F (MantaWaitingReadTest, AHangingWriteHoldsUpNeitherTheReadsNorTheDisconnect)
{
    connect();
    manta.WriteOnOwnThread();
    vm::hangWrites (device, longWaitMs);
    writeFilled (manta, 0x05, false);
    MantaUSB::HandleEvents();
    ASSERT_TRUE (eventually ([this] { return vm::writersInside (device) == 1; }));
    EXPECT_TRUE (manta.MessageQueued()) << "a report inside the write still counts";

    vm::queueReport (device, reportWithPad (33, 50));
    const auto start = Clock::now();
    EXPECT_TRUE (MantaUSB::HandleEventsWaiting (longWaitMs));
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (longWaitMs / 2));
    EXPECT_EQ (manta.log.events, (std::vector<std::string> { "pad 4,1 #33 = 50" }));

    // Frames queued meanwhile wait, merged, and a flush gives up in time.
    writeFilled (manta, 0x06, false);
    writeFilled (manta, 0x07, false);
    // The first write still hangs with the merged frame behind it, so 20 ms cannot empty the queue
    // and the flush reports false.
    EXPECT_FALSE (manta.FlushWrites (20));

    // The handle stays open for the write, which closes it when it returns.
    manta.Disconnect();
    // After Disconnect neither the waiting frame nor the write under way counts as queued,
    // although that write still holds the handle.
    EXPECT_FALSE (manta.MessageQueued());
    EXPECT_EQ (vm::openHandles (device), 1);
    vm::unplug (device);
    EXPECT_TRUE (eventually ([this] { return vm::openHandles (device) == 0; }));
    // Unplugging ended the write without recording it, and the merged frame was dropped with the
    // connection.
    EXPECT_TRUE (vm::writtenReports (device).empty());
}

TEST_F (MantaWaitingReadTest, ALinkDestroyedDuringAHangingWriteLeavesTheWriteToItsThread)
{
    const int hanging = vm::plug (L"7");
    auto link = std::make_unique<RecordingManta>();
    link->Connect (7);
    link->WriteOnOwnThread();
    vm::hangWrites (hanging, longWaitMs);
    writeFilled (*link, 0x08, false);
    MantaUSB::HandleEvents();
    ASSERT_TRUE (eventually ([hanging] { return vm::writersInside (hanging) == 1; }));

    const auto start = Clock::now();
    // The destructor waits for a read but not for a write: the writing thread outlives the link
    // and closes the handle itself.
    link.reset();
    EXPECT_LT (Clock::now() - start, std::chrono::milliseconds (longWaitMs / 2));
    EXPECT_EQ (vm::openHandles (hanging), 1) << "never closed under the write";

    vm::unplug (hanging);
    // TearDown looks only at device, which is still 0 here, so the test has to wait for this
    // handle before the bus is cleared.
    EXPECT_TRUE (eventually ([hanging] { return vm::openHandles (hanging) == 0; }));
}

TEST_F (MantaWaitingReadTest, AWriteOnItsOwnThreadLosesTheDeviceOnlyWhenItIsGone)
{
    for (const auto failure : { vm::WriteFailure::refused, vm::WriteFailure::gone })
    {
        const bool gone = failure == vm::WriteFailure::gone;
        SCOPED_TRACE (gone ? "gone" : "refused");
        // Each round starts on an empty bus, and the link lets go of the previous round's handle
        // before that bus is cleared.
        manta.Disconnect();
        vm::reset();
        connect();
        manta.WriteOnOwnThread();
        vm::failWrites (device, failure);
        writeFilled (manta, 0x09, false);
        // The flush succeeds in both rounds, since a failed write leaves the queue as a successful
        // one does. The kind of failure shows only in the checks that follow.
        ASSERT_TRUE (manta.FlushWrites (testtime::limitMs (3000)));
        EXPECT_EQ (manta.TakeWriteRefused(), ! gone);

        vm::queueReport (device, reportWithPad (33, 50));
        if (gone)
        {
            // The write failed on the link's own thread, where no caller could catch an exception,
            // so the loss of the device surfaces in the next poll.
            EXPECT_THROW (MantaUSB::HandleEventsWaiting (longWaitMs), MantaCommunicationException);
        }
        else
        {
            EXPECT_TRUE (MantaUSB::HandleEventsWaiting (longWaitMs));
            EXPECT_EQ (manta.log.events.size(), 1u) << "the device that refused goes on playing";
        }
        manta.log.events.clear();
    }
}
