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
// Plugs in a device that hid_enumerate lists but hid_open and hid_open_path
// refuse, as hidraw does when its node belongs to another user.
int plugUnopenable (const std::wstring& serial);
// Plugs in a device that hid_enumerate lists, and hid_open_path opens, under
// `path` instead of a made-up one: a real file there stands in for its device
// node wherever the program looks at the node itself.
int plugAt (const std::wstring& serial, const std::string& path);
// Gives the device the permissions it lacked (or takes them away again).
void setOpenable (int device, bool openable);
// The device disappears: open handles fail every read and write from now on,
// a read waiting for a report fails at once, and it is no longer listed.
void unplug (int device);
// The path hid_enumerate lists for a device.
std::string pathOf (int device);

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

// A temporary file that stands in for a device node (see plugAt), removed
// with this; its path is empty when none could be made.
class NodeFile final
{
public:
    NodeFile();
    ~NodeFile();
    NodeFile (const NodeFile&) = delete;
    NodeFile& operator= (const NodeFile&) = delete;

    std::string path;
};

// Another program's hold on a device node: an open of its own, locked as a
// program playing the Manta locks it. Holds nothing when the node cannot be
// opened or another holds it already.
class OtherProgramsHold final
{
public:
    explicit OtherProgramsHold (const std::string& path);
    ~OtherProgramsHold();
    OtherProgramsHold (const OtherProgramsHold&) = delete;
    OtherProgramsHold& operator= (const OtherProgramsHold&) = delete;

    bool holds() const { return descriptor >= 0; }
    // As when the program quits or dies: the kernel closes its files.
    void letGo();

private:
    int descriptor = -1;
};

// Whether another program could take the node now.
bool nodeIsFree (const std::string& path);

// How the device answers output reports. A device that refuses one is still
// there (hidraw's write fails with EPIPE, as for a stalled endpoint); one that
// is gone fails it with ENODEV.
enum class WriteFailure
{
    none,
    refused,
    gone
};
// Only the next write fails, in the given way.
void failNextWrite (int device, WriteFailure how = WriteFailure::refused);
// Every write from now on fails in the given way (none: they succeed again).
void failWrites (int device, WriteFailure how);
// Every write from now on blocks for `milliseconds` before it is taken, as a
// device that stops accepting reports blocks hidraw's write(2); 0 ends the
// hang for writes to come. Unplugging the device ends a hanging write at
// once with ENODEV, as does reset().
void hangWrites (int device, int milliseconds);
// Threads inside hid_write for this device now.
int writersInside (int device);

std::vector<OutputReport> writtenReports (int device);
std::vector<WrittenReport> allWrittenReports();
void clearWrittenReports();

int readCalls (int device);
// Reads made in blocking mode through hid_read (hid_read_timeout is counted
// by the two functions below instead).
int blockingReads (int device);
// hid_read_timeout calls with a timeout other than 0.
int waitingReads (int device);
// Threads waiting inside hid_read_timeout for a report of this device now.
int readersWaiting (int device);
int openHandles (int device);
int hidExitCalls();
int enumerateCalls();
int openAttempts();
} // namespace virtualmanta
