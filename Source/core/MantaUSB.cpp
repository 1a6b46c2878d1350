#include "MantaUSB.h"

#include <algorithm>
#include <climits>
#include <cwchar>
#include <vector>

std::list<MantaUSB*> MantaUSB::mantaList;
std::list<std::unique_ptr<MantaUSB::MantaTxQueueEntry>> MantaUSB::txQueue;
std::recursive_mutex MantaUSB::listMutex;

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
    mantaList.push_back (this);
    instanceNumber = static_cast<int> (mantaList.size());
    DebugPrint ("%s-%d: Manta %d initialized", MANTA_WHERE, instanceNumber);
}

MantaUSB::~MantaUSB()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);

    if (auto* handle = deviceHandle.exchange (nullptr))
        hid_close (handle);

    // Queued frames of a destroyed link can never be written.
    txQueue.remove_if ([this] (const auto& entry) { return entry->owner == this; });
    mantaList.remove (this);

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

    wchar_t serialString[serialStringLength + 1] = {};
    if (hid_get_serial_number_string (handle, serialString, serialStringLength) < 0)
        serialString[0] = L'\0';
    serialString[serialStringLength] = L'\0';
    serialNumber = parseSerialNumber (serialString);

    hid_set_nonblocking (handle, 1);
    deviceHandle.store (handle);
}

bool MantaUSB::IsConnected()
{
    return deviceHandle.load() != nullptr;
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
        hid_close (handle);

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
        if (stillAlive && link->IsConnected())
            readPendingReports (*link);
    }

    writeFirstReadyEntry();
}

void MantaUSB::readPendingReports (MantaUSB& link)
{
    for (int i = 0; i < maxReportsPerPoll; ++i)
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

        if (result < inputReportSize)
        {
            // Zero-filling would decode as 48 pressed pads, so a short report is dropped.
            link.DebugPrint ("%s-%d: Short report of %d bytes dropped on Manta %d",
                             MANTA_WHERE, result, link.serialNumber);
            continue;
        }

        link.FrameReceived (reinterpret_cast<signed char*> (buffer));
    }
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
