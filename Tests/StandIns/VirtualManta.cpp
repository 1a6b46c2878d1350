#include "VirtualManta.h"

#include "Manta.h"

#include <hidapi/hidapi.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <string>

struct hid_device_
{
    int device;
    bool nonBlocking;
    int readersInside = 0; // threads waiting in hid_read_timeout on this handle
    int writersInside = 0; // threads inside hid_write on this handle
};

namespace
{
struct Device
{
    std::wstring serial;
    std::string path; // empty: the made-up path pathFor gives
    bool serialReadable = true;
    bool openable = true;
    bool plugged = true;
    std::deque<std::vector<unsigned char>> input;
    std::vector<virtualmanta::OutputReport> output;
    bool failRead = false;
    virtualmanta::WriteFailure nextWriteFailure = virtualmanta::WriteFailure::none;
    virtualmanta::WriteFailure writeFailure = virtualmanta::WriteFailure::none;
    int writeHangMs = 0;
    int reads = 0;
    int blockingReads = 0;
    int waitingReads = 0;
};

struct World
{
    std::mutex mutex;
    // Woken whenever a read waiting for a report may have something to return.
    std::condition_variable inputChanged;
    std::map<int, Device> devices; // ordered by plug order, which is the enumeration order
    std::set<hid_device*> handles;
    // Handles that reset() let go of while a write hung in them: the write
    // fails and hid_close frees the handle, whatever device has its id by then.
    std::set<hid_device*> orphans;
    std::vector<virtualmanta::WrittenReport> writes;
    // Readers inside hid_read_timeout, by device id. Ids are never reused,
    // so a reader still waiting across reset() cannot count for a new device.
    std::map<int, int> readersWaiting;
    int nextId = 1;
    int exitCalls = 0;
    int enumerateCalls = 0;
    int openAttempts = 0;
};

World& world()
{
    // Never destroyed: a thread the program under test left behind in a
    // hanging write may still come back to it while the process exits.
    static World& instance = *new World();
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

// Closing a handle that another thread is reading through is a use after
// free with the real library; here it stops the test where it happens.
void abortIfBeingRead (hid_device* handle, const char* what)
{
    if (handle->readersInside > 0)
    {
        std::fprintf (stderr, "virtual Manta: %s while a read waits on the handle\n", what);
        std::abort();
    }
}

int plugDevice (const std::wstring& serial, bool readable, bool openable, const std::string& path = {})
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    const int id = w.nextId++;
    Device d;
    d.serial = serial;
    d.serialReadable = readable;
    d.openable = openable;
    d.path = path;
    w.devices.emplace (id, std::move (d));
    return id;
}

std::string pathFor (int id, const Device& device)
{
    return device.path.empty() ? "virtual-manta/" + std::to_string (id) : device.path;
}

// Opens a device for hid_open and hid_open_path, which fail alike for an
// unplugged device and one the user may not open.
hid_device* openDevice (World& w, int id, Device& device)
{
    if (! device.plugged || ! device.openable)
        return nullptr;
    auto* handle = new hid_device { id, false, 0, 0 };
    w.handles.insert (handle);
    return handle;
}
} // namespace

namespace virtualmanta
{
void reset()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    for (auto* h : w.handles)
        abortIfBeingRead (h, "reset()");
    for (auto* h : w.handles)
    {
        // A write still hanging returns (and fails) now; its thread closes
        // the handle afterwards.
        if (h->writersInside > 0)
        {
            w.orphans.insert (h);
        }
        else
        {
            delete h;
        }
    }
    w.handles.clear();
    w.devices.clear();
    w.writes.clear();
    w.exitCalls = 0;
    w.enumerateCalls = 0;
    w.openAttempts = 0;
    w.inputChanged.notify_all();
}

int plug (const std::wstring& serial) { return plugDevice (serial, true, true); }
int plugWithUnreadableSerial() { return plugDevice (L"", false, true); }
int plugUnopenable (const std::wstring& serial) { return plugDevice (serial, true, false); }
int plugAt (const std::wstring& serial, const std::string& path) { return plugDevice (serial, true, true, path); }

void setOpenable (int device, bool openable)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).openable = openable;
}

NodeFile::NodeFile()
{
    char name[] = "/tmp/padweave-node-XXXXXX";
    const int made = ::mkstemp (name);
    if (made >= 0)
    {
        ::close (made);
        path = name;
    }
}

NodeFile::~NodeFile()
{
    if (! path.empty())
        ::unlink (path.c_str());
}

OtherProgramsHold::OtherProgramsHold (const std::string& path)
{
    const int opened = ::open (path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0)
        return;
    if (::flock (opened, LOCK_EX | LOCK_NB) == 0)
        descriptor = opened;
    else
        ::close (opened);
}

OtherProgramsHold::~OtherProgramsHold()
{
    letGo();
}

void OtherProgramsHold::letGo()
{
    if (descriptor >= 0)
        ::close (descriptor);
    descriptor = -1;
}

bool nodeIsFree (const std::string& path)
{
    return OtherProgramsHold (path).holds();
}

void unplug (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).plugged = false;
    w.inputChanged.notify_all();
}

std::string pathOf (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return pathFor (device, deviceOrThrow (w, device));
}

// The reader is woken after the lock is let go, as a device's interrupt
// wakes a reader of hidraw once: woken under the lock, it would wake, find
// the lock taken and sleep again, and a benchmark would count that too.
void queueReport (int device, const Report& report)
{
    auto& w = world();
    {
        std::lock_guard<std::mutex> lock (w.mutex);
        deviceOrThrow (w, device).input.emplace_back (report.begin(), report.end());
    }
    w.inputChanged.notify_all();
}

void queueShortReport (int device, const std::vector<unsigned char>& bytes)
{
    auto& w = world();
    {
        std::lock_guard<std::mutex> lock (w.mutex);
        deviceOrThrow (w, device).input.push_back (bytes);
    }
    w.inputChanged.notify_all();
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
    w.inputChanged.notify_all();
}

void failNextWrite (int device, WriteFailure how)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).nextWriteFailure = how;
}

void failWrites (int device, WriteFailure how)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).writeFailure = how;
}

void hangWrites (int device, int milliseconds)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device).writeHangMs = std::max (0, milliseconds);
    w.inputChanged.notify_all();
}

int writersInside (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device);
    int count = 0;
    for (auto* h : w.handles)
        if (h->device == device)
            count += h->writersInside;
    return count;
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

int waitingReads (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return deviceOrThrow (w, device).waitingReads;
}

int readersWaiting (int device)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    deviceOrThrow (w, device);
    const auto found = w.readersWaiting.find (device);
    return found == w.readersWaiting.end() ? 0 : found->second;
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

int enumerateCalls()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return w.enumerateCalls;
}

int openAttempts()
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    return w.openAttempts;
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

// One report from the device's queue into `data`: its length, 0 when none
// is waiting, -1 when the device is gone or the read was told to fail.
int takeReport (Device& device, unsigned char* data, size_t length)
{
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

wchar_t* copyOf (const std::wstring& text)
{
    auto* copy = new wchar_t[text.size() + 1];
    std::wcscpy (copy, text.c_str());
    return copy;
}

bool matches (unsigned short wanted, unsigned short id)
{
    return wanted == 0 || wanted == id; // hidapi: 0 matches any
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
    ++w.openAttempts;
    // As hidapi does: the first listed device that matches is opened, or
    // nothing is, even if a later one could be.
    for (auto& [id, device] : w.devices)
    {
        if (! device.plugged)
            continue;
        if (serial_number != nullptr && (! device.serialReadable || device.serial != serial_number))
            continue;
        return openDevice (w, id, device);
    }
    return nullptr;
}

hid_device* hid_open_path (const char* path)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    ++w.openAttempts;
    for (auto& [id, device] : w.devices)
        if (path != nullptr && pathFor (id, device) == path)
            return openDevice (w, id, device);
    return nullptr;
}

struct hid_device_info* hid_enumerate (unsigned short vendor_id, unsigned short product_id)
{
    auto& w = world();
    std::lock_guard<std::mutex> lock (w.mutex);
    ++w.enumerateCalls;
    if (! matches (vendor_id, 0x2424) || ! matches (product_id, 0x2424))
        return nullptr;

    hid_device_info* first = nullptr;
    hid_device_info** link = &first;
    for (auto& [id, device] : w.devices)
    {
        if (! device.plugged)
            continue;
        auto* info = new hid_device_info {};
        const auto path = pathFor (id, device);
        info->path = new char[path.size() + 1];
        std::strcpy (info->path, path.c_str());
        info->vendor_id = 0x2424;
        info->product_id = 0x2424;
        info->serial_number = device.serialReadable ? copyOf (device.serial) : nullptr;
        info->manufacturer_string = copyOf (L"Snyderphonics");
        info->product_string = copyOf (L"Manta");
        info->interface_number = 0;
        info->bus_type = HID_API_BUS_USB;
        *link = info;
        link = &info->next;
    }
    return first;
}

void hid_free_enumeration (struct hid_device_info* devs)
{
    while (devs != nullptr)
    {
        auto* next = devs->next;
        delete[] devs->path;
        delete[] devs->serial_number;
        delete[] devs->manufacturer_string;
        delete[] devs->product_string;
        delete devs;
        devs = next;
    }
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
    return takeReport (device, data, length);
}

int hid_read_timeout (hid_device* dev, unsigned char* data, size_t length, int milliseconds)
{
    auto& w = world();
    std::unique_lock<std::mutex> lock (w.mutex);
    auto& device = deviceForHandle (w, dev);
    ++device.reads;
    if (milliseconds == 0)
        return takeReport (device, data, length);

    // Blocks as hidraw's poll() does: until a report comes, the device goes,
    // or the time is up. The device is looked up again after every wake-up:
    // the map may have changed meanwhile (the handle cannot, see hid_close).
    ++device.waitingReads;
    const int id = dev->device;
    auto canReturn = [&] {
        const auto found = w.devices.find (id);
        if (found == w.devices.end())
            return true;
        const auto& d = found->second;
        return ! d.plugged || d.failRead || ! d.input.empty();
    };

    ++w.readersWaiting[id];
    ++dev->readersInside;
    if (milliseconds < 0)
        w.inputChanged.wait (lock, canReturn);
    else
        w.inputChanged.wait_for (lock, std::chrono::milliseconds (milliseconds), canReturn);
    --dev->readersInside;
    --w.readersWaiting[id];

    const auto found = w.devices.find (id);
    if (found == w.devices.end())
        return -1;
    return takeReport (found->second, data, length);
}

int hid_write (hid_device* dev, const unsigned char* data, size_t length)
{
    auto& w = world();
    std::unique_lock<std::mutex> lock (w.mutex);
    const int id = dev->device;
    const int hangMs = deviceForHandle (w, dev).writeHangMs;
    auto gone = [&] {
        auto* d = findDevice (w, id);
        return w.orphans.count (dev) != 0 || d == nullptr || ! d->plugged;
    };

    // Blocks as write(2) on hidraw does for a device that takes no report:
    // until the time is up or the device goes.
    if (hangMs > 0)
    {
        ++dev->writersInside;
        w.inputChanged.wait_for (lock, std::chrono::milliseconds (hangMs), gone);
        --dev->writersInside;
    }

    if (gone())
    {
        errno = ENODEV;
        return -1;
    }

    auto& device = deviceOrThrow (w, id);
    auto failure = device.writeFailure;
    if (device.nextWriteFailure != virtualmanta::WriteFailure::none)
    {
        failure = device.nextWriteFailure;
        device.nextWriteFailure = virtualmanta::WriteFailure::none;
    }
    if (failure != virtualmanta::WriteFailure::none)
    {
        errno = failure == virtualmanta::WriteFailure::gone ? ENODEV : EPIPE;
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
    if (w.orphans.erase (dev) != 0)
    {
        delete dev;
        return;
    }
    deviceForHandle (w, dev);
    abortIfBeingRead (dev, "hid_close");
    if (dev->writersInside > 0)
    {
        std::fprintf (stderr, "virtual Manta: hid_close while a write is in the handle\n");
        std::abort();
    }
    w.handles.erase (dev);
    delete dev;
}

} // extern "C"
