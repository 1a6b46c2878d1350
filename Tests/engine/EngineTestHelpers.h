#pragma once

#include "EngineProbe.h"
#include "MessageLoopWait.h"
#include "MidiRecorder.h"
#include "ModePrinting.h"
#include "TestTime.h"
#include "MyManta.h"
#include "OutputLog.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <memory>
#include <mutex>

using Lines = std::vector<std::string>;

// An engine with a MIDI recorder, a fresh virtual bus, and a curve whose
// entry i is exactly i / 210, so that pad value 105 means 0.5: velocity 64,
// expression 63.5.
class EngineTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    void useStraightCurve();

    // The pad's event as the decoder delivers it: a value, or 0 for release.
    void pad (int id, int value);
    void velocity (int id, int value);
    // A button's event as the decoder delivers it, and what it posted to
    // the message thread carried out, as the program's message loop would.
    void button (int id, int velocity);

    // Lines recorded since the last call, then forgets them.
    Lines takeMidi();

    MantaData& data() { return manta->model(); }
    NoteAllocator& notes() { return EngineProbe::player (*manta).noteAllocator(); }
    std::array<int, PadPlayer::numPads>& lastSent() { return EngineProbe::player (*manta).expressionSender().lastSent; }

    std::unique_ptr<MyManta> manta;
    std::unique_ptr<MidiRecorder> recorder;
};

inline void PrintTo (DeviceState state, std::ostream* os)
{
    static const char* const names[] = { "connected", "waiting", "foundButNotOpenable", "inUseElsewhere", "disconnectedByUser" };
    const auto n = static_cast<size_t> (state);
    *os << (n < std::size (names) ? names[n] : "invalid");
}

// Outlives the engine, unlike a recorder, which detaches itself when destroyed.
struct LastingLog final : MidiIO::Observer
{
    void midiSent (MidiIO::Port, const juce::MidiMessage& m, bool) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        sent.push_back ({ MidiIO::Port::main, m, false });
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return sent.size();
    }
    std::vector<MidiRecorder::Sent> messages()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return sent;
    }
    std::mutex mutex;
    std::vector<MidiRecorder::Sent> sent;
};


// Counts note-ons that no note-off with the same note and channel has ended.
int unmatchedNotes (const std::vector<MidiRecorder::Sent>& sent);

// The program's output lines (OutputLog), caught while it exists instead of
// going to standard output.
class CapturedLines final
{
public:
    CapturedLines();
    ~CapturedLines();

    // Every line posted since, once the log has written it.
    std::string text();

private:
    int readEnd = -1;
    int writeEnd = -1;
    std::unique_ptr<OutputLog> log;
    std::unique_ptr<OutputLog::Redirect> redirect;
};
