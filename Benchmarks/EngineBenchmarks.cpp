// One full poll of the engine: the virtual Manta hands over a report,
// HandleEvents decodes it, the handlers run and the MIDI they build reaches
// an observer. Queuing the report on the virtual device is part of each
// iteration; a real device costs one hidraw read instead.

#include "EngineProbe.h"
#include "MyManta.h"
#include "VirtualManta.h"

#include <benchmark/benchmark.h>

namespace
{
class CountingObserver final : public MidiIO::Observer
{
public:
    void midiSent (MidiIO::Port, const juce::MidiMessage&, bool) override { ++count; }
    long count = 0;
};

struct Engine
{
    // The virtual device must be plugged in before Connect (0) can find it. The observer is added
    // before connecting, so anything sent while connecting is counted too.
    Engine()
    {
        virtualmanta::reset();
        device = virtualmanta::plug (L"1");
        manta = std::make_unique<MyManta>();
        manta->midiOutput().addObserver (&observer);
        EngineProbe::device (*manta).Connect (0);
    }

    // The MyManta goes before the virtual device is reset. Left to member destruction, it would
    // outlive that reset, because members are destroyed after this body.
    ~Engine()
    {
        manta->midiOutput().removeObserver (&observer);
        manta.reset();
        virtualmanta::reset();
    }

    // Queues first, then handles on the same thread, so the report is already waiting when
    // HandleEvents looks for it.
    void poll (const virtualmanta::Report& report)
    {
        virtualmanta::queueReport (device, report);
        MantaUSB::HandleEvents();
    }

    int device = 0;
    CountingObserver observer;
    std::unique_ptr<MyManta> manta;
};

void BM_PollIdle (benchmark::State& state)
{
    Engine engine;
    const auto idle = virtualmanta::buildReport ({});
    engine.poll (idle);
    for (auto _ : state)
        engine.poll (idle);
    // A plain total, unlike the per-iteration averages below; it includes whatever was sent during
    // setup and the first poll.
    state.counters["midi"] = static_cast<double> (engine.observer.count);
}
BENCHMARK (BM_PollIdle);

void BM_PollSinglePadTouch (benchmark::State& state)
{
    Engine engine;
    virtualmanta::DeviceState touched;
    touched.pads[20] = 140;
    const auto press = virtualmanta::buildReport (touched);
    const auto release = virtualmanta::buildReport ({});
    bool down = false;
    // No pad is held at the start, so the first iteration presses, the second releases, and no
    // report repeats the one before it.
    for (auto _ : state)
    {
        engine.poll (down ? release : press);
        down = ! down;
    }
    state.counters["midi"] = benchmark::Counter (static_cast<double> (engine.observer.count), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_PollSinglePadTouch);

void BM_PollAllPadsPressure (benchmark::State& state)
{
    Engine engine;
    // Both settings are stored before the first poll, so even the untimed low report is handled
    // under them.
    engine.manta->model().thin.store (0.0f);
    engine.manta->model().expressionMode.store (ExpressionMode::polyAftertouch);
    virtualmanta::DeviceState low, high;
    low.pads.fill (80);
    high.pads.fill (160);
    const auto lowReport = virtualmanta::buildReport (low);
    const auto highReport = virtualmanta::buildReport (high);
    // Leaves every pad at 80, so the first timed report, at 160, already changes all of them.
    engine.poll (lowReport);
    bool toggle = false;
    for (auto _ : state)
    {
        engine.poll (toggle ? lowReport : highReport);
        toggle = ! toggle;
    }
    state.counters["midi"] = benchmark::Counter (static_cast<double> (engine.observer.count), benchmark::Counter::kAvgIterations);
}
BENCHMARK (BM_PollAllPadsPressure);
} // namespace
