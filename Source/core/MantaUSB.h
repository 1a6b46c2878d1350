#pragma once

#include <hidapi/hidapi.h>

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <stdexcept>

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
// and writes at most one queued output report.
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

    MantaUSB();
    virtual ~MantaUSB();

    virtual void FrameReceived (signed char* report) = 0;
    virtual void DebugPrint (const char* format, ...);

    void Connect (int serialNumber = 0);
    bool IsConnected();
    int GetSerialNumber();
    void Disconnect();
    void WriteFrame (unsigned char* frame, bool forceNewEntry);
    static void HandleEvents();
    bool MessageQueued();
    MantaTxQueueEntry* GetQueuedTxMessage();

    int serialNumber = 0;
    int instanceNumber = 0;
    std::atomic<hid_device*> deviceHandle { nullptr };

    static std::list<MantaUSB*> mantaList;
    static std::list<std::unique_ptr<MantaTxQueueEntry>> txQueue;

    // Guards mantaList and txQueue. Recursive because event handlers called
    // from inside a poll queue LED frames of their own.
    static std::recursive_mutex listMutex;

    MantaUSB (const MantaUSB&) = delete;
    MantaUSB& operator= (const MantaUSB&) = delete;

private:
    static void readPendingReports (MantaUSB& link);
    static void writeFirstReadyEntry();
};
