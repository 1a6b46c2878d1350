#pragma once

#include <climits>

// Real-time scheduling for the engine thread, where the system allows it. A
// touch played late is worse than a busy board elsewhere: under load from
// other processes the engine thread, scheduled SCHED_FIFO, still runs the
// moment a report arrives. The system decides (RLIMIT_RTPRIO, or the
// privilege to ignore it); asking costs nothing when it says no.

// What the scheduling part of the system offers; tests stand in for it.
class SchedulingSystem
{
public:
    virtual ~SchedulingSystem() = default;
    // The soft RLIMIT_RTPRIO: the highest real-time priority an unprivileged
    // process may take (0: none); unlimited is INT_MAX.
    virtual int realTimePriorityLimit() const = 0;
    // Schedules the calling thread SCHED_FIFO at the priority: 0, or the errno.
    virtual int useFifo (int priority) = 0;
};

// The system's own, through POSIX.
SchedulingSystem& posixScheduling();

struct RealTimeOutcome
{
    bool on = false;
    // The priority taken, or that was asked for and refused.
    int priority = 0;
    int limit = 0;
    // Why it was refused: the errno, 0 when it is on.
    int error = 0;
};

// The engine thread's priority, set where the build sets the service's limit.
constexpr int enginePriority = PADWEAVE_ENGINE_PRIORITY;

// Asks for SCHED_FIFO at `wanted`, or at the limit when that is lower. With a
// limit of 0 it asks all the same: a privileged process may.
RealTimeOutcome requestRealTime (SchedulingSystem& system, int wanted = enginePriority);

// The outcome as the log says it, e.g. "Real-time scheduling: on (priority
// 10)" or "Real-time scheduling: off: not allowed (RLIMIT_RTPRIO 0)", into
// `line` (with its newline, cut to fit); gives the length.
int describe (const RealTimeOutcome& outcome, char* line, int size);

// For the start of the engine thread: asks, and says the outcome in the log.
RealTimeOutcome useRealTimeIfAllowed (SchedulingSystem& system);
