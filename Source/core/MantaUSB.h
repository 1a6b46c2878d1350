#pragma once

#include <hidapi/hidapi.h>

#include <atomic>
#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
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
// which with a single link waits in the read for the next report.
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

    MantaUSB();
    virtual ~MantaUSB();

    virtual void FrameReceived (signed char* report) = 0;
    virtual void DebugPrint (const char* format, ...);

    void Connect (int serialNumber = 0);
    // Opens the listed Manta at `path`. False when it cannot be opened: it
    // went away meanwhile, or its device node is not the user's to open.
    // True without opening anything when this link is connected already.
    bool ConnectPath (const std::string& path);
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
    bool MessageQueued();
    MantaTxQueueEntry* GetQueuedTxMessage();

    int serialNumber = 0;
    int instanceNumber = 0;
    // Written by whichever thread connects, read by the window.
    std::mutex serialTextMutex;
    std::wstring serialText;
    std::atomic<hid_device*> deviceHandle { nullptr };

    static std::list<MantaUSB*> mantaList;
    static std::list<std::unique_ptr<MantaTxQueueEntry>> txQueue;

    // Guards mantaList and txQueue, and the closing of every handle.
    // Recursive because event handlers called from inside a poll queue LED
    // frames of their own.
    static std::recursive_mutex listMutex;

    MantaUSB (const MantaUSB&) = delete;
    MantaUSB& operator= (const MantaUSB&) = delete;

private:
    static void readPendingReports (MantaUSB& link, int maxReports);
    static void writeFirstReadyEntry();
    static MantaUSB* onlyConnectedLink();
    void deliverReport (unsigned char* buffer, int length);
    void adoptHandle (hid_device* handle);
    void closeHandle (hid_device* handle);
    void finishWaitingRead (hid_device* handle);

    // The handle a read outside listMutex is waiting on, and whether it was
    // let go meanwhile: closing it then falls to the reader, once its read
    // has returned, because hidapi must not close a handle in use. Both are
    // guarded by listMutex.
    hid_device* handleBeingRead = nullptr;
    bool closeAfterRead = false;
    static std::condition_variable_any readFinished;
};
