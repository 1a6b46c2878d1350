#pragma once

#include "EngineLoop.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Where the program stands with the device.
enum class DeviceState
{
    connected,           // a Manta plays
    waiting,             // none plays; one is looked for about once a second
    foundButNotOpenable, // one is listed but cannot be opened (permissions, as a rule); still looking
    inUseElsewhere,      // one is listed but another program (of any user) plays it; still looking
    disconnectedByUser   // none plays and none is looked for until connect() is called: the
                         // user's choice, and the state before the first connect()
};

struct DeviceStatus
{
    DeviceState state = DeviceState::disconnectedByUser;
    // The Manta that plays; while waiting, the one that was lost, which is
    // preferred when it comes back. 0 for none.
    int serial = 0;
};

// The program's connection to a Manta: opens one for the engine loop and
// starts it, keeps the state the window and the log show, and runs the
// watcher that connects a Manta plugged in while none plays. What happens to
// the device is told on the message thread, in order.
class DeviceConnection final
{
public:
    // The loop it starts and stops; the model's status line hears the
    // watcher's and the notices' errors.
    DeviceConnection (EngineLoop& loopToRun, MantaData& model);
    // Stops the watcher, then the engine loop (without a time limit), so that
    // no notice is posted once this has gone.
    ~DeviceConnection();

    // What a connection attempt found, for the status line.
    struct ConnectResult
    {
        bool connected = false;
        int serial = 0;
        // A Manta is listed, but none could be opened.
        bool foundButNotOpenable = false;
        // A Manta is listed that another program plays.
        bool inUseElsewhere = false;
        // The connection before is still closing (its device does not take
        // the dark frame yet); the watcher connects once it has closed.
        bool stillClosing = false;
    };

    // Opens a Manta (the one lost last if it is there, else the first the
    // system lists) and starts the engine thread, which then shows the
    // active layout on the device's LEDs. Without success the watcher looks
    // for one about once a second and connects it the same way. While the
    // connection before is still closing it waits for it a moment and
    // otherwise leaves the connecting to the watcher. For the message thread.
    ConnectResult connect();
    // The user's disconnect: asks the engine thread to end (it ends the
    // notes, darkens the LEDs and closes the device, without waiting for the
    // message thread) and stops looking for a Manta until connect().
    void disconnect();
    // From any thread.
    DeviceStatus deviceStatus() const;
    // Connected, and the engine thread not asked to end.
    bool isPlaying() const;
    // The serial-number string as the connected (or last connected) device
    // gives it, which need not be a number; empty when it does not tell.
    std::wstring serialString() const { return device.GetSerialString(); }

    // Called on the message thread, in the order things happened. A later
    // event may already have overtaken one: deviceStatus() tells what holds.
    // After the engine lost the device:
    std::function<void()> onDisconnected;
    // After the watcher connected a Manta by itself:
    std::function<void (int serial)> onConnected;
    // After the watcher found a Manta it cannot open; once for each time
    // one is plugged in:
    std::function<void()> onFoundButNotOpenable;
    // After the watcher found that another program plays a Manta; once for
    // each time that starts:
    std::function<void()> onInUseElsewhere;

    // How often the watcher looks for a Manta while none plays.
    std::atomic<int> watchIntervalMs { 1000 };

private:
    enum class DeviceEvent
    {
        lost,
        connected,
        foundButNotOpenable,
        inUseElsewhere
    };

    // Carries device events from the engine and watcher threads to the
    // message thread, in order. Posting never waits for the message thread.
    class DeviceEventNotifier final : public juce::AsyncUpdater
    {
    public:
        explicit DeviceEventNotifier (DeviceConnection& ownerToNotify) : owner (ownerToNotify) {}
        ~DeviceEventNotifier() override { cancelPendingUpdate(); }
        void post (DeviceEvent event, int serial);
        void handleAsyncUpdate() override;

    private:
        DeviceConnection& owner;
        std::mutex mutex;
        std::vector<std::pair<DeviceEvent, int>> pending;
    };

    // Sleeps while a Manta plays or the user chose to be disconnected, and
    // otherwise lists the attached Mantas every watchIntervalMs.
    class Watcher final : public juce::Thread
    {
    public:
        explicit Watcher (DeviceConnection& ownerToServe) : juce::Thread ("MantaWatcher"), owner (ownerToServe) {}
        void run() override;

    private:
        DeviceConnection& owner;
    };

    // The paths of listed Mantas that a connection attempt was refused, by why.
    struct Refusals
    {
        std::set<std::string> unopenable;
        std::set<std::string> heldElsewhere;
    };

    bool isWatching() const;
    void lookForManta();
    ConnectResult openAndStart (const std::vector<MantaUSB::Attached>& listed, int closingWaitMs, Refusals& refusals);
    bool noteUnopenable (const std::set<std::string>& refused, bool tellAtOnce);
    bool noteHeldElsewhere (const std::set<std::string>& held);
    void showWhyNoneConnected();
    void forgetRefusals();
    void setDeviceStatus (DeviceState state, int serial);
    void startWatchingAfterLoss (int serial);

    EngineLoop& loop;
    EngineDevice& device;
    MantaData& data;
    DeviceEventNotifier deviceEvents { *this };

    // The state and its serial in one word, so that they are always read together.
    std::atomic<std::uint64_t> packedStatus;

    // Serialises connecting between the message thread and the watcher. The
    // engine thread never takes it.
    std::mutex connectionMutex;
    // Paths of listed Mantas that could not be opened at the last look, and
    // those the user was told about; guarded by connectionMutex.
    std::set<std::string> unopenableAtLastLook;
    std::set<std::string> unopenableTold;
    // Paths of listed Mantas that another program held at the last look
    // (and that the user was told about); guarded by connectionMutex.
    std::set<std::string> heldElsewhereTold;

    // Last, so that it is built after and stopped before what it uses.
    Watcher watcher { *this };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DeviceConnection)
};
