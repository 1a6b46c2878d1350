#include "MantaUSB.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cwchar>
#include <vector>

std::list<MantaUSB*> MantaUSB::mantaList;
std::list<std::unique_ptr<MantaUSB::MantaTxQueueEntry>> MantaUSB::txQueue;
std::list<std::unique_ptr<MantaUSB::MantaTxQueueEntry>> MantaUSB::spareEntries;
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

// The state a link shares with the thread that writes its reports. It is held
// by both, so that a thread left behind in a hanging write never touches the
// link again.
struct MantaUSB::OwnWriter
{
    std::mutex mutex;
    std::condition_variable changed;
    // The report handed over, with the connection it is for.
    bool handedOver = false;
    MantaTxQueueEntry next;
    std::shared_ptr<hid_device> nextHandle;
    bool stopping = false;  // the link goes: end when no write is running
    bool abandoned = false; // the link went while a write ran: let go of everything after it
    bool writing = false;
    std::chrono::steady_clock::time_point writeStarted;
    std::thread thread;
};

namespace
{
// How long a link being destroyed waits for a write in progress before it
// leaves that write to its thread. A Manta that takes reports takes one in
// about a millisecond.
constexpr int writeEndWaitMs = 100;

// A link has at most a frame in flight and two queued (one forced behind
// another); this many spare entries each cover that without allocating.
constexpr int sparesPerLink = 4;
} // namespace

MantaUSB::MantaUSB()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);

    // hidapi initialises itself on first use, but not safely from two
    // threads at once; links may be opened and listed from different ones.
    if (mantaList.empty())
        hid_init();

    mantaList.push_back (this);
    instanceNumber = static_cast<int> (mantaList.size());
    for (int entry = 0; entry < sparesPerLink; ++entry)
        spareEntries.push_back (std::make_unique<MantaTxQueueEntry>());
    DebugPrint ("%s-%d: Manta %d initialized", MANTA_WHERE, instanceNumber);
}

MantaUSB::~MantaUSB()
{
    // Before listMutex: the writing thread takes it between writes.
    stopOwnWriter();

    std::unique_lock<std::recursive_mutex> lock (listMutex);

    // Queued frames of a destroyed link can never be written.
    dropQueuedFrames();
    for (int entry = 0; entry < sparesPerLink && ! spareEntries.empty(); ++entry)
        spareEntries.pop_front();
    mantaList.remove (this);

    letGoOfHandle();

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

    adoptHandle (handle, {});
}

MantaUSB::PathOpened MantaUSB::ConnectPath (const std::string& path)
{
    if (IsConnected())
        return PathOpened::opened;

    DebugPrint ("%s-%d: Attempting to Connect to the Manta at %s...", MANTA_WHERE, path.c_str());

    hid_device* handle = hid_open_path (path.c_str());
    if (handle == nullptr)
        return PathOpened::cannotOpen;

    // Opened first, so that a node the user may not open is told as such
    // rather than as one in use.
    DeviceNodeLock nodeLock;
    if (nodeLock.take (path) == DeviceNodeLock::Outcome::heldElsewhere)
    {
        hid_close (handle);
        DebugPrint ("%s-%d: The Manta at %s is in use by another program", MANTA_WHERE, path.c_str());
        return PathOpened::inUseElsewhere;
    }

    adoptHandle (handle, std::move (nodeLock));
    return PathOpened::opened;
}

void MantaUSB::adoptHandle (hid_device* handle, DeviceNodeLock nodeLock)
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

    std::lock_guard<std::recursive_mutex> lock (listMutex);
    connection = std::shared_ptr<hid_device> (handle, hid_close);
    heldNode = std::move (nodeLock);
    writeFoundDeviceGone = false;
    writeRefused.store (false);
    deviceHandle.store (handle);
}

void MantaUSB::letGoOfHandle()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);
    deviceHandle.store (nullptr);
    frameInFlight = false;
    if (ownWriter != nullptr)
    {
        // A report handed over but not yet begun belongs to this connection.
        std::lock_guard<std::mutex> writerLock (ownWriter->mutex);
        ownWriter->handedOver = false;
        ownWriter->nextHandle.reset();
    }
    // Closes the handle now, or when the read or write using it returns.
    connection.reset();
    // Now, even if a write left hanging still has the handle: this program
    // connecting again must not find its Manta held by itself.
    heldNode.release();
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
    letGoOfHandle();

    // Frames queued for this device describe its old state; after a
    // reconnect the program sends every LED again, and stale frames would
    // only overwrite that picture.
    dropQueuedFrames();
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

    queueFrame (frame);
    DebugPrint ("%s-%d: (WriteFrame) Transfer Queued on Manta %d", MANTA_WHERE, serialNumber);
}

void MantaUSB::queueFrame (const unsigned char* frame)
{
    if (spareEntries.empty())
        spareEntries.push_back (std::make_unique<MantaTxQueueEntry>());
    txQueue.splice (txQueue.end(), spareEntries, spareEntries.begin());
    auto& entry = *txQueue.back();
    entry.owner = this;
    entry.report[0] = 0;
    std::copy (frame, frame + ledFrameSize, entry.report + 1);
}

void MantaUSB::spare (std::list<std::unique_ptr<MantaTxQueueEntry>>::iterator entry)
{
    spareEntries.splice (spareEntries.end(), txQueue, entry);
}

void MantaUSB::dropQueuedFrames()
{
    for (auto entry = txQueue.begin(); entry != txQueue.end();)
    {
        const auto next = std::next (entry);
        if ((*entry)->owner == this)
            spare (entry);
        entry = next;
    }
}

bool MantaUSB::MessageQueued()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);
    return frameInFlight || GetQueuedTxMessage() != nullptr;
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
    std::unique_lock<std::recursive_mutex> lock (listMutex);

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
            readPendingReports (*link, lock);
    }

    writeFirstReadyEntry();
    handOverToOwnWriters();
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
    std::shared_ptr<hid_device> inUse;
    [&] {
        std::lock_guard<std::recursive_mutex> lock (listMutex);
        link = maxWaitMs > 0 ? onlyConnectedLink() : nullptr;
        if (link == nullptr)
            return;

        // Frames queued since the last poll go out now, not after the wait.
        writeFirstReadyEntry();
        handOverToOwnWriters();

        link->throwIfAWriteFoundTheDeviceGone();

        // Connected, and only Disconnect lets go of a handle, under this lock.
        handle = link->deviceHandle.load();
        link->handleBeingRead = handle;
        inUse = link->connection;
    }();
    // The ordinary poll, outside the lock: it lets go of it to decode.
    if (link == nullptr)
    {
        HandleEvents();
        return false;
    }

    unsigned char buffer[inputReportSize] = {};
    const int result = hid_read_timeout (handle, buffer, inputReportSize, maxWaitMs);

    // The reports are taken under the list's lock and decoded after it is
    // let go, so the handlers (the player, MIDI) never hold up a thread that
    // waits for the lock, such as the one writing LED frames. The link stays
    // marked as being read until they are decoded: no other thread reads it
    // meanwhile, and its destructor waits.
    ReportBatch batch;
    bool readFailed = false;
    {
        std::lock_guard<std::recursive_mutex> lock (listMutex);
        // While this lock is held the link cannot be destroyed: its destructor
        // waits for finishWaitingRead, and for the lock.
        const bool stillAlive = std::find (mantaList.begin(), mantaList.end(), link) != mantaList.end();
        inUse.reset(); // closes the handle if the link let go of it meanwhile

        // Disconnected, destroyed or connected anew while the read waited: what
        // it read belongs to a connection that is over.
        if (! stillAlive || link->deviceHandle.load() != handle)
        {
            link->finishWaitingRead();
            return true;
        }

        if (result < 0)
        {
            link->finishWaitingRead();
            link->DebugPrint ("%s-%d: Read error on Manta %d", MANTA_WHERE, link->serialNumber);
            throw MantaCommunicationException (link);
        }

        if (result > 0)
        {
            batch.add (buffer, result);
            readFailed = ! link->takePendingReports (batch);
        }
    }

    struct FinishRead
    {
        MantaUSB& reader;
        ~FinishRead()
        {
            std::lock_guard<std::recursive_mutex> lock (listMutex);
            reader.finishWaitingRead();
        }
    };
    {
        const FinishRead finish { *link };
        for (int i = 0; i < batch.count; ++i)
            link->deliverReport (batch.reports[static_cast<size_t> (i)].data(), batch.lengths[static_cast<size_t> (i)]);
    }

    std::lock_guard<std::recursive_mutex> lock (listMutex);
    if (readFailed)
    {
        link->DebugPrint ("%s-%d: Read error on Manta %d", MANTA_WHERE, link->serialNumber);
        throw MantaCommunicationException (link);
    }
    link->throwIfAWriteFoundTheDeviceGone();
    return true;
}

bool MantaUSB::takePendingReports (ReportBatch& batch)
{
    while (batch.count < maxReportsPerPoll)
    {
        auto* handle = deviceHandle.load();
        if (handle == nullptr)
            return true;
        unsigned char buffer[inputReportSize] = {};
        const int result = hid_read (handle, buffer, inputReportSize);
        if (result < 0)
            return false;
        if (result == 0)
            return true;
        batch.add (buffer, result);
    }
    return true;
}

void MantaUSB::finishWaitingRead()
{
    handleBeingRead = nullptr;
    readFinished.notify_all();
}

void MantaUSB::throwIfAWriteFoundTheDeviceGone()
{
    if (writeFoundDeviceGone && IsConnected())
        throw MantaCommunicationException (this);
}

void MantaUSB::readPendingReports (MantaUSB& link, std::unique_lock<std::recursive_mutex>& listLock)
{
    link.throwIfAWriteFoundTheDeviceGone();

    // As in the waiting read: taken under the lock, decoded after it. What
    // came before a read error is still played.
    ReportBatch batch;
    const bool readFailed = ! link.takePendingReports (batch);
    if (batch.count > 0)
        link.deliverUnlocked (batch, listLock);

    if (readFailed)
    {
        link.DebugPrint ("%s-%d: Read error on Manta %d", MANTA_WHERE, link.serialNumber);
        throw MantaCommunicationException (&link);
    }
}

void MantaUSB::deliverUnlocked (ReportBatch& batch, std::unique_lock<std::recursive_mutex>& listLock)
{
    // Marked as being read, the link is neither read by another thread nor
    // destroyed (its destructor waits) until its reports are decoded; a
    // handler may still disconnect it, or create and destroy other links.
    handleBeingRead = deviceHandle.load();
    listLock.unlock();
    struct Relock
    {
        MantaUSB& reader;
        std::unique_lock<std::recursive_mutex>& lock;
        ~Relock()
        {
            lock.lock();
            reader.finishWaitingRead();
        }
    } relock { *this, listLock };

    for (int i = 0; i < batch.count; ++i)
        deliverReport (batch.reports[static_cast<size_t> (i)].data(), batch.lengths[static_cast<size_t> (i)]);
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
    // A disconnected link has no entries (Disconnect drops them); skip any
    // queued meanwhile, and those a link's own thread writes.
    auto ready = std::find_if (txQueue.begin(), txQueue.end(), [] (const auto& entry) {
        return entry->owner->IsConnected() && entry->owner->ownWriter == nullptr;
    });
    if (ready == txQueue.end())
        return;

    const MantaTxQueueEntry entry = **ready;
    spare (ready);

    MantaUSB* owner = entry.owner;
    const unsigned char* frame = entry.report + 1;
    hid_device* handle = owner->deviceHandle.load();
    errno = 0;
    const int result = hid_write (handle, entry.report, outputReportSize);
    const int error = errno;

    owner->DebugPrint ("%s-%d: Frame Written to Manta %d", MANTA_WHERE, owner->serialNumber);
    owner->DebugPrint ("\t\t%x %x %x %x %x %x %x %x",
                       frame[0], frame[1], frame[2], frame[3], frame[4], frame[5], frame[6], frame[7]);
    owner->DebugPrint ("\t\t%x %x %x %x %x %x %x %x",
                       frame[8], frame[9], frame[10], frame[11], frame[12], frame[13], frame[14], frame[15]);

    if (result < 0)
    {
        owner->DebugPrint ("%s-%d: Write error on Manta %d", MANTA_WHERE, owner->serialNumber);
        owner->noteWriteFailure (error, handle);
        owner->throwIfAWriteFoundTheDeviceGone();
    }
}

bool MantaUSB::WriteErrorMeansDeviceGone (int error)
{
    // What hidraw's write answers once the device was unplugged or its USB
    // link shut down. A stall, a timeout or a protocol error leaves the
    // device there, and its reads tell whether it still plays.
    return error == ENODEV || error == ENXIO || error == ESHUTDOWN;
}

void MantaUSB::noteWriteFailure (int error, hid_device* handle)
{
    // Only a failure on the connection that is open now counts for it.
    if (handle == nullptr || handle != deviceHandle.load())
        return;
    if (WriteErrorMeansDeviceGone (error))
        writeFoundDeviceGone = true;
    else
        writeRefused.store (true);
}

bool MantaUSB::TakeWriteRefused()
{
    return writeRefused.exchange (false);
}

// ---- writing on a thread of the link's own ----

void MantaUSB::WriteOnOwnThread()
{
    std::lock_guard<std::recursive_mutex> lock (listMutex);
    if (ownWriter != nullptr)
        return;
    ownWriter = std::make_shared<OwnWriter>();
    ownWriter->thread = std::thread (runOwnWriter, this, ownWriter);
}

void MantaUSB::handOverToOwnWriters()
{
    for (auto* link : mantaList)
    {
        if (link->ownWriter == nullptr || link->frameInFlight || ! link->IsConnected())
            continue;

        const auto next = std::find_if (txQueue.begin(), txQueue.end(),
                                        [link] (const auto& entry) { return entry->owner == link; });
        if (next == txQueue.end())
            continue;

        {
            std::lock_guard<std::mutex> lock (link->ownWriter->mutex);
            link->ownWriter->next = **next;
            link->ownWriter->nextHandle = link->connection;
            link->ownWriter->handedOver = true;
            link->ownWriter->changed.notify_all();
        }
        spare (next);
        link->frameInFlight = true;
    }
}

void MantaUSB::runOwnWriter (MantaUSB* link, std::shared_ptr<OwnWriter> writer)
{
    for (;;)
    {
        MantaTxQueueEntry report;
        std::shared_ptr<hid_device> inUse;
        {
            std::unique_lock<std::mutex> lock (writer->mutex);
            writer->changed.wait (lock, [&writer] { return writer->handedOver || writer->stopping; });
            if (writer->stopping)
                return;
            report = writer->next;
            inUse = std::move (writer->nextHandle);
            writer->handedOver = false;
            writer->writing = true;
            writer->writeStarted = std::chrono::steady_clock::now();
        }

        errno = 0;
        const int result = hid_write (inUse.get(), report.report, outputReportSize);
        const int error = errno;

        {
            std::lock_guard<std::mutex> lock (writer->mutex);
            writer->writing = false;
            writer->changed.notify_all();
            if (writer->abandoned)
                return; // not one more look at the link; inUse closes the handle on the way out
        }

        // The link is still there: its destructor waits for this thread
        // unless the write hung.
        std::lock_guard<std::recursive_mutex> listLock (listMutex);
        if (inUse.get() == link->deviceHandle.load())
        {
            link->frameInFlight = false;
            if (result < 0)
                link->noteWriteFailure (error, inUse.get());
        }
        inUse.reset();
        // Now the report counts as written: a flush waiting for it ends.
        writer->changed.notify_all();
    }
}

void MantaUSB::stopOwnWriter()
{
    if (ownWriter == nullptr)
        return;

    auto writer = ownWriter;
    bool leaveBehind = false;
    {
        std::unique_lock<std::mutex> lock (writer->mutex);
        writer->stopping = true;
        writer->changed.notify_all();
        // A write the device takes ends at once; one that hangs is left to
        // the thread, which then touches nothing of this link again.
        writer->changed.wait_for (lock, std::chrono::milliseconds (writeEndWaitMs), [&writer] { return ! writer->writing; });
        if (writer->writing)
        {
            writer->abandoned = true;
            leaveBehind = true;
        }
    }

    if (leaveBehind)
        writer->thread.detach();
    else
        writer->thread.join();
}

int MantaUSB::MillisecondsInWrite()
{
    if (ownWriter == nullptr)
        return 0;
    std::lock_guard<std::mutex> lock (ownWriter->mutex);
    if (! ownWriter->writing)
        return 0;
    const auto elapsed = std::chrono::steady_clock::now() - ownWriter->writeStarted;
    return static_cast<int> (std::chrono::duration_cast<std::chrono::milliseconds> (elapsed).count());
}

bool MantaUSB::FlushWrites (int maxWaitMs)
{
    if (ownWriter == nullptr)
    {
        for (int poll = 0; poll < 4 && MessageQueued(); ++poll)
            HandleEvents();
        return ! MessageQueued();
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (std::max (0, maxWaitMs));
    for (;;)
    {
        {
            std::lock_guard<std::recursive_mutex> listLock (listMutex);
            handOverToOwnWriters();
            if (! MessageQueued() || ! IsConnected())
                return true;
        }
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline)
            return false;
        // Short steps: the writer tells of the end of each write, but a
        // frame queued meanwhile wakes nobody here.
        std::unique_lock<std::mutex> lock (ownWriter->mutex);
        ownWriter->changed.wait_until (lock, std::min (deadline, now + std::chrono::milliseconds (5)));
    }
}
