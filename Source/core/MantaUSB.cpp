#include "MantaUSB.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

std::list<MantaUSB*> MantaUSB::mantaList;
std::list<std::unique_ptr<MantaUSB::MantaTxQueueEntry>> MantaUSB::txQueue;
std::recursive_mutex MantaUSB::listMutex;
std::condition_variable_any MantaUSB::readFinished;

namespace
{
constexpr const char* sourceName = "MantaUSB.cpp";

// Leading decimal digits of a serial-number string; 0 when there are none.
int parseSerialNumber (const wchar_t* text)
{
    long long value = 0;
    for (const wchar_t* c = text; *c >= L'0' && *c <= L'9'; ++c)
    {
        value = value * 10 + (*c - L'0');
        if (value > INT_MAX)
            return INT_MAX;
    }
    return static_cast<int> (value);
}
} // namespace

#define MANTA_WHERE sourceName, __LINE__

MantaUSB::MantaUSB()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);

    // hidapi initialises itself on first use, but not safely from two
    // threads at once; links may be opened and listed from different ones.
    if (mantaList.empty())
        hid_init();

    mantaList.push_back (this);
    instanceNumber = static_cast<int> (mantaList.size());
    DebugPrint ("%s-%d: Manta %d initialized", MANTA_WHERE, instanceNumber);
}

MantaUSB::~MantaUSB()
{
    std::unique_lock<std::recursive_mutex> lock (listMutex);

    // Queued frames of a destroyed link can never be written.
    txQueue.remove_if ([this] (const auto& entry) { return entry->owner == this; });
    mantaList.remove (this);

    if (auto* handle = deviceHandle.exchange (nullptr))
        closeHandle (handle);

    // A read waiting on another thread still uses this link; it sees that the
    // link is gone, closes the handle and lets go of it before this returns.
    readFinished.wait (lock, [this] { return handleBeingRead == nullptr; });

    if (mantaList.empty())
        hid_exit();
}

void MantaUSB::DebugPrint (const char*, ...) {}

void MantaUSB::Connect (int serial)
{
    if (IsConnected())
        return;

    DebugPrint ("%s-%d: Attempting to Connect to Manta %d...", MANTA_WHERE, serial);

    hid_device* handle = nullptr;
    if (serial != 0)
    {
        wchar_t serialString[serialStringLength] = {};
        std::swprintf (serialString, serialStringLength, L"%d", serial);
        handle = hid_open (vendorId, productId, serialString);
    }
    else
    {
        handle = hid_open (vendorId, productId, nullptr);
    }

    if (handle == nullptr)
        throw MantaNotFoundException();

    adoptHandle (handle);
}

bool MantaUSB::ConnectPath (const std::string& path)
{
    if (IsConnected())
        return true;

    DebugPrint ("%s-%d: Attempting to Connect to the Manta at %s...", MANTA_WHERE, path.c_str());

    hid_device* handle = hid_open_path (path.c_str());
    if (handle == nullptr)
        return false;

    adoptHandle (handle);
    return true;
}

void MantaUSB::adoptHandle (hid_device* handle)
{
    wchar_t serialString[serialStringLength + 1] = {};
    if (hid_get_serial_number_string (handle, serialString, serialStringLength) < 0)
        serialString[0] = L'\0';
    serialString[serialStringLength] = L'\0';
    serialNumber = parseSerialNumber (serialString);
    {
        std::lock_guard<std::mutex> lock (serialTextMutex);
        serialText = serialString;
    }

    hid_set_nonblocking (handle, 1);
    deviceHandle.store (handle);
}

std::vector<MantaUSB::Attached> MantaUSB::ListAttached()
{
    std::vector<Attached> listed;
    hid_device_info* devices = hid_enumerate (vendorId, productId);
    for (auto* device = devices; device != nullptr; device = device->next)
    {
        if (device->path == nullptr)
            continue;
        Attached entry;
        entry.path = device->path;
        if (device->serial_number != nullptr)
        {
            entry.serialString = device->serial_number;
            entry.serialNumber = parseSerialNumber (device->serial_number);
        }
        listed.push_back (std::move (entry));
    }
    hid_free_enumeration (devices);
    return listed;
}

bool MantaUSB::IsConnected()
{
    return deviceHandle.load() != nullptr;
}

std::wstring MantaUSB::GetSerialString()
{
    std::lock_guard<std::mutex> lock (serialTextMutex);
    return serialText;
}

int MantaUSB::GetSerialNumber()
{
    return serialNumber;
}

void MantaUSB::Disconnect()
{
    if (! IsConnected())
        return;

    DebugPrint ("%s-%d: Manta %d Disconnecting...", MANTA_WHERE, serialNumber);

    std::lock_guard<std::recursive_mutex> lock (listMutex);
    if (auto* handle = deviceHandle.exchange (nullptr))
        closeHandle (handle);

    // Frames queued for this device describe its old state; after a
    // reconnect the program sends every LED again, and stale frames would
    // only overwrite that picture.
    txQueue.remove_if ([this] (const auto& entry) { return entry->owner == this; });
}

void MantaUSB::WriteFrame (unsigned char* frame, bool forceNewEntry)
{
    if (! IsConnected())
        throw MantaNotConnectedException (this);

    std::lock_guard<std::recursive_mutex> lock (listMutex);

    if (! forceNewEntry)
    {
        if (auto* pending = GetQueuedTxMessage())
        {
            std::copy (frame, frame + ledFrameSize, pending->report + 1);
            DebugPrint ("%s-%d: (WriteFrame) Queued Transfer overwritten on Manta %d", MANTA_WHERE, serialNumber);
            return;
        }
    }

    auto entry = std::make_unique<MantaTxQueueEntry>();
    entry->owner = this;
    entry->report[0] = 0;
    std::copy (frame, frame + ledFrameSize, entry->report + 1);
    txQueue.push_back (std::move (entry));
    DebugPrint ("%s-%d: (WriteFrame) Transfer Queued on Manta %d", MANTA_WHERE, serialNumber);
}

bool MantaUSB::MessageQueued()
{
    return GetQueuedTxMessage() != nullptr;
}

MantaUSB::MantaTxQueueEntry* MantaUSB::GetQueuedTxMessage()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);
    for (auto& entry : txQueue)
        if (entry->owner == this)
            return entry.get();
    return nullptr;
}

void MantaUSB::HandleEvents()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);

    // Visit a snapshot: an event handler may construct or destroy links. The
    // buffer is kept between polls so that the poll loop does not allocate; a
    // poll started from inside a handler appends its own snapshot after ours.
    static thread_local std::vector<MantaUSB*> snapshots;
    const size_t first = snapshots.size();
    snapshots.insert (snapshots.end(), mantaList.begin(), mantaList.end());
    const size_t last = snapshots.size();
    struct Release
    {
        size_t size;
        ~Release() { snapshots.resize (size); }
    } release { first };

    for (size_t i = first; i < last; ++i)
    {
        auto* link = snapshots[i];
        const bool stillAlive = std::find (mantaList.begin(), mantaList.end(), link) != mantaList.end();
        // A link another thread is waiting to read is left to that thread.
        if (stillAlive && link->IsConnected() && link->handleBeingRead == nullptr)
            readPendingReports (*link, maxReportsPerPoll);
    }

    writeFirstReadyEntry();
}

MantaUSB* MantaUSB::onlyConnectedLink()
{
    MantaUSB* only = nullptr;
    for (auto* link : mantaList)
    {
        if (! link->IsConnected())
            continue;
        if (only != nullptr)
            return nullptr;
        only = link;
    }
    return only != nullptr && only->handleBeingRead == nullptr ? only : nullptr;
}

bool MantaUSB::HandleEventsWaiting (int maxWaitMs)
{
    MantaUSB* link = nullptr;
    hid_device* handle = nullptr;
    {
        std::lock_guard<std::recursive_mutex> lock (listMutex);
        link = maxWaitMs > 0 ? onlyConnectedLink() : nullptr;
        if (link == nullptr)
        {
            HandleEvents();
            return false;
        }

        // Frames queued since the last poll go out now, not after the wait.
        writeFirstReadyEntry();

        // Connected, and only Disconnect lets go of a handle, under this lock.
        handle = link->deviceHandle.load();
        link->handleBeingRead = handle;
    }

    unsigned char buffer[inputReportSize] = {};
    const int result = hid_read_timeout (handle, buffer, inputReportSize, maxWaitMs);

    std::lock_guard<std::recursive_mutex> lock (listMutex);
    // While this lock is held the link cannot be destroyed: its destructor
    // waits for finishWaitingRead, and for the lock.
    const bool stillAlive = std::find (mantaList.begin(), mantaList.end(), link) != mantaList.end();
    link->finishWaitingRead (handle);

    // Disconnected, destroyed or connected anew while the read waited: what
    // it read belongs to a connection that is over.
    if (! stillAlive || link->deviceHandle.load() != handle)
        return true;

    if (result < 0)
    {
        link->DebugPrint ("%s-%d: Read error on Manta %d", MANTA_WHERE, link->serialNumber);
        throw MantaCommunicationException (link);
    }

    if (result > 0)
    {
        link->deliverReport (buffer, result);
        readPendingReports (*link, maxReportsPerPoll - 1);
    }
    return true;
}

void MantaUSB::finishWaitingRead (hid_device* handle)
{
    handleBeingRead = nullptr;
    if (closeAfterRead)
    {
        closeAfterRead = false;
        hid_close (handle);
    }
    readFinished.notify_all();
}

void MantaUSB::closeHandle (hid_device* handle)
{
    if (handle == handleBeingRead)
        closeAfterRead = true;
    else
        hid_close (handle);
}

void MantaUSB::readPendingReports (MantaUSB& link, int maxReports)
{
    for (int i = 0; i < maxReports; ++i)
    {
        auto* handle = link.deviceHandle.load();
        if (handle == nullptr)
            return;

        unsigned char buffer[inputReportSize] = {};
        const int result = hid_read (handle, buffer, inputReportSize);

        if (result < 0)
        {
            link.DebugPrint ("%s-%d: Read error on Manta %d", MANTA_WHERE, link.serialNumber);
            throw MantaCommunicationException (&link);
        }

        if (result == 0)
            return;

        link.deliverReport (buffer, result);
    }
}

void MantaUSB::deliverReport (unsigned char* buffer, int length)
{
    if (length < inputReportSize)
    {
        // Zero-filling would decode as 48 pressed pads, so a short report is dropped.
        DebugPrint ("%s-%d: Short report of %d bytes dropped on Manta %d", MANTA_WHERE, length, serialNumber);
        return;
    }

    FrameReceived (reinterpret_cast<signed char*> (buffer));
}

void MantaUSB::writeFirstReadyEntry()
{
    // A disconnected link has no entries (Disconnect drops them); skip any queued meanwhile.
    auto ready = std::find_if (txQueue.begin(), txQueue.end(),
                               [] (const auto& entry) { return entry->owner->IsConnected(); });
    if (ready == txQueue.end())
        return;

    std::unique_ptr<MantaTxQueueEntry> entry = std::move (*ready);
    txQueue.erase (ready);

    MantaUSB* owner = entry->owner;
    const unsigned char* frame = entry->report + 1;
    const int result = hid_write (owner->deviceHandle.load(), entry->report, outputReportSize);

    owner->DebugPrint ("%s-%d: Frame Written to Manta %d", MANTA_WHERE, owner->serialNumber);
    owner->DebugPrint ("\t\t%x %x %x %x %x %x %x %x",
                       frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7]);
    owner->DebugPrint ("\t\t%x %x %x %x %x %x %x %x",
                       frame[8], frame[9], frame[10], frame[11], frame[12], frame[13], frame[14], frame[15]);

    entry.reset();

    if (result < 0)
    {
        owner->DebugPrint ("%s-%d: Write error on Manta %d", MANTA_WHERE, owner->serialNumber);
        throw MantaCommunicationException (owner);
    }
}
