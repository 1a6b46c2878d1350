#pragma once

#include "EngineCommands.h"
#include "Manta.h"
#include "MantaData.h"
#include "MidiIO.h"
#include "PadPlayer.h"
#include "RealTimeScheduling.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

class EngineLoop;

// The Manta as the engine plays it: the device link, whose decoded events go
// to the engine loop, and the one place an LED colour becomes the link's own
// number for it.
class EngineDevice final : public Manta
{
public:
    explicit EngineDevice (EngineLoop& loopToFeed) : loop (loopToFeed) {}

    void SetPadLED (LedColour colour, int pad);
    using Manta::SetPadLED;

    void FrameReceived (signed char* report) override;
    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

private:
    EngineLoop& loop;
};

// The engine thread: it waits for the device's reports and hands their
// events to the PadPlayer, sends the LED requests the model holds, and asks
// for real-time scheduling as it starts. When it ends (asked to, or the
// device lost) it ends the notes, darkens the LEDs and closes the device,
// never waiting for the message thread.
class EngineLoop final : public juce::Thread
{
public:
    static constexpr int allPads = LedRequest::allPads;
    // What the system shows for the thread (Linux keeps 15 characters).
    static constexpr const char* threadName = "Padweave engine";

    EngineLoop (MantaData& model, MidiIO& midi);
    // Waits, without a time limit, for the thread to end; then the notes end
    // and the MPE zone, last of all.
    ~EngineLoop() override;

    // Said in the status line, once a connection, when the device refuses LED
    // reports or stops taking them.
    static const char* const ledsRefusedMessage;

    EngineDevice& device() { return manta; }
    const EngineDevice& device() const { return manta; }
    PadPlayer& player() { return padPlayer; }
    // The way in for every other thread.
    EngineCommands& commands() { return engineCommands; }

    // What a new connection needs before the thread starts: every pad counts
    // as untouched until the device's first report.
    void prepareForNewConnection();
    // Starts the thread for a device just opened; false when it cannot start.
    bool startPlaying();
    // Asks the thread to end and waits for it without a time limit: a
    // juce::Thread that outlasts a limit is killed, which aborts the
    // program. Every step of the loop is bounded instead.
    void stopAndWait();

    // Longest wait of the loop for the device's next report (with several
    // Mantas: its sleep between polls), which is also the longest an LED
    // request waits: 5 ms until the first event, then pollInterval.
    int pollWaitMs() const;

    void run() override;
    void onExit();

    void setLEDs (int index);

    // Called on the engine thread once it has ended the notes and closed a
    // device that was lost (not one it was asked to close), with its serial.
    // Set before the thread starts.
    std::function<void (int serial)> onLost;

    // Where the thread asks for real-time scheduling as it starts; set
    // before connecting.
    SchedulingSystem* scheduling = &posixScheduling();

    std::atomic<bool> eventSeen { false };

private:
    friend class EngineDevice;

    void firstReportDecoded();
    void serveLedRequest (int request);
    void darkenLeds();
    void reportError (const std::exception& error);
    void runCommand (EngineCommand command);

    MantaData& data;
    PadPlayer padPlayer;
    EngineCommands engineCommands { [this] (EngineCommand command) { runCommand (command); } };
    EngineDevice manta { *this };

    NoteLayout* servedLayout = nullptr;
    DeviceLedMode servedLedMode = DeviceLedMode::redAndYellow;
    std::atomic<bool> awaitingFirstReport { false };
    std::atomic<bool> deviceLost { false };
    bool ledsRefusedTold = false; // engine thread only, from its start
    juce::String lastReportedError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EngineLoop)
};
