// The engine as it runs: its own thread, the virtual Manta streaming a report
// every millisecond as the real one does, and the time from a report reaching
// the device link until its MIDI message reaches an observer.
//
// Every streamed report presses or releases one pad, so each is answered by
// exactly one note-on or note-off and the n-th note message answers the n-th
// report; a report that is never answered counts as lost. Each benchmark
// iteration is one report, queued on a 1 ms grid.
//
// BM_ReportToMidiLatency/<poll interval ms>: p50_ms, p99_ms, max_ms, lost,
// and engine_cpu_pct, the engine thread's processor time over wall time.
// BM_ReportToMidiLatencyUnderLoad/<real-time>: the same at the default poll
// interval with every core kept busy by other processes (the benchmark starts
// one spinning child process per core), the engine thread asking for
// real-time scheduling (1) or refused it (0); rt_on says whether the system
// granted it, device_rt whether the thread standing in for the device ran
// above it.
// BM_ConnectedIdleCpu/<poll interval ms>/<streaming>: the engine thread's
// processor time while nobody plays, with the device streaming untouched
// reports (1) or silent (0).

#include "EngineProbe.h"
#include "MyManta.h"
#include "VirtualManta.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int streamedPad = 20;
constexpr auto reportPeriod = std::chrono::milliseconds (1);
constexpr int warmUpReports = 300;
// The poll interval as the settings have it by default.
constexpr int defaultPollInterval = 0;

// Arrival time of every note message, in order.
class ArrivalLog final : public MidiIO::Observer
{
public:
    explicit ArrivalLog (size_t capacity) : arrivals (capacity) {}

    void midiSent (MidiIO::Port, const juce::MidiMessage& message, bool) override
    {
        if (! message.isNoteOnOrOff())
            return;
        const auto now = Clock::now();
        const size_t index = count.load (std::memory_order_relaxed);
        if (index < arrivals.size())
            arrivals[index] = now;
        count.store (index + 1, std::memory_order_release);
    }

    size_t received() const { return count.load (std::memory_order_acquire); }
    void restart() { count.store (0, std::memory_order_release); }

    std::vector<Clock::time_point> arrivals;

private:
    std::atomic<size_t> count { 0 };
};

// Processor time the engine thread has used so far.
double threadCpuSeconds (juce::Thread& thread)
{
    clockid_t clock {};
    if (pthread_getcpuclockid (reinterpret_cast<pthread_t> (thread.getThreadId()), &clock) != 0)
        return 0.0;
    timespec spent {};
    clock_gettime (clock, &spent);
    return static_cast<double> (spent.tv_sec) + static_cast<double> (spent.tv_nsec) * 1e-9;
}

// How often a thread of this process, found by its name, has gone to sleep
// waiting (and so been woken again) so far; -1 if none has the name. Being
// taken off the processor by another busy process does not count.
long threadSwitches (const std::string& name)
{
    const auto tasks = juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false);
    for (const auto& task : tasks)
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != juce::String (name))
            continue;
        long switches = 0;
        juce::StringArray lines;
        lines.addLines (task.getChildFile ("status").loadFileAsString());
        for (const auto& line : lines)
            if (line.startsWith ("voluntary_ctxt_switches:"))
                switches += line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
        return switches;
    }
    return -1;
}

// The system's scheduling, or none at all, and whether it was granted.
class ObservedScheduling final : public SchedulingSystem
{
public:
    explicit ObservedScheduling (bool allowedToAsk) : allowed (allowedToAsk) {}

    int realTimePriorityLimit() const override { return posixScheduling().realTimePriorityLimit(); }
    int useFifo (int priority) override
    {
        const int error = allowed ? posixScheduling().useFifo (priority) : EPERM;
        granted.store (error == 0);
        return error;
    }

    const bool allowed;
    std::atomic<bool> granted { false };
};

// Keeps every core busy with spinning child processes while it exists.
class BusyProcesses final
{
public:
    explicit BusyProcesses (unsigned count)
    {
        for (unsigned i = 0; i < count; ++i)
        {
            const pid_t child = fork();
            if (child == 0)
            {
                // Only what is safe after fork in a threaded process: system
                // calls and a loop. An ordinary process, ended with the
                // benchmark whatever happens to it.
                sched_param normal {};
                sched_setscheduler (0, SCHED_OTHER, &normal);
                prctl (PR_SET_PDEATHSIG, SIGKILL);
                volatile unsigned long spins = 0;
                for (;;)
                    spins = spins + 1;
            }
            if (child > 0)
                children.push_back (child);
        }
    }

    ~BusyProcesses()
    {
        for (const pid_t child : children)
        {
            kill (child, SIGKILL);
            waitpid (child, nullptr, 0);
        }
    }

    BusyProcesses (const BusyProcesses&) = delete;
    BusyProcesses& operator= (const BusyProcesses&) = delete;

private:
    std::vector<pid_t> children;
};

struct RunningEngine
{
    RunningEngine (int pollInterval, ArrivalLog& observer, SchedulingSystem* scheduling = nullptr)
    {
        virtualmanta::reset();
        device = virtualmanta::plug (L"1");
        manta = std::make_unique<MyManta>();
        if (scheduling != nullptr)
            EngineProbe::loop (*manta).scheduling = scheduling;
        if (pollInterval != defaultPollInterval)
            manta->model().pollInterval.store (pollInterval);
        manta->model().fastVel.store (true);
        manta->midiOutput().addObserver (&observer);
        watched = &observer;

        // Started the way a connection starts; the first report of a
        // connection only tells which pads are already held. The engine waits
        // the poll interval only once it has seen an event, so one touch
        // comes first, as it would from a player.
        EngineProbe::device (*manta).Connect (0);
        EngineProbe::loop (*manta).prepareForNewConnection();
        EngineProbe::loop (*manta).startThread();
        virtualmanta::queueReport (device, virtualmanta::buildReport ({}));
        queueToggle (0);
        queueToggle (1);
        while (observer.received() < 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        observer.restart();
    }

    ~RunningEngine()
    {
        EngineProbe::loop (*manta).signalThreadShouldExit();
        EngineProbe::loop (*manta).notify();
        EngineProbe::loop (*manta).stopThread (2000);
        manta->midiOutput().removeObserver (watched);
        manta.reset();
        virtualmanta::reset();
    }

    void queueToggle (size_t index)
    {
        virtualmanta::DeviceState state;
        state.pads[streamedPad] = index % 2 == 0 ? 140 : 0;
        virtualmanta::queueReport (device, virtualmanta::buildReport (state));
    }

    int device = 0;
    std::unique_ptr<MyManta> manta;
    MidiIO::Observer* watched = nullptr;
};

double percentileMs (std::vector<double> values, double fraction)
{
    if (values.empty())
        return 0.0;
    const auto rank = static_cast<size_t> (fraction * static_cast<double> (values.size() - 1) + 0.5);
    std::nth_element (values.begin(), values.begin() + static_cast<long> (rank), values.end());
    return values[rank];
}

// The thread that streams the reports stands in for the USB device and the
// kernel, which other processes do not delay: with `streamAboveEngine` it
// runs above the engine where the system allows it (device_rt), so that
// only the engine's delay is measured. Raised only once the engine thread
// has started, which would otherwise inherit it.
void measureReportToMidiLatency (benchmark::State& state, int pollInterval, SchedulingSystem* scheduling = nullptr,
                                 bool streamAboveEngine = false)
{
    const auto measured = static_cast<size_t> (state.max_iterations);
    ArrivalLog log (warmUpReports + measured);
    RunningEngine engine (pollInterval, log, scheduling);
    struct StreamPriority
    {
        explicit StreamPriority (bool raise) : raised (raise && posixScheduling().useFifo (enginePriority + 10) == 0) {}
        ~StreamPriority()
        {
            sched_param normal {};
            if (raised)
                pthread_setschedparam (pthread_self(), SCHED_OTHER, &normal);
        }
        const bool raised;
    } streamPriority (streamAboveEngine);
    if (streamAboveEngine)
        state.counters["device_rt"] = streamPriority.raised ? 1.0 : 0.0;
    std::vector<Clock::time_point> queued (warmUpReports + measured);

    auto next = Clock::now();
    size_t index = 0;
    auto stream = [&] {
        next += reportPeriod;
        std::this_thread::sleep_until (next);
        queued[index] = Clock::now();
        engine.queueToggle (index);
        ++index;
    };

    while (index < warmUpReports)
        stream();

    const double cpuBefore = threadCpuSeconds (EngineProbe::loop (*engine.manta));
    const auto wallBefore = Clock::now();
    for (auto _ : state)
        stream();
    const double cpuSpent = threadCpuSeconds (EngineProbe::loop (*engine.manta)) - cpuBefore;
    const double wallSpent = std::chrono::duration<double> (Clock::now() - wallBefore).count();

    // The last reports may still be on their way.
    const auto deadline = Clock::now() + std::chrono::milliseconds (200);
    while (log.received() < index && Clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));

    const size_t answered = std::min (log.received(), index);
    std::vector<double> latencies;
    for (size_t i = warmUpReports; i < answered; ++i)
        latencies.push_back (std::chrono::duration<double, std::milli> (log.arrivals[i] - queued[i]).count());

    state.counters["p50_ms"] = percentileMs (latencies, 0.50);
    state.counters["p99_ms"] = percentileMs (latencies, 0.99);
    state.counters["max_ms"] = latencies.empty() ? 0.0 : *std::max_element (latencies.begin(), latencies.end());
    state.counters["lost"] = static_cast<double> (index - answered);
    state.counters["engine_cpu_pct"] = 100.0 * cpuSpent / wallSpent;
}

void BM_ReportToMidiLatency (benchmark::State& state)
{
    measureReportToMidiLatency (state, static_cast<int> (state.range (0)));
}
BENCHMARK (BM_ReportToMidiLatency)->DenseRange (1, 6)->Iterations (3000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ReportToMidiLatencyUnderLoad (benchmark::State& state)
{
    ObservedScheduling scheduling (state.range (0) != 0);
    const BusyProcesses load (std::max (1u, std::thread::hardware_concurrency()));
    measureReportToMidiLatency (state, defaultPollInterval, &scheduling, true);
    state.counters["rt_on"] = scheduling.granted.load() ? 1.0 : 0.0;
}
BENCHMARK (BM_ReportToMidiLatencyUnderLoad)->Arg (0)->Arg (1)->Iterations (3000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ConnectedIdleCpu (benchmark::State& state)
{
    ArrivalLog log (2);
    RunningEngine engine (static_cast<int> (state.range (0)), log);
    const bool streaming = state.range (1) != 0;
    const auto untouched = virtualmanta::buildReport ({});

    const double cpuBefore = threadCpuSeconds (EngineProbe::loop (*engine.manta));
    const long switchesBefore = threadSwitches (EngineLoop::threadName);
    const auto wallBefore = Clock::now();
    auto next = wallBefore;
    long reports = 0;
    for (auto _ : state)
    {
        next += reportPeriod;
        std::this_thread::sleep_until (next);
        if (streaming)
        {
            virtualmanta::queueReport (engine.device, untouched);
            ++reports;
        }
    }
    const double cpuSpent = threadCpuSeconds (EngineProbe::loop (*engine.manta)) - cpuBefore;
    const double wallSpent = std::chrono::duration<double> (Clock::now() - wallBefore).count();
    const long switches = threadSwitches (EngineLoop::threadName) - switchesBefore;

    state.counters["engine_cpu_pct"] = 100.0 * cpuSpent / wallSpent;
    // Per report while streaming, per millisecond while silent.
    state.counters["wakeups_per_report"] = static_cast<double> (switches) / static_cast<double> (streaming ? reports : state.iterations());
    state.counters["midi"] = static_cast<double> (log.received());
}
BENCHMARK (BM_ConnectedIdleCpu)->ArgsProduct ({ { 1, 2, 3, 4, 5, 6 }, { 0, 1 } })->Iterations (2000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
