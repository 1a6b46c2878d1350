/*
 * Plays pad, velocity and button events straight into the device object of an engine that has no
 * thread running, and hands back the MIDI it sent as text lines. SetUp and TearDown give each test
 * its own engine and recorder. CapturedLines sends the program's printed output through a pipe,
 * which text() reads back up to a marker line it posts itself.
 */
#include "EngineProbe.h"
#include "EngineTestHelpers.h"

#include <chrono>
#include <map>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

void EngineTest::SetUp()
{
    virtualmanta::reset();
    manta = std::make_unique<MyManta>();
    recorder = std::make_unique<MidiRecorder> (manta->midiOutput());
    useStraightCurve();
}

void EngineTest::TearDown()
{
    // The recorder was built on the engine's MIDI output, so it goes before the engine does.
    recorder.reset();
    manta.reset();
}

void EngineTest::useStraightCurve()
{
    for (int i = 0; i < LineGraphCurve::tableSize; ++i)
        data().lineGraphCurve.graphMap[i].store (static_cast<float> (i) / 210.0f);
    data().activateLineGraph();
}

// The test plays as the engine thread would, with no engine thread running:
// it takes its turn with commands that other threads (a receiver watch)
// run meanwhile, as the engine thread would take them between its passes.
void EngineTest::pad (int id, int value)
{
    EngineProbe::loop (*manta).commands().runWhileIdle ([&] { EngineProbe::device (*manta).PadEvent (id / 8, id % 8, id, value); });
}

void EngineTest::velocity (int id, int value)
{
    EngineProbe::loop (*manta).commands().runWhileIdle (
        [&] { EngineProbe::device (*manta).PadVelocityEvent (id / 8, id % 8, id, value); });
}

void EngineTest::button (int id, int velocity)
{
    EngineProbe::loop (*manta).commands().runWhileIdle ([&] { EngineProbe::device (*manta).ButtonVelocityEvent (id, velocity); });
    manta->carryOutPosts();
}

Lines EngineTest::takeMidi()
{
    auto lines = recorder->lines();
    recorder->clear();
    return lines;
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

CapturedLines::CapturedLines()
{
    int ends[2];
    if (pipe2 (ends, O_CLOEXEC) == 0)
    {
        readEnd = ends[0];
        writeEnd = ends[1];
        // With a non-blocking read end, text() can keep checking its deadline instead of hanging
        // on an empty pipe.
        fcntl (readEnd, F_SETFL, O_NONBLOCK);
    }
    log = std::make_unique<OutputLog> (writeEnd);
    redirect = std::make_unique<OutputLog::Redirect> (*log);
}

CapturedLines::~CapturedLines()
{
    // The redirect refers to the log, and the log writes to writeEnd, so they are taken down in
    // that order before the descriptors close.
    redirect.reset();
    log.reset();
    close (readEnd);
    close (writeEnd);
}

std::string CapturedLines::text()
{
    // The log writes in order: once this line is out, so is everything before it.
    const std::string end = "(end of the captured lines)\n";
    log->post (end);
    std::string read;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (testtime::limitMs (3000));
    // Searches all the text gathered so far, since one read may end in the middle of the marker.
    while (read.find (end) == std::string::npos && std::chrono::steady_clock::now() < deadline)
    {
        char buffer[4096];
        const auto n = ::read (readEnd, buffer, sizeof (buffer));
        if (n > 0)
            read.append (buffer, static_cast<size_t> (n));
        else
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    const auto at = read.find (end);
    return at == std::string::npos ? read : read.substr (0, at);
}
