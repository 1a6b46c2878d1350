#pragma once

#include "Manta.h"
#include "MantaData.h"
#include "MidiIO.h"
#include "PadPlayer.h"
#include "RealTimeScheduling.h"
#include "ReceiverWatch.h"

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

// The program's Manta: the device link, the thread that polls it and hands
// its events to the PadPlayer, the service that sends the LED requests the
// user interface posts, and the watcher that connects a Manta plugged in
// while none plays.
class MyManta final : public Manta, public juce::Thread
{
public:
    static constexpr int noPad = -1;
    static constexpr int allPads = LedRequest::allPads;

    MyManta();
    ~MyManta() override;

    // What a connection attempt found, for the status line.
    struct ConnectResult
    {
        bool connected = false;
        int serial = 0;
        // A Manta is listed, but none could be opened.
        bool foundButNotOpenable = false;
        // The connection before is still closing (its device does not take
        // the dark frame yet); the watcher connects once it has closed.
        bool stillClosing = false;
    };

    // Said in the status line, once a connection, when the device refuses LED
    // reports or stops taking them.
    static const char* const ledsRefusedMessage;

    // Opens a Manta (the one lost last if it is there, else the first the
    // system lists) and starts the engine thread, which then shows the
    // active layout on the device's LEDs. Without success the watcher looks
    // for one about once a second and connects it the same way. While the
    // connection before is still closing it waits for it a moment and
    // otherwise leaves the connecting to the watcher. For the message thread.
    ConnectResult connect();
    // What connect() does before the engine thread starts: every pad counts
    // as untouched until the device's first report.
    void prepareForNewConnection();
    // The user's disconnect: asks the engine thread to end (it ends the
    // notes, darkens the LEDs and closes the device, without waiting for the
    // message thread) and stops looking for a Manta until connect().
    void disconnect();
    // From any thread.
    DeviceStatus deviceStatus() const;
    // Connected, and the engine thread not asked to end.
    bool isPlaying();

    void run() override;
    void onExit();

    void setLEDs (int index);
    void SetPadLED (LedColour colour, int pad);
    using Manta::SetPadLED;

    void panic() { player.panic(); }

    // Takes up settings the user changed: the expression port follows the
    // model, and held notes end when the change gives them another meaning
    // (endsHeldNotes below); otherwise only notes whose routing changed end.
    void takeSettings (const MantaSettings& before, const MantaSettings& after);
    // The same for settings replaced or put back whole (a file loaded, an
    // undo), where the caller knows whether held notes end.
    void takeWholeSettings (bool endsHeldNotes);
    // Whether a held note, started under `before`, cannot go on under
    // `after`: another voice mode, thinning, controller resolution or port
    // for its expression would leave its messages unmatched.
    static bool endsHeldNotes (const MantaSettings& before, const MantaSettings& after);
    // The Panic button: every note ends on its own channel, then All Notes
    // Off on every channel, then in MPE the zone again.
    void panicButton() { player.panicButton(); }
    void endAllNotes() { player.endAllNotes(); }

    // Watches who connects to "MantaMainOut", so that a synthesiser
    // connected at any time, in any order, is told the MPE zone within a
    // look or two. The program watches the ALSA sequencer; tests hand in
    // their own list. nullptr stops watching.
    void watchMainOutReceivers (std::unique_ptr<PortReceivers> receivers);
    static constexpr int receiverLookIntervalMs = 25;

    void FrameReceived (signed char* report) override;
    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

    // Longest wait of the loop for the device's next report (with several
    // Mantas: its sleep between polls), which is also the longest an LED
    // request waits: 5 ms until the first event, then pollInterval.
    int pollWaitMs() const;

    // Called on the message thread, in the order things happened. A later
    // event may already have overtaken one: deviceStatus() tells what holds.
    // After the engine lost the device:
    std::function<void()> onDisconnected;
    // After the watcher connected a Manta by itself:
    std::function<void (int serial)> onConnected;
    // After the watcher found a Manta it cannot open; once for each time
    // one is plugged in:
    std::function<void()> onFoundButNotOpenable;

    // Where the engine thread asks for real-time scheduling as it starts;
    // set before connecting.
    SchedulingSystem* scheduling = &posixScheduling();

    // How often the watcher looks for a Manta while none plays.
    std::atomic<int> watchIntervalMs { 1000 };

    MantaData data;
    MidiIO midi;
    PadPlayer player { data, midi };

    std::atomic<bool> eventSeen { false };

private:
    enum class DeviceEvent
    {
        lost,
        connected,
        foundButNotOpenable
    };

    // Carries device events from the engine and watcher threads to the
    // message thread, in order. Posting never waits for the message thread.
    class DeviceEventNotifier final : public juce::AsyncUpdater
    {
    public:
        explicit DeviceEventNotifier (MyManta& ownerToNotify) : owner (ownerToNotify) {}
        ~DeviceEventNotifier() override { cancelPendingUpdate(); }
        void post (DeviceEvent event, int serial);
        void handleAsyncUpdate() override;

    private:
        MyManta& owner;
        std::mutex mutex;
        std::vector<std::pair<DeviceEvent, int>> pending;
    };

    // Sleeps while a Manta plays or the user chose to be disconnected, and
    // otherwise lists the attached Mantas every watchIntervalMs.
    class Watcher final : public juce::Thread
    {
    public:
        explicit Watcher (MyManta& ownerToServe) : juce::Thread ("MantaWatcher"), owner (ownerToServe) {}
        void run() override;

    private:
        MyManta& owner;
    };

    void serveLedRequest (int request);
    void darkenLeds();
    void reportError (const std::exception& error);

    bool isWatching() const;
    void lookForManta();
    ConnectResult openAndStart (const std::vector<Attached>& listed, int closingWaitMs);
    bool noteUnopenable (const std::vector<Attached>& listed, bool tellAtOnce);
    void setDeviceStatus (DeviceState state, int serial);
    void startWatchingAfterLoss (int serial);

    const std::atomic<LedColour>* ledSource = nullptr;
    DeviceLedMode servedLedMode = DeviceLedMode::redAndYellow;
    std::atomic<bool> awaitingFirstReport { false };
    std::atomic<bool> deviceLost { false };
    bool ledsRefusedTold = false; // engine thread only, from its start
    DeviceEventNotifier deviceEvents { *this };
    juce::String lastReportedError;

    // The state and its serial in one word, so that they are always read together.
    std::atomic<std::uint64_t> packedStatus;

    // Serialises connecting between the message thread and the watcher. The
    // engine thread never takes it.
    std::mutex connectionMutex;
    // Paths of listed Mantas that could not be opened at the last look, and
    // those the user was told about; guarded by connectionMutex.
    std::set<std::string> unopenableAtLastLook;
    std::set<std::string> unopenableTold;

    // Last, so that they are built after and stopped before what they use.
    Watcher watcher { *this };
    std::unique_ptr<ReceiverWatch> mainOutWatch;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyManta)
};
