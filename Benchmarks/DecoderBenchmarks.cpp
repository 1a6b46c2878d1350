/*
 * Times Manta::FrameReceived by calling it directly on prebuilt reports. The subclass adds the
 * callback values to a sum, which DoNotOptimize keeps the compiler from dropping. Each benchmark
 * decodes one report before its timed loop, so the loop never includes the first frame.
 */
#include "Manta.h"
#include "VirtualManta.h"

#include <benchmark/benchmark.h>

namespace
{
class SilentManta : public Manta
{
public:
    void PadEvent (int, int, int, int value) override { sink += value; }
    void PadVelocityEvent (int, int, int, int velocity) override { sink += velocity; }
    int sink = 0;
};

// The report is taken by value because FrameReceived wants a mutable buffer, so each timed
// iteration includes this copy.
void decode (Manta& manta, virtualmanta::Report report)
{
    manta.FrameReceived (reinterpret_cast<signed char*> (report.data()));
}

void BM_FrameReceivedNoChange (benchmark::State& state)
{
    SilentManta manta;
    const auto idle = virtualmanta::buildReport ({});
    decode (manta, idle);
    for (auto _ : state)
        decode (manta, idle);
    benchmark::DoNotOptimize (manta.sink);
}
BENCHMARK (BM_FrameReceivedNoChange);

void BM_FrameReceivedAllPadsChange (benchmark::State& state)
{
    SilentManta manta;
    virtualmanta::DeviceState low, high;
    low.pads.fill (60);
    high.pads.fill (140);
    const auto lowReport = virtualmanta::buildReport (low);
    const auto highReport = virtualmanta::buildReport (high);
    decode (manta, lowReport);
    bool toggle = false;
    for (auto _ : state)
    {
        decode (manta, toggle ? lowReport : highReport);
        toggle = ! toggle;
    }
    benchmark::DoNotOptimize (manta.sink);
}
BENCHMARK (BM_FrameReceivedAllPadsChange);
} // namespace
