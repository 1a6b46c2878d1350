#pragma once

#include "DeviceNodeLock.h"

#include <hidapi/hidapi.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

class MantaUSB;

class MantaNotFoundException : public std::runtime_error
{
public:
    MantaNotFoundException() : std::runtime_error ("Could not find an attached Manta") {}
};

class MantaCommunicationException : public std::runtime_error
{
public:
    explicit MantaCommunicationException (MantaUSB* dev)
        : std::runtime_error ("Communication with Manta interrupted"), device (dev) {}

    MantaUSB* device;
};

class MantaNotConnectedException : public std::runtime_error
{
public:
    explicit MantaNotConnectedException (MantaUSB* dev)
        : std::runtime_error ("Attempted to access the Manta without connecting"), device (dev) {}

    MantaUSB* device;
};

// The USB HID link to one Manta. All links of the process are serviced together
// by the class-wide poll HandleEvents(), which reads every waiting input report
// and writes at most one queued output report, or by HandleEventsWaiting(),
// which with a single link waits in the read for the next report. A link can
// instead have its output reports written by a thread of its own.
//
// A failed read means the device is lost. A failed write means so only when
// the system says the device is gone; a device that merely refuses a report
// is still there and keeps being read.
class MantaUSB
{
public:
    static constexpr unsigned short vendorId = 0x2424;
    static constexpr unsigned short productId = 0x2424;
    static constexpr int inputReportSize = 64;
    static constexpr int outputReportSize = 17;
    static constexpr int ledFrameSize = 16;
    static constexpr int serialStringLength = 32;

    // hidraw keeps at most 63 reports per open device; draining up to 64 per
    // poll means a fast device never builds latency or loses touches.
    static constexpr int maxReportsPerPoll = 64;

    struct MantaTxQueueEntry
    {
        MantaUSB* owner = nullptr;
        unsigned char report[outputReportSize] = {};
    };

    // A Manta the system lists, whether or not this process may open it.
    struct Attached
    {
        std::string path;
        std::wstring serialString; // empty when the device does not tell
        int serialNumber = 0;      // its leading digits, as GetSerialNumber() gives them
    };

    // What opening a listed Manta by its path came to.
    enum class PathOpened
    {
        opened,        // this link plays it (or was connected already)
        cannotOpen,    // it went away meanwhile, or its device node is not the user's to open
        inUseElsewhere // another program (or another link) holds its device node
    };

    MantaUSB();
    virtual ~MantaUSB();

    virtual void FrameReceived (signed char* report) = 0;
    virtual void DebugPrint (const char* format, ...);

    void Connect (int serialNumber = 0);
    // Opens the listed Manta at `path` and locks its device node, so that
    // no other process of any user plays it at the same time, until the
    // link lets go of it (Disconnect, or its end). A Manta whose node another process holds is not
    // adopted. A node that cannot be locked at all (not a file system node)
    // is played unguarded. Opened without opening anything when this link
    // is connected already.
    PathOpened ConnectPath (const std::string& path);
    bool IsConnected();
    int GetSerialNumber();
    // The serial-number string as the connected (or last connected) device
    // gives it, which need not be a number; empty when it does not tell.
    std::wstring GetSerialString();
    void Disconnect();
    void WriteFrame (unsigned char* frame, bool forceNewEntry);
    static void HandleEvents();
    // With exactly one link connected: writes one queued output report, then
    // waits up to maxWaitMs in that link's read for the next input report,
    // decodes it at once and reads whatever else is waiting. No lock is held
    // while the read waits, so writing frames, connecting, disconnecting and
    // creating links from other threads go on meanwhile. Returns false, after
    // an ordinary HandleEvents(), when it could not wait (no link or several,
    // or maxWaitMs <= 0): the caller then paces its polls itself.
    static bool HandleEventsWaiting (int maxWaitMs);
    // Every Manta the system lists, in its order.
    static std::vector<Attached> ListAttached();
    // A report of this link waits in the queue or is being written.
    bool MessageQueued();
    MantaTxQueueEntry* GetQueuedTxMessage();

    // From now on this link's output reports are written by a thread of its
    // own: where a poll would write the link's next report it hands it to
    // that thread instead, unless the one before is still being written
    // (frames queued meanwhile merge as between polls). hidraw's write blocks
    // while the device does not take the report; so only that thread waits,
    // never the reads. If a write still hangs when the link is destroyed, the
    // thread is left to finish it and close the handle by itself.
    void WriteOnOwnThread();
    // Waits up to maxWaitMs until no report of this link is queued or being
    // written (a link without a thread of its own is polled for it, a few
    // times). True when nothing is left.
    bool FlushWrites (int maxWaitMs);
    // Whether the device refused an output report, while still there, since
    // the last call.
    bool TakeWriteRefused();
    // How long the report now being written by the link's own thread has
    // been in the write; 0 when none is.
    int MillisecondsInWrite();
    // Whether a failed write's errno says that the device is gone, rather
    // than that it did not take the report.
    static bool WriteErrorMeansDeviceGone (int error);

    int serialNumber = 0;
    int instanceNumber = 0;
    // Written by whichever thread connects, read by the window.
    std::mutex serialTextMutex;
    std::wstring serialText;
    std::atomic<hid_device*> deviceHandle { nullptr };

    static std::list<MantaUSB*> mantaList;
    static std::list<std::unique_ptr<MantaTxQueueEntry>> txQueue;
    // Entries written or handed over wait here to be queued again: queueing
    // an LED frame, which the engine thread does while it plays, then moves
    // list nodes and allocates nothing.
    static std::list<std::unique_ptr<MantaTxQueueEntry>> spareEntries;
    void queueFrame (const unsigned char* frame);
    void dropQueuedFrames();
    static void spare (std::list<std::unique_ptr<MantaTxQueueEntry>>::iterator entry);

    // Guards mantaList and txQueue, and the closing of every handle.
    // Recursive because event handlers called from inside a poll queue LED
    // frames of their own.
    static std::recursive_mutex listMutex;

    MantaUSB (const MantaUSB&) = delete;
    MantaUSB& operator= (const MantaUSB&) = delete;

private:
    struct OwnWriter;

    static void readPendingReports (MantaUSB& link, std::unique_lock<std::recursive_mutex>& listLock);
    static void writeFirstReadyEntry();
    static MantaUSB* onlyConnectedLink();
    static void handOverToOwnWriters();
    static void runOwnWriter (MantaUSB* link, std::shared_ptr<OwnWriter> writer);
    void deliverReport (unsigned char* buffer, int length);
    void adoptHandle (hid_device* handle, DeviceNodeLock nodeLock);
    void letGoOfHandle();
    void finishWaitingRead();
    void throwIfAWriteFoundTheDeviceGone();
    void noteWriteFailure (int error, hid_device* handle);
    void stopOwnWriter();

    // The open device. hidapi must not close a handle in use, so a read or
    // write outside listMutex holds a copy while it runs, and whoever lets go
    // last closes it. Guarded by listMutex.
    std::shared_ptr<hid_device> connection;
    // The lock on the device node of the Manta this link plays, held from
    // opening to letting go of it. Guarded by listMutex.
    DeviceNodeLock heldNode;

    // Reports read under the list's lock, to be decoded after it: at most
    // one poll's worth of one link, kept on the reading thread's stack.
    struct ReportBatch
    {
        std::array<std::array<unsigned char, inputReportSize>, maxReportsPerPoll> reports;
        std::array<int, maxReportsPerPoll> lengths;
        int count = 0;

        void add (const unsigned char* report, int length)
        {
            const auto at = static_cast<size_t> (count++);
            std::copy (report, report + length, reports[at].begin());
            lengths[at] = length;
        }
    };
    // Reads what the device has queued, without waiting, into the batch
    // until it is full; false on a read error (what came before is kept).
    bool takePendingReports (ReportBatch& batch);
    // Decodes the batch with listMutex let go (it is held once, by
    // listLock), the link marked as being read meanwhile.
    void deliverUnlocked (ReportBatch& batch, std::unique_lock<std::recursive_mutex>& listLock);

    // The handle a read or a decoding outside listMutex is using, guarded by
    // listMutex: the destructor waits until that has let go of the link.
    hid_device* handleBeingRead = nullptr;
    static std::condition_variable_any readFinished;

    // Set by WriteOnOwnThread; the thread's state outlives the link when a
    // write hangs at its end.
    std::shared_ptr<OwnWriter> ownWriter;
    // A report of this link was handed to its thread and not yet written;
    // guarded by listMutex.
    bool frameInFlight = false;
    // A write failed because the device is gone: the next read of this
    // connection reports the loss. Guarded by listMutex.
    bool writeFoundDeviceGone = false;
    std::atomic<bool> writeRefused { false };
};
