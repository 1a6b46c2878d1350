#pragma once

#include "Manta.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Formats printf-style arguments, as DebugPrint receives them.
std::string formatMessage (const char* format, va_list args);

// A client that writes every event it receives as one readable line.
class EventLog : public MantaClient
{
public:
    void PadEvent (int row, int column, int id, int value) override;
    void SliderEvent (int id, int value) override;
    void ButtonEvent (int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void ButtonVelocityEvent (int id, int velocity) override;
    void FrameEvent (unsigned char* frame) override;

    std::vector<std::string> events;
    int frames = 0;
};

// A Manta that records its own events and the link's diagnostic messages.
class RecordingManta : public Manta
{
public:
    void PadEvent (int row, int column, int id, int value) override { log.PadEvent (row, column, id, value); }
    void SliderEvent (int id, int value) override { log.SliderEvent (id, value); }
    void ButtonEvent (int id, int value) override { log.ButtonEvent (id, value); }
    void PadVelocityEvent (int row, int column, int id, int velocity) override { log.PadVelocityEvent (row, column, id, velocity); }
    void ButtonVelocityEvent (int id, int velocity) override { log.ButtonVelocityEvent (id, velocity); }
    void FrameEvent (unsigned char* frame) override { log.FrameEvent (frame); }
    void DebugPrint (const char* format, ...) override;

    bool printed (const std::string& fragment) const;

    EventLog log;
    std::vector<std::string> messages;
};

// Every test that touches the device link starts from an empty virtual bus.
class VirtualMantaTest : public ::testing::Test
{
protected:
    void SetUp() override { virtualmanta::reset(); }
    void TearDown() override { virtualmanta::reset(); }
};

// A report with every sensor at 0 and both sliders untouched.
virtualmanta::Report idleReport();

// Runs one report through the decoder as the poll would.
void feed (Manta& manta, virtualmanta::Report report);

// The 16 LED-frame bytes of an output report.
std::vector<unsigned char> frameOf (const virtualmanta::OutputReport& report);
