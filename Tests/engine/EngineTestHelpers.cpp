#include "EngineTestHelpers.h"

#include <map>

void EngineTest::SetUp()
{
    virtualmanta::reset();
    manta = std::make_unique<MyManta>();
    recorder = std::make_unique<MidiRecorder> (manta->midi);
    useStraightCurve();
}

void EngineTest::TearDown()
{
    recorder.reset();
    manta.reset();
}

void EngineTest::useStraightCurve()
{
    for (int i = 0; i < LineGraphCurve::tableSize; ++i)
        data().lineGraphCurve.graphMap[i].store (static_cast<float> (i) / 210.0f);
    data().activateLineGraph();
}

void EngineTest::pad (int id, int value)
{
    manta->PadEvent (id / 8, id % 8, id, value);
}

void EngineTest::velocity (int id, int value)
{
    manta->PadVelocityEvent (id / 8, id % 8, id, value);
}

Lines EngineTest::takeMidi()
{
    auto lines = recorder->lines();
    recorder->clear();
    return lines;
}

bool waitUntil (const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounter() + static_cast<juce::uint32> (testtime::limitMs (timeoutMs));
    while (! condition())
    {
        if (juce::Time::getMillisecondCounter() > deadline)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }
    return true;
}

int unmatchedNotes (const std::vector<MidiRecorder::Sent>& sent)
{
    std::map<std::pair<int, int>, int> sounding;
    for (const auto& s : sent)
    {
        const auto key = std::make_pair (s.message.getChannel(), s.message.getNoteNumber());
        if (s.message.isNoteOn())
            ++sounding[key];
        else if (s.message.isNoteOff() && sounding[key] > 0)
            --sounding[key];
    }
    int total = 0;
    for (const auto& entry : sounding)
        total += entry.second;
    return total;
}
