/*
 * Turns what a Manta link reports into text and counts that tests compare literally. A
 * RecordingManta passes its events to its EventLog, which adds a line in order of arrival or
 * counts a frame, and keeps diagnostics apart for printed() to search. The free functions supply
 * reports to the decoder and cut output reports down to their frame.
 */
#include "TestHelpers.h"

#include <cstdarg>
#include <cstdio>

#if defined(__GNUC__)
 #pragma GCC diagnostic push
 #pragma GCC diagnostic ignored "-Wformat-nonliteral"
#endif
std::string formatMessage (const char* format, va_list args)
{
    // The format comes from the device link's own DebugPrint calls.
    char buffer[512];
    // Text beyond 511 characters is cut off, and the result is still terminated.
    std::vsnprintf (buffer, sizeof (buffer), format, args);
    return buffer;
}
#if defined(__GNUC__)
 #pragma GCC diagnostic pop
#endif

void EventLog::PadEvent (int row, int column, int id, int value)
{
    events.push_back ("pad " + std::to_string (row) + "," + std::to_string (column) + " #" + std::to_string (id) + " = " + std::to_string (value));
}

void EventLog::SliderEvent (int id, int value)
{
    events.push_back ("slider " + std::to_string (id) + " = " + std::to_string (value));
}

void EventLog::ButtonEvent (int id, int value)
{
    events.push_back ("button " + std::to_string (id) + " = " + std::to_string (value));
}

void EventLog::PadVelocityEvent (int row, int column, int id, int velocity)
{
    events.push_back ("pad " + std::to_string (row) + "," + std::to_string (column) + " #" + std::to_string (id) + " velocity " + std::to_string (velocity));
}

void EventLog::ButtonVelocityEvent (int id, int velocity)
{
    events.push_back ("button " + std::to_string (id) + " velocity " + std::to_string (velocity));
}

void EventLog::FrameEvent (unsigned char*)
{
    ++frames;
}

void RecordingManta::DebugPrint (const char* format, ...)
{
    va_list args;
    va_start (args, format);
    // formatMessage uses up args, so the list cannot be read again before va_end.
    messages.push_back (formatMessage (format, args));
    va_end (args);
}

bool RecordingManta::printed (const std::string& fragment) const
{
    for (const auto& message : messages)
        if (message.find (fragment) != std::string::npos)
            return true;
    return false;
}

virtualmanta::Report idleReport()
{
    return virtualmanta::buildReport (virtualmanta::DeviceState {});
}

void feed (Manta& manta, virtualmanta::Report report)
{
    // The report was taken by value, so the decoder gets a writable pointer without touching the
    // caller's report.
    manta.FrameReceived (reinterpret_cast<signed char*> (report.data()));
}

std::vector<unsigned char> frameOf (const virtualmanta::OutputReport& report)
{
    // The leading byte is not part of the frame.
    return std::vector<unsigned char> (report.begin() + 1, report.end());
}
