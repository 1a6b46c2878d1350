#include "VirtualManta.h"

#include "Manta.h"

#include <hidapi/hidapi.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <set>

struct hid_device_
{
    int device;
    bool nonBlocking;
};

namespace
{
struct Device
{
    std::wstring serial;
    bool serialReadable = true;
    bool plugged = true;
    std::deque<std::vector<unsigned char>> input;
    std::vector<virtualmanta::OutputReport> output;
    bool failRead = false;
    bool failWrite = false;
    int reads = 0;
    int blockingReads = 0;
};

struct World
{
    std::mutex mutex;
    std::map<int, Device> devices; // ordered by plug order, which is the enumeration order
    std::set<hid_device*> handles;
    std::vector<virtualmanta::WrittenReport> writes;
    int nextId = 1;
    int exitCalls = 0;
};

World& world()
{
    static World instance;
    return instance;
}

Device* findDevice (World& w, int id)
{
    auto found = w.devices.find (id);
    return found == w.devices.end() ? nullptr : &found->second;
}

Device& deviceOrThrow (World& w, int id)
{
    if (auto* d = findDevice (w, id))
        return *d;
    throw std::invalid_argument ("virtual Manta: no such device");
}

int plugDevice (const std::wstring& serial, bool readable)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    const int id = w.nextId++;
    Device d;
    d.serial = serial;
    d.serialReadable = readable;
    w.devices.emplace (id, std::move (d));
    return id;
}
} // namespace

namespace virtualmanta
{
void reset()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    for (auto* h : w.handles)
        delete h;
    w.handles.clear();
    w.devices.clear();
    w.writes.clear();
    w.exitCalls = 0;
}

int plug (const std::wstring& serial) { return plugDevice (serial, true); }
int plugWithUnreadableSerial() { return plugDevice (L"", false); }

void unplug (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).plugged = false;
}

void queueReport (int device, const Report& report)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).input.emplace_back (report.begin(), report.end());
}

void queueShortReport (int device, const std::vector<unsigned char>& bytes)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).input.push_back (bytes);
}

size_t pendingReports (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return deviceOrThrow (w, device).input.size();
}

namespace
{
// What a sensor's raw reading means, worked out here from the device's own
// description (raw 0..255 spans 0..210 of a sensor's calibrated maximum,
// rounded to the nearest step) rather than with the decoder under test, so a
// scaling fault in the decoder cannot hide behind the reports built here.
int valueOfRaw (int sensor, int raw)
{
    const double maximum = Manta::AverageMaxSensorValues[sensor];
    return std::min (210, static_cast<int> (std::floor (raw * 210.0 / maximum + 0.5)));
}
} // namespace

signed char rawForValue (int sensor, int value)
{
    int bestRaw = 0;
    int bestDistance = 1 << 30;
    for (int raw = 0; raw < 256; ++raw)
    {
        const int distance = std::abs (valueOfRaw (sensor, raw) - value);
        if (distance < bestDistance)
        {
            bestDistance = distance;
            bestRaw = raw;
        }
    }
    return static_cast<signed char> (bestRaw - 128);
}

int reachableValue (int sensor, int value)
{
    return valueOfRaw (sensor, rawForValue (sensor, value) + 128);
}

Report buildReport (const DeviceState& state)
{
    Report report {};
    for (int pad = 0; pad < 48; ++pad)
        report[static_cast<size_t> (1 + pad)] = static_cast<unsigned char> (rawForValue (1 + pad, state.pads[static_cast<size_t> (pad)]));
    for (int button = 0; button < 4; ++button)
        report[static_cast<size_t> (49 + button)] = static_cast<unsigned char> (rawForValue (49 + button, state.buttons[static_cast<size_t> (button)]));
    for (int slider = 0; slider < 2; ++slider)
    {
        const int position = state.sliders[static_cast<size_t> (slider)];
        report[static_cast<size_t> (53 + 2 * slider)] = static_cast<unsigned char> ((position & 0xFF) ^ 0x80);
        report[static_cast<size_t> (54 + 2 * slider)] = static_cast<unsigned char> (((position >> 8) & 0xFF) ^ 0x80);
    }
    return report;
}

void failNextRead (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).failRead = true;
}

void failNextWrite (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).failWrite = true;
}

std::vector<OutputReport> writtenReports (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return deviceOrThrow (w, device).output;
}

std::vector<WrittenReport> allWrittenReports()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return w.writes;
}

void clearWrittenReports()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    w.writes.clear();
    for (auto& entry : w.devices)
        entry.second.output.clear();
}

int readCalls (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return deviceOrThrow (w, device).reads;
}

int blockingReads (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return deviceOrThrow (w, device).blockingReads;
}

int openHandles (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return static_cast<int> (std::count_if (w.handles.begin(), w.handles.end(),
                                            [device] (hid_device* h) { return h->device == device; }));
}

int hidExitCalls()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return w.exitCalls;
}
} // namespace virtualmanta

// ---- the hidapi C functions the program calls ----

namespace
{
// A call through a handle that was closed or never opened is a fault in the
// program under test; make it fail loudly rather than look like a device error.
Device& deviceForHandle (World& w, hid_device* handle)
{
    if (handle == nullptr || w.handles.count (handle) == 0)
    {
        std::fprintf (stderr, "virtual Manta: call through an invalid hid_device handle\n");
        std::abort();
    }
    return deviceOrThrow (w, handle->device);
}
} // namespace

extern "C" {

int hid_init (void)
{
    return 0;
}

int hid_exit (void)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    ++w.exitCalls;
    return 0;
}

hid_device* hid_open (unsigned short vendor_id, unsigned short product_id, const wchar_t* serial_number)
{
    if (vendor_id != 0x2424 || product_id != 0x2424)
        return nullptr;

    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    for (auto& [id, device] : w.devices)
    {
        if (! device.plugged)
            continue;
        if (serial_number != nullptr && (! device.serialReadable || device.serial != serial_number))
            continue;
        auto* handle = new hid_device { id, false };
        w.handles.insert (handle);
        return handle;
    }
    return nullptr;
}

int hid_get_serial_number_string (hid_device* dev, wchar_t* string, size_t maxlen)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    auto& device = deviceForHandle (w, dev);
    if (! device.serialReadable || maxlen == 0)
        return -1;
    std::wcsncpy (string, device.serial.c_str(), maxlen);
    string[maxlen - 1] = L'\0';
    return 0;
}

int hid_set_nonblocking (hid_device* dev, int nonblock)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceForHandle (w, dev);
    dev->nonBlocking = nonblock != 0;
    return 0;
}

int hid_read (hid_device* dev, unsigned char* data, size_t length)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    auto& device = deviceForHandle (w, dev);
    ++device.reads;
    if (! dev->nonBlocking)
        ++device.blockingReads;

    if (! device.plugged || device.failRead)
    {
        device.failRead = false;
        return -1;
    }
    if (device.input.empty())
        return 0;

    const auto report = std::move (device.input.front());
    device.input.pop_front();
    const size_t count = std::min (length, report.size());
    std::memcpy (data, report.data(), count);
    return static_cast<int> (count);
}

int hid_write (hid_device* dev, const unsigned char* data, size_t length)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    auto& device = deviceForHandle (w, dev);
    if (! device.plugged || device.failWrite)
    {
        device.failWrite = false;
        return -1;
    }
    virtualmanta::OutputReport bytes (data, data + length);
    device.output.push_back (bytes);
    w.writes.push_back ({ dev->device, std::move (bytes) });
    return static_cast<int> (length);
}

void hid_close (hid_device* dev)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceForHandle (w, dev);
    w.handles.erase (dev);
    delete dev;
}

} // extern "C"
