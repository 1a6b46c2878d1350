#pragma once

// A simulated Manta behind the hidapi C functions, for tests only. Test
// executables link this in place of libhidapi; the control API below plugs and
// unplugs devices, scripts their input reports and records what is written.

#include <array>
#include <string>
#include <vector>

namespace virtualmanta
{
using Report = std::array<unsigned char, 64>;
using OutputReport = std::vector<unsigned char>;

// Decoded values a report should carry: pads and buttons 0..210 and the two
// 16-bit slider positions (0xFFFF means untouched).
struct DeviceState
{
    std::array<int, 48> pads {};
    std::array<int, 4> buttons {};
    std::array<int, 2> sliders { 0xFFFF, 0xFFFF };
};

struct WrittenReport
{
    int device;
    OutputReport bytes;
};

// Removes every device and handle and clears every counter.
void reset();

// Plugs in a device whose serial-number string is `serial`; returns its id.
int plug (const std::wstring& serial);
// Plugs in a device whose serial-number string cannot be read.
int plugWithUnreadableSerial();
// The device disappears: open handles fail every read and write from now on.
void unplug (int device);

void queueReport (int device, const Report& report);
// A read that returns fewer than 64 bytes.
void queueShortReport (int device, const std::vector<unsigned char>& bytes);
size_t pendingReports (int device);

// Raw report whose decoding gives `state`, as near as the sensor's resolution
// allows (see rawForValue).
Report buildReport (const DeviceState& state);
// Raw report byte for a sensor (1..52) that decodes to the reachable value
// nearest to `value`.
signed char rawForValue (int sensor, int value);
// What a correct decoder makes of `value` after the round trip.
int reachableValue (int sensor, int value);

void failNextRead (int device);
void failNextWrite (int device);

std::vector<OutputReport> writtenReports (int device);
std::vector<WrittenReport> allWrittenReports();
void clearWrittenReports();

int readCalls (int device);
int blockingReads (int device);
int openHandles (int device);
int hidExitCalls();
} // namespace virtualmanta
