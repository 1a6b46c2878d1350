/*
 * Drives MantaUSB against virtual devices: finding and opening them, reading reports, and writing
 * queued frames. WriteFrame puts a frame on a static queue shared by all links, and each
 * HandleEvents call first reads the connected links and then writes at most one entry. A read
 * failure therefore ends the poll before anything is written. Connecting must come before writing,
 * and a link's entries leave the queue when it disconnects or is destroyed. The tests check the
 * virtual devices' handle and call counts as well as the link's own state.
 */
#include "TestHelpers.h"

#include <array>
#include <cerrno>

namespace vm = virtualmanta;

namespace
{
std::array<unsigned char, 16> frameFilledWith (unsigned char value)
{
    std::array<unsigned char, 16> frame {};
    frame.fill (value);
    return frame;
}

// Gives the same bytes as frameFilledWith, but in the vector type that frameOf returns for a
// written report.
std::vector<unsigned char> frameBytes (unsigned char value)
{
    return std::vector<unsigned char> (16, value);
}

// The queue mixes entries of all links, so they are picked out by owner. The lock is held for the
// whole walk because the list is shared.
size_t queuedEntriesOf (const MantaUSB& link)
{
    std::lock_guard<std::recursive_mutex> lock (MantaUSB::listMutex);
    size_t count = 0;
    for (const auto& entry : MantaUSB::txQueue)
        if (entry->owner == &link)
            ++count;
    return count;
}

// The frame lives only until this returns, yet the tests read it from the queue later, so
// WriteFrame has to copy the bytes.
void write (MantaUSB& link, unsigned char fill, bool force)
{
    auto frame = frameFilledWith (fill);
    link.WriteFrame (frame.data(), force);
}
} // namespace

using MantaUSBTest = VirtualMantaTest;

// Serial 0 asks for any device, and the first one enumerated is taken. The handle counts show that
// the other was not opened even briefly and left open.
TEST_F (MantaUSBTest, ConnectAnyOpensTheFirstEnumeratedDevice)
{
    const int first = vm::plug (L"1111");
    const int second = vm::plug (L"2222");
    RecordingManta manta;
    manta.Connect (0);
    EXPECT_TRUE (manta.IsConnected());
    EXPECT_EQ (manta.GetSerialNumber(), 1111);
    EXPECT_EQ (vm::openHandles (first), 1);
    EXPECT_EQ (vm::openHandles (second), 0);
}

// The longer serial is plugged first, so a comparison by prefix would open the wrong device.
TEST_F (MantaUSBTest, ConnectBySerialOpensOnlyTheExactSerial)
{
    vm::plug (L"12345");
    const int wanted = vm::plug (L"1234");
    RecordingManta manta;
    manta.Connect (1234);
    EXPECT_EQ (vm::openHandles (wanted), 1);
    EXPECT_EQ (manta.GetSerialNumber(), 1234);
    EXPECT_TRUE (manta.printed ("Attempting to Connect to Manta 1234..."));
}

// A serial without a match must not fall back to whatever device is attached.
TEST_F (MantaUSBTest, ConnectBySerialWithoutAMatchThrows)
{
    vm::plug (L"12345");
    RecordingManta manta;
    EXPECT_THROW (manta.Connect (1234), MantaNotFoundException);
    EXPECT_FALSE (manta.IsConnected());
}

// Leading digits are read up to the first other character: "17B9" gives 17, while "A17" and an
// empty string give 0. Leading zeros do not matter, and a number too large for an int stops at
// 2147483647.
TEST_F (MantaUSBTest, SerialNumberStringParsing)
{
    struct Case { const wchar_t* serial; int expected; };
    for (const auto c : { Case { L"A17", 0 }, Case { L"17B9", 17 }, Case { L"", 0 }, Case { L"0042", 42 },
                          Case { L"99999999999999", 2147483647 } })
    {
        // Removes the device of the round before. Its manta has already been destroyed at the end
        // of that round.
        vm::reset();
        vm::plug (c.serial);
        RecordingManta manta;
        manta.Connect (0);
        EXPECT_EQ (manta.GetSerialNumber(), c.expected);
    }
}

// A device that will not tell its serial can still be used, and then reports 0.
TEST_F (MantaUSBTest, UnreadableSerialNumberGivesZero)
{
    vm::plugWithUnreadableSerial();
    RecordingManta manta;
    manta.Connect (0);
    EXPECT_TRUE (manta.IsConnected());
    EXPECT_EQ (manta.GetSerialNumber(), 0);
}

// The disconnect is needed first, because Connect on a connected link returns without searching.
// After the failed search the link still gives 77, so a serial number is no sign of a connection.
TEST_F (MantaUSBTest, NoDeviceThrowsAndKeepsTheOldSerial)
{
    const int device = vm::plug (L"77");
    RecordingManta manta;
    manta.Connect (0);
    manta.Disconnect();
    vm::unplug (device);

    try
    {
        manta.Connect (0);
        FAIL() << "expected MantaNotFoundException";
    }
    catch (const MantaNotFoundException& e)
    {
        EXPECT_STREQ (e.what(), "Could not find an attached Manta");
    }
    EXPECT_FALSE (manta.IsConnected());
    EXPECT_EQ (manta.GetSerialNumber(), 77);
}

// Asking for serial 2 while connected to 1 neither switches nor throws, so a caller who wants
// another device has to disconnect first.
TEST_F (MantaUSBTest, ConnectWhileConnectedChangesNothing)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    RecordingManta manta;
    manta.Connect (0);
    manta.messages.clear();
    manta.Connect (2);
    EXPECT_EQ (manta.GetSerialNumber(), 1);
    EXPECT_EQ (vm::openHandles (first), 1);
    EXPECT_EQ (vm::openHandles (second), 0);
    EXPECT_TRUE (manta.messages.empty());
}

// All links share one poll, so a read that waited for data on a quiet device would hold up the
// others. No report is queued here, which is when a blocking read would stall.
TEST_F (MantaUSBTest, ReadsAreNonBlocking)
{
    const int device = vm::plug (L"5");
    RecordingManta manta;
    manta.Connect (0);
    for (int i = 0; i < 3; ++i)
        MantaUSB::HandleEvents();
    EXPECT_GE (vm::readCalls (device), 3);
    EXPECT_EQ (vm::blockingReads (device), 0);
}

// The second call must be silent as well as harmless, so that callers may disconnect without
// asking first.
TEST_F (MantaUSBTest, DisconnectClosesTheHandleAndIsIdempotent)
{
    const int device = vm::plug (L"31");
    RecordingManta manta;
    manta.Connect (0);
    manta.Disconnect();
    EXPECT_FALSE (manta.IsConnected());
    EXPECT_EQ (vm::openHandles (device), 0);
    EXPECT_TRUE (manta.printed ("Manta 31 Disconnecting..."));
    manta.messages.clear();
    manta.Disconnect();
    EXPECT_TRUE (manta.messages.empty());
}

// Unlike the LED commands, a direct WriteFrame throws here. The exception carries the link, so a
// caller with several can tell which one failed.
TEST_F (MantaUSBTest, WriteFrameWhileDisconnectedThrowsAndQueuesNothing)
{
    RecordingManta manta;
    try
    {
        write (manta, 1, false);
        FAIL() << "expected MantaNotConnectedException";
    }
    catch (const MantaNotConnectedException& e)
    {
        EXPECT_EQ (e.device, &manta);
        EXPECT_STREQ (e.what(), "Attempted to access the Manta without connecting");
    }
    EXPECT_FALSE (manta.MessageQueued());
}

// The second ordinary frame takes over the waiting entry, so the device gets 0x22 and 0x11 is not
// sent. A report is 17 bytes long: a leading 0 and then the 16 frame bytes.
TEST_F (MantaUSBTest, OrdinaryWritesBetweenPollsCoalesce)
{
    const int device = vm::plug (L"8");
    RecordingManta manta;
    manta.Connect (0);
    write (manta, 0x11, false);
    write (manta, 0x22, false);
    EXPECT_EQ (queuedEntriesOf (manta), 1u);
    EXPECT_TRUE (manta.printed ("(WriteFrame) Transfer Queued on Manta 8"));
    EXPECT_TRUE (manta.printed ("(WriteFrame) Queued Transfer overwritten on Manta 8"));

    MantaUSB::HandleEvents();
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 1u);
    ASSERT_EQ (written[0].size(), 17u);
    EXPECT_EQ (written[0][0], 0);
    EXPECT_EQ (frameOf (written[0]), frameBytes (0x22));
    EXPECT_FALSE (manta.MessageQueued());
}

// 0x01 is queued, the forced 0x02 is appended, and 0x03 then replaces the oldest entry, not the
// newest. The order sent is 0x03, 0x02, so a forced frame can follow one written after it.
TEST_F (MantaUSBTest, ForcedEntryKeepsItsPlaceWhileTheOldestEntryIsOverwritten)
{
    const int device = vm::plug (L"8");
    RecordingManta manta;
    manta.Connect (0);
    write (manta, 0x01, false);
    write (manta, 0x02, true);
    write (manta, 0x03, false);
    EXPECT_EQ (queuedEntriesOf (manta), 2u);
    // Index 1 is the first frame byte, behind the leading 0.
    EXPECT_EQ (manta.GetQueuedTxMessage()->report[1], 0x03);

    MantaUSB::HandleEvents();
    MantaUSB::HandleEvents();
    const auto written = vm::writtenReports (device);
    ASSERT_EQ (written.size(), 2u);
    EXPECT_EQ (frameOf (written[0]), frameBytes (0x03));
    EXPECT_EQ (frameOf (written[1]), frameBytes (0x02));
}

// The limit of one write per poll holds for all links together. Entries go out in queue order, so
// b has to wait for the second poll.
TEST_F (MantaUSBTest, OnePollWritesOneReportWhicheverLinkItIsFor)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    RecordingManta a, b;
    a.Connect (1);
    b.Connect (2);
    write (a, 0xA1, false);
    write (b, 0xB1, false);

    MantaUSB::HandleEvents();
    EXPECT_EQ (vm::allWrittenReports().size(), 1u);
    EXPECT_EQ (vm::writtenReports (first).size(), 1u);
    EXPECT_TRUE (b.MessageQueued());

    MantaUSB::HandleEvents();
    ASSERT_EQ (vm::writtenReports (second).size(), 1u);
    EXPECT_EQ (frameOf (vm::writtenReports (second)[0]), frameBytes (0xB1));
}

// The dump is hexadecimal without padding, eight bytes to a line, after a line with the source
// position.
TEST_F (MantaUSBTest, FrameWrittenMessagesDumpTheFrame)
{
    vm::plug (L"8");
    RecordingManta manta;
    manta.Connect (0);
    unsigned char frame[16] = { 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb, 0xc, 0xd, 0xe, 0xf, 0xff };
    manta.WriteFrame (frame, false);
    // WriteFrame prints a message of its own, which would spoil the count of three.
    manta.messages.clear();
    MantaUSB::HandleEvents();
    ASSERT_EQ (manta.messages.size(), 3u);
    EXPECT_NE (manta.messages[0].find ("MantaUSB.cpp-"), std::string::npos);
    EXPECT_NE (manta.messages[0].find (": Frame Written to Manta 8"), std::string::npos);
    EXPECT_EQ (manta.messages[1], "\t\t1 2 3 4 5 6 7 8");
    EXPECT_EQ (manta.messages[2], "\t\t9 a b c d e f ff");
}

// Links are read in the order they were created, so the error on a ends the poll before b is read.
// The write stage is not reached either, and b's frame and waiting report are kept for the next
// poll.
TEST_F (MantaUSBTest, ReadErrorOnTheFirstLinkLeavesTheSecondUnreadAndTheQueueUntouched)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    RecordingManta a, b;
    a.Connect (1);
    b.Connect (2);
    write (b, 0x42, false);
    vm::queueReport (second, idleReport());
    vm::failNextRead (first);
    // Compared with the count after the poll, since connecting might already have read.
    const int readsBefore = vm::readCalls (second);

    try
    {
        MantaUSB::HandleEvents();
        FAIL() << "expected MantaCommunicationException";
    }
    catch (const MantaCommunicationException& e)
    {
        EXPECT_EQ (e.device, &a);
        EXPECT_STREQ (e.what(), "Communication with Manta interrupted");
    }
    EXPECT_EQ (vm::readCalls (second), readsBefore);
    EXPECT_EQ (vm::pendingReports (second), 1u);
    EXPECT_TRUE (b.MessageQueued());
    EXPECT_TRUE (vm::allWrittenReports().empty());
    EXPECT_TRUE (a.printed ("Read error on Manta 1"));
    EXPECT_TRUE (a.IsConnected()) << "a failed read does not close the handle";
}

// Both failures drop the entry and print a message. A refused write does not throw and is told
// once through TakeWriteRefused; a vanished device throws and leaves that flag unset.
TEST_F (MantaUSBTest, AFailedWriteLosesTheDeviceOnlyWhenTheDeviceIsGone)
{
    struct Case
    {
        vm::WriteFailure failure;
        bool lost;
    };
    for (const auto c : { Case { vm::WriteFailure::refused, false }, Case { vm::WriteFailure::gone, true } })
    {
        SCOPED_TRACE (c.lost ? "gone" : "refused");
        vm::reset();
        const int device = vm::plug (L"3");
        RecordingManta manta;
        manta.Connect (0);
        write (manta, 0x10, false);
        vm::failNextWrite (device, c.failure);
        bool threw = false;
        try
        {
            MantaUSB::HandleEvents();
        }
        catch (const MantaCommunicationException& e)
        {
            threw = true;
            EXPECT_EQ (e.device, &manta);
        }
        EXPECT_EQ (threw, c.lost);
        EXPECT_FALSE (manta.MessageQueued());
        EXPECT_TRUE (manta.printed ("Write error on Manta 3"));
        EXPECT_EQ (manta.TakeWriteRefused(), ! c.lost);
        EXPECT_FALSE (manta.TakeWriteRefused()) << "told once";

        // A device that is still there keeps being read; a gone one fails
        // every poll until it is connected anew.
        vm::queueReport (device, idleReport());
        if (c.lost)
            EXPECT_THROW (MantaUSB::HandleEvents(), MantaCommunicationException);
        else
            EXPECT_NO_THROW (MantaUSB::HandleEvents());
        EXPECT_EQ (manta.log.frames, c.lost ? 0 : 1);
        // Resending could put an old picture on the device after a newer one.
        EXPECT_TRUE (vm::writtenReports (device).empty()) << "a failed report is not retried";
        manta.Disconnect();
    }
}

// Three codes mean the device has gone. A stall, a timeout, a general input/output error and 0,
// where no cause was given, count as refusals, and the link stays in use.
TEST_F (MantaUSBTest, WriteErrorsThatMeanTheDeviceIsGone)
{
    struct Case
    {
        int error;
        bool gone;
    };
    for (const auto c : { Case { ENODEV, true }, Case { ENXIO, true }, Case { ESHUTDOWN, true }, Case { EPIPE, false },
                          Case { ETIMEDOUT, false }, Case { EIO, false }, Case { EPROTO, false }, Case { EAGAIN, false },
                          Case { 0, false } })
        EXPECT_EQ (MantaUSB::WriteErrorMeansDeviceGone (c.error), c.gone) << "errno " << c.error;
}

// The HID library is shared by all links, so shutting it down with the first would break the
// second. The resets here are those of unique_ptr and destroy the links.
TEST_F (MantaUSBTest, HidExitRunsOnlyWhenTheLastLinkGoes)
{
    auto first = std::make_unique<RecordingManta>();
    auto second = std::make_unique<RecordingManta>();
    first.reset();
    EXPECT_EQ (vm::hidExitCalls(), 0);
    second.reset();
    EXPECT_EQ (vm::hidExitCalls(), 1);
}

// Links are listed from construction to destruction, connected or not. The instance number is the
// length of the list after the link has joined, so numbering starts at 1.
TEST_F (MantaUSBTest, LinksAreListedForTheirLifetime)
{
    const size_t before = MantaUSB::mantaList.size();
    {
        RecordingManta a;
        RecordingManta b;
        EXPECT_EQ (MantaUSB::mantaList.size(), before + 2);
        EXPECT_EQ (b.instanceNumber, static_cast<int> (before + 2));
    }
    EXPECT_EQ (MantaUSB::mantaList.size(), before);
}

// Entries point to their owner, so one left behind would make a later poll use a destroyed link.
// An ordinary and a forced entry are queued to show that both kinds are removed.
TEST_F (MantaUSBTest, DestroyedLinkTakesItsQueuedEntriesWithIt)
{
    const int survivor = vm::plug (L"2");
    vm::plug (L"1");
    RecordingManta keeper;
    keeper.Connect (2);
    {
        RecordingManta doomed;
        doomed.Connect (1);
        write (doomed, 0x66, false);
        write (doomed, 0x67, true);
    }
    write (keeper, 0x77, false);
    {
        std::lock_guard<std::recursive_mutex> lock (MantaUSB::listMutex);
        EXPECT_EQ (MantaUSB::txQueue.size(), 1u);
    }
    MantaUSB::HandleEvents();
    ASSERT_EQ (vm::allWrittenReports().size(), 1u);
    EXPECT_EQ (vm::allWrittenReports()[0].device, survivor);
}

TEST_F (MantaUSBTest, DisconnectDropsTheLinksQueuedFramesAndNoOthers)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    RecordingManta a, b;
    a.Connect (1);
    b.Connect (2);
    write (a, 0xA1, false);
    write (a, 0xA2, true);
    write (b, 0xB1, false);
    a.Disconnect();
    EXPECT_FALSE (a.MessageQueued()) << "frames for the old connection are gone";
    EXPECT_TRUE (b.MessageQueued());

    // After a reconnect only what is written now goes out: no stale frame
    // overwrites the new picture, and none follows it.
    a.Connect (1);
    write (a, 0xA3, false);
    // Two entries are expected and one goes out per poll; the extra polls would bring any leftover
    // frame to light.
    for (int poll = 0; poll < 4; ++poll)
        MantaUSB::HandleEvents();
    ASSERT_EQ (vm::writtenReports (first).size(), 1u);
    EXPECT_EQ (frameOf (vm::writtenReports (first)[0]), frameBytes (0xA3));
    ASSERT_EQ (vm::writtenReports (second).size(), 1u);
    EXPECT_EQ (frameOf (vm::writtenReports (second)[0]), frameBytes (0xB1));
}

// A report cut off at 10 bytes has no usable slider or upper pad bytes, so it is dropped whole.
// The poll goes on to the next report, which is why one call yields one frame and the touch at 50.
TEST_F (MantaUSBTest, ShortReadIsDroppedAndReported)
{
    const int device = vm::plug (L"4");
    RecordingManta manta;
    manta.Connect (0);
    vm::queueShortReport (device, std::vector<unsigned char> (10, 0));
    virtualmanta::DeviceState state;
    state.pads[33] = 50;
    vm::queueReport (device, vm::buildReport (state));

    MantaUSB::HandleEvents();
    EXPECT_TRUE (manta.printed ("Short report of 10 bytes dropped on Manta 4"));
    EXPECT_EQ (manta.log.frames, 1);
    EXPECT_EQ (manta.log.events, (std::vector<std::string> { "pad 4,1 #33 = 50" }));
}

// Draining the backlog keeps the readings in order: 10 starts the touch, 20 gives the velocity, 30
// is a plain change and 0 the release. Taking only the latest report would lose the whole touch.
TEST_F (MantaUSBTest, OnePollDecodesEveryWaitingReportInOrder)
{
    const int device = vm::plug (L"4");
    RecordingManta manta;
    manta.Connect (0);
    for (int value : { 10, 20, 30, 0 })
    {
        virtualmanta::DeviceState state;
        state.pads[33] = value;
        vm::queueReport (device, vm::buildReport (state));
    }
    write (manta, 0x01, false);

    MantaUSB::HandleEvents();
    EXPECT_EQ (vm::pendingReports (device), 0u);
    EXPECT_EQ (manta.log.events,
               (std::vector<std::string> { "pad 4,1 #33 = 10",
                                           "pad 4,1 #33 velocity " + std::to_string (Manta::CalculateVelocity (10, 20)),
                                           "pad 4,1 #33 = 20", "pad 4,1 #33 = 30", "pad 4,1 #33 velocity 0",
                                           "pad 4,1 #33 = 0" }));
    EXPECT_EQ (vm::writtenReports (device).size(), 1u) << "still one output report per poll";
}

// The cap keeps a device that sends without pause from holding the poll for ever. Of 70 reports 64
// are read at once, and the other 6 wait for the next call and are not lost.
TEST_F (MantaUSBTest, OnePollReadsAtMost64ReportsPerLink)
{
    const int device = vm::plug (L"4");
    RecordingManta manta;
    manta.Connect (0);
    for (int i = 0; i < 70; ++i)
        vm::queueReport (device, idleReport());
    MantaUSB::HandleEvents();
    EXPECT_EQ (manta.log.frames, 64);
    EXPECT_EQ (vm::pendingReports (device), 6u);
    MantaUSB::HandleEvents();
    EXPECT_EQ (manta.log.frames, 70);
}

// The link does not disconnect itself when its device goes. Polls can fail until the caller
// disconnects; after that the link is no longer read.
TEST_F (MantaUSBTest, UnpluggedDeviceFailsThePoll)
{
    const int device = vm::plug (L"4");
    RecordingManta manta;
    manta.Connect (0);
    vm::unplug (device);
    EXPECT_THROW (MantaUSB::HandleEvents(), MantaCommunicationException);
    manta.Disconnect();
    EXPECT_NO_THROW (MantaUSB::HandleEvents());
}

// The list gives path, serial text and parsed number in the order of plugging. A device that
// cannot be opened still appears, so a caller can show it; an unreadable serial gives empty text
// and 0.
TEST_F (MantaUSBTest, ListAttachedNamesEveryPluggedMantaInOrder)
{
    const int first = vm::plug (L"0042");
    const int gone = vm::plug (L"7");
    const int locked = vm::plugUnopenable (L"31B");
    const int unnamed = vm::plugWithUnreadableSerial();
    vm::unplug (gone);

    const auto listed = MantaUSB::ListAttached();
    // Asserted, because the loop below indexes expected by the size of the list.
    ASSERT_EQ (listed.size(), 3u) << "an unplugged device is not listed; one that cannot be opened is";
    struct Expected { int device; std::wstring serialString; int serialNumber; };
    const Expected expected[] = { { first, L"0042", 42 }, { locked, L"31B", 31 }, { unnamed, L"", 0 } };
    for (size_t i = 0; i < listed.size(); ++i)
    {
        EXPECT_EQ (listed[i].path, vm::pathOf (expected[i].device)) << i;
        EXPECT_TRUE (listed[i].serialString == expected[i].serialString) << i;
        EXPECT_EQ (listed[i].serialNumber, expected[i].serialNumber) << i;
    }
    EXPECT_EQ (vm::openAttempts(), 0) << "listing opens nothing";
}

TEST_F (MantaUSBTest, ListAttachedWithNothingPluggedIsEmpty)
{
    EXPECT_TRUE (MantaUSB::ListAttached().empty());
    EXPECT_EQ (vm::enumerateCalls(), 1);
}

// A path picks one device even where serial numbers repeat or are unreadable. On a connected link
// the call returns opened without touching the given path, so that result alone does not say which
// device is open.
TEST_F (MantaUSBTest, ConnectPathOpensExactlyThatDevice)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    RecordingManta manta;
    EXPECT_EQ (manta.ConnectPath (vm::pathOf (second)), MantaUSB::PathOpened::opened);
    EXPECT_TRUE (manta.IsConnected());
    EXPECT_EQ (manta.GetSerialNumber(), 2);
    EXPECT_EQ (vm::openHandles (first), 0);
    EXPECT_EQ (vm::openHandles (second), 1);

    EXPECT_EQ (manta.ConnectPath (vm::pathOf (first)), MantaUSB::PathOpened::opened) << "already connected";
    EXPECT_EQ (vm::openHandles (first), 0);
    EXPECT_EQ (manta.GetSerialNumber(), 2);
}

// A locked device, an unplugged one and an unknown path all return cannotOpen, where Connect would
// throw for a device it cannot find. The failure leaves nothing behind: the same object opens the
// device once that becomes possible.
TEST_F (MantaUSBTest, ConnectPathFailsForADeviceThatCannotBeOpened)
{
    const int locked = vm::plugUnopenable (L"5");
    const int gone = vm::plug (L"6");
    vm::unplug (gone);
    RecordingManta manta;
    for (const auto& path : { vm::pathOf (locked), vm::pathOf (gone), std::string ("no-such-path") })
    {
        EXPECT_EQ (manta.ConnectPath (path), MantaUSB::PathOpened::cannotOpen) << path;
        EXPECT_FALSE (manta.IsConnected()) << path;
    }
    EXPECT_EQ (vm::openHandles (locked), 0);

    vm::setOpenable (locked, true); // the udev rule is in place now
    EXPECT_EQ (manta.ConnectPath (vm::pathOf (locked)), MantaUSB::PathOpened::opened);
    EXPECT_EQ (manta.GetSerialNumber(), 5);
}
