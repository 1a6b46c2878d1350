/*
 * Checks how one MantaMulti hands each decoded event to a list of clients it does not own. Reports
 * enter through feed or a poll, are decoded once, and each event is passed along the client list
 * in the order of attachment. The tests cover null and repeated clients, attaching late, detaching
 * from inside an event handler, and a client that throws.
 */
#include "MantaMulti.h"
#include "TestHelpers.h"

#include <algorithm>

namespace vm = virtualmanta;

using MantaMultiTest = VirtualMantaTest;

// Both ways in must ignore null, because each entry of the list is called through when an event
// arrives.
TEST_F (MantaMultiTest, NullClientIsNotAttached)
{
    MantaMulti multi (nullptr);
    EXPECT_EQ (multi.GetReferenceCount(), 0);
    multi.AttachClient (nullptr);
    EXPECT_EQ (multi.GetReferenceCount(), 0);
}

// The second, idle report releases the pad and the button, so the compared logs hold touches as
// well as releases. Frame events are counted apart from the log.
TEST_F (MantaMultiTest, EveryEventReachesEveryClientInOrder)
{
    EventLog first, second;
    MantaMulti multi (&first);
    multi.AttachClient (&second);

    virtualmanta::DeviceState state;
    state.pads[33] = 70;
    state.buttons[2] = 150;
    state.sliders = { 300, 65535 };
    feed (multi, vm::buildReport (state));
    feed (multi, idleReport());

    EXPECT_FALSE (first.events.empty());
    EXPECT_EQ (first.events, second.events);
    EXPECT_EQ (first.frames, 2);
    EXPECT_EQ (second.frames, 2);
    EXPECT_EQ (first.events.front(), "pad 4,1 #33 = 70");
    EXPECT_NE (std::find (first.events.begin(), first.events.end(), "slider 0 = 300"), first.events.end());
    EXPECT_NE (std::find (first.events.begin(), first.events.end(), "button 2 velocity 0"), first.events.end());
}

// The list goes from client, other, client to other, client after one detach: the earliest match
// goes and the later one stays. Detaching a client that is not in the list changes nothing.
TEST_F (MantaMultiTest, DuplicateAttachDeliversTwiceAndDetachRemovesTheFirstEntry)
{
    EventLog client, other;
    MantaMulti multi (&client);
    multi.AttachClient (&other);
    multi.AttachClient (&client);
    EXPECT_EQ (multi.GetReferenceCount(), 3);

    multi.SliderEvent (1, 5);
    EXPECT_EQ (client.events.size(), 2u);

    multi.DetachClient (&client);
    EXPECT_EQ (multi.GetReferenceCount(), 2);
    EXPECT_EQ (multi.clients, (std::list<MantaClient*> { &other, &client }));

    EventLog stranger;
    multi.DetachClient (&stranger);
    EXPECT_EQ (multi.GetReferenceCount(), 2);
}

// The late client misses the touch itself. It may hear a velocity from the second report, so only
// entries with "#12 = " are counted, and the release is the single one.
TEST_F (MantaMultiTest, NoClientsStillDecodesTheReport)
{
    // With nobody listening the report is still decoded, so a client that
    // attaches later sees changes against the device's real state.
    MantaMulti multi;
    virtualmanta::DeviceState state;
    state.pads[12] = 80;
    feed (multi, vm::buildReport (state));
    EXPECT_EQ (multi.GetReferenceCount(), 0);
    EXPECT_GT (multi.previousValues[13], 0) << "pad 12 is sensor 13";

    EventLog late;
    multi.AttachClient (&late);
    feed (multi, vm::buildReport (state));
    state.pads[12] = 0;
    feed (multi, vm::buildReport (state));
    const auto& events = late.events;
    EXPECT_EQ (std::count_if (events.begin(), events.end(), [] (const std::string& e) { return e.find ("#12 = ") != std::string::npos; }), 1)
        << "an unchanged pad is no event, only its release is";
    EXPECT_EQ (events.back(), "pad 1,4 #12 = 0");
}

// The list starts as first, leaver, other, last. In the first round leaver removes itself and
// other removes last before its turn, which leaves first and other.
TEST_F (MantaMultiTest, AClientMayDetachItselfOrAnotherDuringAnEvent)
{
    // A client that leaves from inside its own event handler; the list
    // must not be walked through the node it freed.
    struct Leaver : EventLog
    {
        MantaMulti* multi = nullptr;
        MantaClient* toDetach = nullptr;
        void SliderEvent (int id, int value) override
        {
            // Logged before detaching, so the event count still includes the call in which the
            // client leaves.
            EventLog::SliderEvent (id, value);
            multi->DetachClient (toDetach);
        }
    };
    EventLog first, last;
    Leaver leaver, other;
    MantaMulti multi (&first);
    multi.AttachClient (&leaver);
    multi.AttachClient (&other);
    multi.AttachClient (&last);
    leaver.multi = &multi;
    leaver.toDetach = &leaver;
    other.multi = &multi;
    other.toDetach = &last;

    multi.SliderEvent (0, 100);
    EXPECT_EQ (first.events.size(), 1u);
    EXPECT_EQ (leaver.events.size(), 1u);
    EXPECT_EQ (other.events.size(), 1u);
    EXPECT_TRUE (last.events.empty()) << "a client detached before its turn hears nothing more";
    EXPECT_EQ (multi.clients, (std::list<MantaClient*> { &first, &other }));

    // Later calls pass null to DetachClient, which must leave the list as it is.
    other.toDetach = nullptr;
    multi.SliderEvent (0, 200);
    EXPECT_EQ (leaver.events.size(), 1u) << "a detached client hears no more";
    EXPECT_TRUE (last.events.empty());
    EXPECT_EQ (first.events.size(), 2u);
    EXPECT_EQ (other.events.size(), 2u);
}

// Pads 33 and 40 both change, yet only the client ahead of the thrower hears about pad 33, and pad
// 40 is not reached. The exception leaves HandleEvents, so the code that polls has to catch it.
TEST_F (MantaMultiTest, ThrowingClientStopsDeliveryAndLeavesThePoll)
{
    struct Thrower : MantaClient
    {
        void PadEvent (int, int, int, int) override { throw std::runtime_error ("client failed"); }
    } thrower;
    EventLog before, after;
    MantaMulti multi (&before);
    multi.AttachClient (&thrower);
    multi.AttachClient (&after);

    const int device = vm::plug (L"6");
    multi.Connect (0);
    virtualmanta::DeviceState state;
    state.pads[33] = 90;
    state.pads[40] = 90;
    vm::queueReport (device, vm::buildReport (state));

    EXPECT_THROW (MantaUSB::HandleEvents(), std::runtime_error);
    EXPECT_EQ (before.events, (std::vector<std::string> { "pad 4,1 #33 = 90" }));
    EXPECT_TRUE (after.events.empty());
    // Entry 34 is pad 33 itself: its new value has not been stored when the client throws.
    EXPECT_EQ (multi.previousValues[34], 0) << "the rest of the report is not decoded";
}
