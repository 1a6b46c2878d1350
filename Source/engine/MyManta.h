#pragma once

#include "Manta.h"
#include "MantaData.h"
#include "MidiIO.h"
#include "PadPlayer.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <functional>

// The program's Manta: the device link, the thread that polls it and hands
// its events to the PadPlayer, and the service that sends the LED requests
// the user interface posts.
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
    };

    // Opens any Manta and starts the engine thread, which then shows the
    // active layout on the device's LEDs.
    ConnectResult connect();
    // What connect() does before the engine thread starts: every pad counts
    // as untouched until the device's first report.
    void prepareForNewConnection();
    // Asks the engine thread to end: it ends the notes, darkens the LEDs and
    // closes the device, without waiting for the message thread.
    void disconnect();
    // Connected, and the engine thread not asked to end.
    bool isPlaying();

    void run() override;
    void onExit();

    void setLEDs (int index);
    void SetPadLED (int colour, int pad);
    using Manta::SetPadLED;

    void panic() { player.panic(); }
    void endAllNotes() { player.endAllNotes(); }

    void FrameReceived (signed char* report) override;
    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

    // Longest wait of the loop for the device's next report (with several
    // Mantas: its sleep between polls), which is also the longest an LED
    // request waits: 5 ms until the first event, then pollInterval.
    int pollWaitMs() const;

    // Called on the message thread after the engine lost the device.
    std::function<void()> onDisconnected;

    MantaData data;
    MidiIO midi;
    PadPlayer player { data, midi };

    std::atomic<bool> eventSeen { false };

private:
    class DisconnectNotifier final : public juce::AsyncUpdater
    {
    public:
        explicit DisconnectNotifier (MyManta& ownerToNotify) : owner (ownerToNotify) {}
        ~DisconnectNotifier() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override;

    private:
        MyManta& owner;
    };

    void serveLedRequest (int request);
    void darkenLeds();
    void reportError (const std::exception& error);

    const std::atomic<int>* ledSource = nullptr;
    DeviceLedMode servedLedMode = DeviceLedMode::redAndYellow;
    std::atomic<bool> awaitingFirstReport { false };
    DisconnectNotifier disconnectNotifier { *this };
    juce::String lastReportedError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyManta)
};
