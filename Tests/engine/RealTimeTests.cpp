#include "EngineProbe.h"
#include "EngineTestHelpers.h"
#include "RealTimeScheduling.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <climits>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// The system as a test sets it: a limit, and whether SCHED_FIFO is granted.
class StandInScheduling final : public SchedulingSystem
{
public:
    StandInScheduling (int limitToGive, int answerToGive) : limit (limitToGive), answer (answerToGive) {}

    int realTimePriorityLimit() const override { return limit; }
    // In the last test this runs on the engine thread while the test thread polls threads(), so
    // both lists are filled under the lock. The answer is 0 for granted, otherwise an errno value.
    int useFifo (int priority) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        asked.push_back (priority);
        askingThreads.push_back (juce::Thread::getCurrentThreadId());
        return answer;
    }

    // Returns a copy, so the caller can go on reading it after the lock is gone, even if another
    // request comes in.
    std::vector<juce::Thread::ThreadID> threads()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return askingThreads;
    }

    int limit;
    int answer;
    std::vector<int> asked;

private:
    std::mutex mutex;
    std::vector<juce::Thread::ThreadID> askingThreads;
};

struct RealTimeCase
{
    const char* what;
    int limit;
    int answer;
    // The smaller of the limit and enginePriority, except that a limit of 0 still asks for
    // enginePriority: 95 gives 10, 4 gives 4, 0 gives 10.
    int askedPriority;
    const char* line;
};

const RealTimeCase cases[] = {
    { "unlimited", INT_MAX, 0, enginePriority, "Real-time scheduling: on (priority 10)\n" },
    { "a limit above the engine's", 95, 0, enginePriority, "Real-time scheduling: on (priority 10)\n" },
    { "a limit below the engine's", 4, 0, 4, "Real-time scheduling: on (priority 4)\n" },
    { "no limit set, not privileged", 0, EPERM, enginePriority, "Real-time scheduling: off: not allowed (RLIMIT_RTPRIO 0)\n" },
    // A privileged process (root, CAP_SYS_NICE) ignores the limit.
    { "no limit set, privileged", 0, 0, enginePriority, "Real-time scheduling: on (priority 10)\n" },
    { "refused for another reason", 10, EINVAL, enginePriority, "Real-time scheduling: off: Invalid argument (priority 10)\n" },
};

class RealTimeTest : public ::testing::TestWithParam<RealTimeCase>
{
};

std::string lineOf (const RealTimeOutcome& outcome)
{
    char line[OutputLog::longestLine];
    return std::string (line, static_cast<size_t> (describe (outcome, line, static_cast<int> (sizeof (line)))));
}
} // namespace

TEST_P (RealTimeTest, AsksOnceWithinTheLimitAndSaysWhatItGot)
{
    const auto& c = GetParam();
    StandInScheduling system (c.limit, c.answer);
    const auto outcome = requestRealTime (system);
    // Comparing the whole list also proves that a refusal is not followed by a second try at
    // another priority.
    EXPECT_EQ (system.asked, std::vector<int> { c.askedPriority }) << c.what;
    EXPECT_EQ (outcome.on, c.answer == 0) << c.what;
    EXPECT_EQ (lineOf (outcome), c.line) << c.what;
}

INSTANTIATE_TEST_SUITE_P (Limits, RealTimeTest, ::testing::ValuesIn (cases));

// A line never runs past the buffer it is given, and keeps its end.
TEST (RealTimeLine, IsCutToTheBuffer)
{
    char small[16];
    // The length returned is that of the cut text, 15 characters in 16 bytes, not what the whole
    // line would have needed as snprintf would report.
    const int length = describe ({ false, 10, 0, EPERM }, small, static_cast<int> (sizeof (small)));
    EXPECT_EQ (length, 15);
    EXPECT_EQ (std::string (small, static_cast<size_t> (length)), "Real-time sched");
}

// The engine thread asks once as it starts, for itself, and the log says
// what it got; the next connection asks again.
TEST_F (EngineTest, TheEngineThreadAsksAsItStartsAndTheLogSaysSo)
{
    CapturedLines lines;
    StandInScheduling system (0, EPERM);
    EngineProbe::loop (*manta).scheduling = &system;
    virtualmanta::plug (L"77");
    for (int connection = 1; connection <= 2; ++connection)
    {
        EngineProbe::device (*manta).Connect (0);
        EngineProbe::loop (*manta).startThread();
        // The count must reach the number of this connection, so the request left over from the
        // first pass cannot satisfy the second.
        ASSERT_TRUE (waitUntil ([&] { return system.threads().size() == static_cast<size_t> (connection); }));
        // Taken while the thread still runs, because JUCE clears the id once a thread has ended.
        const auto engineThread = EngineProbe::loop (*manta).getThreadId();
        EngineProbe::loop (*manta).signalThreadShouldExit();
        EngineProbe::loop (*manta).notify();
        ASSERT_TRUE (EngineProbe::loop (*manta).stopThread (testtime::limitMs (3000)));
        EXPECT_EQ (system.threads().back(), engineThread);
    }
    EXPECT_NE (system.threads().front(), juce::Thread::getCurrentThreadId());
    const std::string said = "Real-time scheduling: off: not allowed (RLIMIT_RTPRIO 0)\n";
    // The second search begins one character past the first find, so the line must be there twice,
    // once for each connection.
    ASSERT_TRUE (waitUntil ([&] {
        const auto text = lines.text();
        const auto first = text.find (said);
        return first != std::string::npos && text.find (said, first + 1) != std::string::npos;
    })) << lines.text();
}
