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
// BM_ConnectedIdleCpu/<poll interval ms>/<streaming>: the engine thread's
// processor time while nobody plays, with the device streaming untouched
// reports (1) or silent (0).

#include "MyManta.h"
#include "VirtualManta.h"

#include <benchmark/benchmark.h>

#include <pthread.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace
{
using Clock = std::chrono::steady_clock;

constexpr int streamedPad = 20;
constexpr auto reportPeriod = std::chrono::milliseconds (1);
constexpr int warmUpReports = 300;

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

struct RunningEngine
{
    RunningEngine (int pollInterval, ArrivalLog& observer)
    {
        virtualmanta::reset();
        device = virtualmanta::plug (L"1");
        manta = std::make_unique<MyManta>();
        manta->data.pollInterval.store (pollInterval);
        manta->data.fastVel.store (true);
        manta->midi.addObserver (&observer);
        watched = &observer;

        // Started the way a connection starts; the first report of a
        // connection only tells which pads are already held. The engine waits
        // the poll interval only once it has seen an event, so one touch
        // comes first, as it would from a player.
        manta->Connect (0);
        manta->prepareForNewConnection();
        manta->startThread();
        virtualmanta::queueReport (device, virtualmanta::buildReport ({}));
        queueToggle (0);
        queueToggle (1);
        while (observer.received() < 2)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        observer.restart();
    }

    ~RunningEngine()
    {
        manta->signalThreadShouldExit();
        manta->notify();
        manta->stopThread (2000);
        manta->midi.removeObserver (watched);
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

void BM_ReportToMidiLatency (benchmark::State& state)
{
    const auto measured = static_cast<size_t> (state.max_iterations);
    ArrivalLog log (warmUpReports + measured);
    RunningEngine engine (static_cast<int> (state.range (0)), log);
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

    const double cpuBefore = threadCpuSeconds (*engine.manta);
    const auto wallBefore = Clock::now();
    for (auto _ : state)
        stream();
    const double cpuSpent = threadCpuSeconds (*engine.manta) - cpuBefore;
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
BENCHMARK (BM_ReportToMidiLatency)->DenseRange (1, 6)->Iterations (3000)->Unit (benchmark::kMillisecond)->UseRealTime();

void BM_ConnectedIdleCpu (benchmark::State& state)
{
    ArrivalLog log (2);
    RunningEngine engine (static_cast<int> (state.range (0)), log);
    const bool streaming = state.range (1) != 0;
    const auto untouched = virtualmanta::buildReport ({});

    const double cpuBefore = threadCpuSeconds (*engine.manta);
    const auto wallBefore = Clock::now();
    auto next = wallBefore;
    for (auto _ : state)
    {
        next += reportPeriod;
        std::this_thread::sleep_until (next);
        if (streaming)
            virtualmanta::queueReport (engine.device, untouched);
    }
    const double cpuSpent = threadCpuSeconds (*engine.manta) - cpuBefore;
    const double wallSpent = std::chrono::duration<double> (Clock::now() - wallBefore).count();

    state.counters["engine_cpu_pct"] = 100.0 * cpuSpent / wallSpent;
    state.counters["midi"] = static_cast<double> (log.received());
}
BENCHMARK (BM_ConnectedIdleCpu)->ArgsProduct ({ { 1, 2, 3, 4, 5, 6 }, { 0, 1 } })->Iterations (2000)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace
