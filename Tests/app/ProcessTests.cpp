#include "MessageLoopWait.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"
#include "TuningArguments.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <functional>

#include <unistd.h>

namespace
{
sighandler_t currentHandler (int signal)
{
    struct sigaction action {};
    sigaction (signal, nullptr, &action);
    return action.sa_handler;
}
} // namespace

// Each signal that asks the program to end reaches the message thread as a
// call, instead of killing the process; afterwards the signal's handler is
// what it was before.
class TerminationSignalTest : public ::testing::TestWithParam<int>
{
};

TEST_P (TerminationSignalTest, ReachesTheMessageThreadAndIsGivenBack)
{
    const int signal = GetParam();
    const auto before = currentHandler (signal);
    {
        std::vector<int> received;
        const auto messageThread = std::this_thread::get_id();
        bool onMessageThread = false;
        TerminationSignals signals ([&] (int s) {
            received.push_back (s);
            onMessageThread = std::this_thread::get_id() == messageThread;
        });
        ASSERT_EQ (raise (signal), 0);
        ASSERT_TRUE (waitUntil ([&] { return ! received.empty(); })) << "signal " << signal << " never arrived";
        EXPECT_EQ (received, std::vector<int> { signal });
        EXPECT_TRUE (onMessageThread);
    }
    EXPECT_EQ (currentHandler (signal), before);
}

INSTANTIATE_TEST_SUITE_P (EndingSignals, TerminationSignalTest, ::testing::Values (SIGTERM, SIGHUP, SIGINT));

class SingleInstanceTest : public ::testing::Test
{
protected:
    juce::TemporaryFile folderName;
    juce::File folder = folderName.getFile();

    void TearDown() override { folder.deleteRecursively(); }
};

// A second copy finds the first, and its settings file reaches the first.
TEST_F (SingleInstanceTest, ASecondCopyHandsItsFileToTheFirst)
{
    SingleInstance first (folder);
    ASSERT_TRUE (first.isFirst());
    juce::StringArray messages;
    first.onMessage = [&] (const juce::String& message) { messages.add (message); };

    for (const juce::String file : { "/home/player/concert.manta", "", "/tmp/ünïcode set.manta" })
    {
        SingleInstance second (folder);
        EXPECT_FALSE (second.isFirst());
        EXPECT_TRUE (second.handOver (file));
    }
    ASSERT_TRUE (waitUntil ([&] { return messages.size() == 3; })) << messages.joinIntoString ("|");
    EXPECT_EQ (messages, juce::StringArray ({ "/home/player/concert.manta", "", "/tmp/ünïcode set.manta" }));
}

// A copy that ended, in order or not, leaves the place to the next one; a
// socket left over by a copy that was killed does not stand in its way.
TEST_F (SingleInstanceTest, TheNextCopyIsFirstOnceTheFirstHasEnded)
{
    {
        SingleInstance first (folder);
        ASSERT_TRUE (first.isFirst());
    }
    EXPECT_FALSE (folder.getChildFile ("instance.socket").exists()) << "an instance that ended in order removes its socket";
    folder.getChildFile ("instance.socket").create();
    SingleInstance next (folder);
    EXPECT_TRUE (next.isFirst());
    juce::String received = "nothing";
    next.onMessage = [&] (const juce::String& message) { received = message; };
    SingleInstance later (folder);
    EXPECT_FALSE (later.isFirst());
    EXPECT_TRUE (later.handOver ("/a.manta"));
    EXPECT_TRUE (waitUntil ([&] { return received == "/a.manta"; })) << received;
}

// A first copy that does not listen (stopped, or starting still) leaves the
// second with a clear "no", in about a second.
TEST_F (SingleInstanceTest, HandingOverToACopyThatDoesNotListenFails)
{
    SingleInstance first (folder);
    unlink (folder.getChildFile ("instance.socket").getFullPathName().toRawUTF8());
    SingleInstance second (folder);
    EXPECT_FALSE (second.isFirst());
    const auto start = juce::Time::getMillisecondCounter();
    EXPECT_FALSE (second.handOver ("/a.manta"));
    EXPECT_LT (juce::Time::getMillisecondCounter() - start, static_cast<juce::uint32> (testtime::limitMs (3000)));
}

TEST (TuningArguments, TheTuningIsTakenOutAndTheRestReadAsBefore)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    struct Case
    {
        juce::StringArray arguments;
        const char* scale;
        const char* keymap;
        juce::StringArray rest;
        const char* problem;
    };
    const Case cases[] {
        { { "live.manta" }, "", "", { "live.manta" }, "" },
        { { "--tuning", "31.scl" }, "31.scl", "", {}, "" },
        { { "--tuning", "19.scl", "live.manta", "--keymap", "a.kbm" }, "19.scl", "a.kbm", { "live.manta" }, "" },
        { { "live.manta", "--tuning" }, "", "", { "live.manta" }, "--tuning needs a file name after it" },
        { { "--keymap", "a.kbm" }, "", "a.kbm", {}, "--keymap needs --tuning with it" },
    };
    for (const auto& c : cases)
    {
        auto arguments = c.arguments;
        const auto taken = TuningArguments::takeFrom (arguments);
        const auto fileOf = [&here] (const char* name) { return juce::String (name).isEmpty() ? juce::File() : here.getChildFile (name); };
        EXPECT_EQ (taken.scale, fileOf (c.scale)) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (taken.keymap, fileOf (c.keymap)) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (arguments, c.rest) << c.arguments.joinIntoString (" ");
        EXPECT_EQ (taken.problem, c.problem) << c.arguments.joinIntoString (" ");
    }
}
