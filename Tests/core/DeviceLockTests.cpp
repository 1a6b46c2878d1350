// Two programs never play one Manta: a link that opens a Manta by its path
// holds its device node locked until it closes it. A real temporary file
// stands in for the node, so the lock taken is the kernel's own.

#include "TestHelpers.h"

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace vm = virtualmanta;


class DeviceLockTest : public VirtualMantaTest
{
protected:
    void SetUp() override
    {
        VirtualMantaTest::SetUp();
        ASSERT_FALSE (node.path.empty()) << "no temporary file";
        device = vm::plugAt (L"77", node.path);
    }

    vm::NodeFile node;
    int device = 0;
};

// The ways a link lets go of the Manta it played.
struct LettingGo
{
    const char* name;
    std::function<void (std::unique_ptr<RecordingManta>&)> letGo;
};

void PrintTo (const LettingGo& way, std::ostream* out)
{
    *out << way.name;
}

class ASecondLinkIsRefusedUntilTheFirstLetsGo : public DeviceLockTest, public ::testing::WithParamInterface<LettingGo> {};

TEST_P (ASecondLinkIsRefusedUntilTheFirstLetsGo, AndThenItPlays)
{
    auto first = std::make_unique<RecordingManta>();
    ASSERT_EQ (first->ConnectPath (node.path), MantaUSB::PathOpened::opened);
    ASSERT_TRUE (first->IsConnected());
    EXPECT_FALSE (vm::nodeIsFree (node.path)) << "the playing link holds the node";

    RecordingManta second;
    EXPECT_EQ (second.ConnectPath (node.path), MantaUSB::PathOpened::inUseElsewhere);
    EXPECT_FALSE (second.IsConnected()) << "two links would both play the Manta";
    EXPECT_EQ (vm::openHandles (device), 1) << "the refused link closes what it opened";

    vm::queueReport (device, idleReport());
    MantaUSB::HandleEvents();
    EXPECT_EQ (first->log.frames, 1) << "the first link plays on";
    EXPECT_EQ (second.log.frames, 0);

    GetParam().letGo (first);
    EXPECT_TRUE (vm::nodeIsFree (node.path)) << "letting go of the Manta unlocks it";

    EXPECT_EQ (second.ConnectPath (node.path), MantaUSB::PathOpened::opened);
    EXPECT_TRUE (second.IsConnected());
    vm::queueReport (device, idleReport());
    MantaUSB::HandleEvents();
    EXPECT_EQ (second.log.frames, 1);
}

INSTANTIATE_TEST_SUITE_P (
    Each, ASecondLinkIsRefusedUntilTheFirstLetsGo,
    ::testing::Values (LettingGo { "Disconnect", [] (std::unique_ptr<RecordingManta>& link) { link->Disconnect(); } },
                       LettingGo { "Destroyed", [] (std::unique_ptr<RecordingManta>& link) { link.reset(); } }),
    [] (const ::testing::TestParamInfo<LettingGo>& way) { return std::string (way.param.name); });

TEST_F (DeviceLockTest, AMantaAnotherProgramHoldsIsRefusedAndTakenOnceItIsFree)
{
    vm::OtherProgramsHold other (node.path);
    ASSERT_TRUE (other.holds());

    RecordingManta link;
    EXPECT_EQ (link.ConnectPath (node.path), MantaUSB::PathOpened::inUseElsewhere);
    EXPECT_FALSE (link.IsConnected());
    EXPECT_TRUE (link.printed ("in use by another program"));
    EXPECT_EQ (vm::openHandles (device), 0);

    other.letGo(); // the other program quit or died: the kernel closes its files
    EXPECT_EQ (link.ConnectPath (node.path), MantaUSB::PathOpened::opened);
    EXPECT_TRUE (link.IsConnected());
    EXPECT_FALSE (vm::nodeIsFree (node.path));
}

TEST_F (DeviceLockTest, ALinkThatLostTheDeviceHoldsItUntilItDisconnects)
{
    RecordingManta link;
    ASSERT_EQ (link.ConnectPath (node.path), MantaUSB::PathOpened::opened);
    EXPECT_FALSE (vm::nodeIsFree (node.path));
    vm::failNextRead (device);
    EXPECT_THROW (MantaUSB::HandleEvents(), MantaCommunicationException);
    link.Disconnect();
    EXPECT_TRUE (vm::nodeIsFree (node.path));
}

// Several links are polled together; the reports of each are decoded with
// the list's lock let go, so that a handler (the player, MIDI) never holds up
// a thread that waits for it, such as the one writing LED frames.
class LockProbingManta final : public Manta
{
public:
    void FrameEvent (unsigned char*) override
    {
        ++frames;
        auto otherThreadGetsTheLock = std::async (std::launch::async, [] {
            std::unique_lock<std::recursive_mutex> lock (MantaUSB::listMutex, std::try_to_lock);
            return lock.owns_lock();
        });
        if (! otherThreadGetsTheLock.get())
            ++framesUnderTheLock;
    }

    int frames = 0;
    int framesUnderTheLock = 0;
};

TEST_F (VirtualMantaTest, SeveralLinksAreDecodedWithTheListUnlocked)
{
    const int first = vm::plug (L"1");
    const int second = vm::plug (L"2");
    LockProbingManta one, two;
    one.Connect (1);
    two.Connect (2);
    for (int i = 0; i < 3; ++i)
    {
        vm::queueReport (first, idleReport());
        vm::queueReport (second, idleReport());
    }
    MantaUSB::HandleEvents();
    EXPECT_EQ (one.frames, 3);
    EXPECT_EQ (two.frames, 3);
    EXPECT_EQ (one.framesUnderTheLock + two.framesUnderTheLock, 0);
}

TEST_F (DeviceLockTest, ANodeThatCannotBeLockedIsPlayedAsBefore)
{
    // The virtual Manta's own made-up paths name no file: the lock is a
    // guard where there is a node, not a new way to fail.
    const int unlockable = vm::plug (L"5");
    RecordingManta link;
    EXPECT_EQ (link.ConnectPath (vm::pathOf (unlockable)), MantaUSB::PathOpened::opened);
    EXPECT_TRUE (link.IsConnected());

    RecordingManta second;
    EXPECT_EQ (second.ConnectPath (vm::pathOf (unlockable)), MantaUSB::PathOpened::opened)
        << "nothing to lock, nothing to refuse";
}

TEST_F (DeviceLockTest, TheNodeIsFreeAsSoonAsTheLinkLetsGoEvenWhileAWriteHangs)
{
    // A write left hanging keeps the handle open until it returns; the
    // program reconnecting meanwhile must not find its Manta held by itself.
    for (const bool destroyed : { false, true })
    {
        auto link = std::make_unique<RecordingManta>();
        ASSERT_EQ (link->ConnectPath (node.path), MantaUSB::PathOpened::opened);
        link->WriteOnOwnThread();
        vm::hangWrites (device, 2000);
        unsigned char frame[MantaUSB::ledFrameSize] = { 0x05 };
        link->WriteFrame (frame, false);
        MantaUSB::HandleEvents();
        for (int i = 0; i < 200 && vm::writersInside (device) == 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        ASSERT_EQ (vm::writersInside (device), 1);

        if (destroyed)
            link.reset();
        else
            link->Disconnect();
        EXPECT_EQ (vm::openHandles (device), 1) << "the write still has the handle";
        EXPECT_TRUE (vm::nodeIsFree (node.path)) << (destroyed ? "destroyed" : "disconnected");

        RecordingManta again;
        EXPECT_EQ (again.ConnectPath (node.path), MantaUSB::PathOpened::opened);
        again.Disconnect();
        vm::hangWrites (device, 0);
        vm::unplug (device); // ends the hanging write
        for (int i = 0; i < 200 && vm::openHandles (device) > 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        link.reset();
        vm::reset();
        device = vm::plugAt (L"77", node.path);
    }
}
