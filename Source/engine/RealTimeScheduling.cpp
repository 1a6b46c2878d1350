/*
 * Asks for SCHED_FIFO on the calling thread and reports how that went. useRealTimeIfAllowed() runs
 * the steps in order: requestRealTime() reads the limit, picks a priority and tries it, then
 * describe() words the outcome for the log. A refusal is returned as a value, not thrown, so the
 * thread carries on under its old scheduling.
 */
#include "RealTimeScheduling.h"

#include "OutputLog.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

namespace
{
class PosixScheduling final : public SchedulingSystem
{
public:
    int realTimePriorityLimit() const override
    {
        rlimit limit {};
        // A limit that can't be read counts as 0, and requestRealTime() then still asks for the
        // full priority.
        if (getrlimit (RLIMIT_RTPRIO, &limit) != 0)
            return 0;
        return limit.rlim_cur == RLIM_INFINITY ? INT_MAX : static_cast<int> (std::min<rlim_t> (limit.rlim_cur, INT_MAX));
    }

    int useFifo (int priority) override
    {
        sched_param parameters {};
        parameters.sched_priority = priority;
        // The pthread call returns its error number directly and does not set errno.
        return pthread_setschedparam (pthread_self(), SCHED_FIFO, &parameters);
    }
};
} // namespace

SchedulingSystem& posixScheduling()
{
    static PosixScheduling system;
    return system;
}

RealTimeOutcome requestRealTime (SchedulingSystem& system, int wanted)
{
    RealTimeOutcome outcome;
    outcome.limit = system.realTimePriorityLimit();
    // Wanting 10 under a limit of 5 asks for 5; under a limit of 0 it asks for 10.
    outcome.priority = outcome.limit > 0 ? std::min (wanted, outcome.limit) : wanted;
    outcome.error = system.useFifo (outcome.priority);
    outcome.on = outcome.error == 0;
    return outcome;
}

int describe (const RealTimeOutcome& outcome, char* line, int size)
{
    int length = 0;
    if (outcome.on)
        length = std::snprintf (line, static_cast<size_t> (size), "Real-time scheduling: on (priority %d)\n", outcome.priority);
    else if (outcome.error == EPERM)
        length = std::snprintf (line, static_cast<size_t> (size), "Real-time scheduling: off: not allowed (RLIMIT_RTPRIO %d)\n",
                                outcome.limit);
    else
        length = std::snprintf (line, static_cast<size_t> (size), "Real-time scheduling: off: %s (priority %d)\n",
                                std::strerror (outcome.error), outcome.priority);
    // snprintf gives the length the full text would have had: 60 characters into a size of 40
    // count as 39, the part really written. The size must be at least 1.
    return std::clamp (length, 0, size - 1);
}

RealTimeOutcome useRealTimeIfAllowed (SchedulingSystem& system)
{
    const auto outcome = requestRealTime (system);
    char line[OutputLog::longestLine];
    const int length = describe (outcome, line, static_cast<int> (sizeof (line)));
    OutputLog::current().post (std::string_view (line, static_cast<size_t> (length)));
    return outcome;
}
