#pragma once

#include "Manta.h"
#include "MantaData.h"
#include "MidiIO.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

// The program's Manta and its performance engine: a thread that polls the
// device, turns pad, slider and button events into MIDI, and serves the LED
// requests the user interface posts.
//
// The per-pad state below is shared with the message thread (panic(), a
// change of polyMono) and guarded by stateMutex, which either thread holds only
// for the few microseconds of handling one event, so the engine never waits on
// the message thread's own work.
class MyManta final : public Manta, public juce::Thread
{
public:
    static constexpr int noPad = -1;
    static constexpr int allPads = 50;

    MyManta();
    ~MyManta() override;

    void run() override;
    void onExit();

    void setLEDs (int index);
    void SetPadLED (int colour, int pad);
    using Manta::SetPadLED;

    // Forgets every pad's pressure and expression state. Pads still held
    // count as untouched afterwards; notes they were playing are ended first.
    void panic();

    // Ends every note this engine started, on the channel it started on.
    void endAllNotes();

    void PadEvent (int row, int column, int id, int value) override;
    void PadVelocityEvent (int row, int column, int id, int velocity) override;
    void SliderEvent (int id, int value) override;
    void ButtonVelocityEvent (int id, int velocity) override;

    void handleNoteOnOff (int note, int pad, int velocity, bool on);
    void noteOn (int note, int pad, int velocity);
    void noteOff (int note, int pad, int velocity);
    void noteOnLeg (int note, int pad, int velocity);
    void noteOffLeg (int note, int pad, int velocity);
    void noteOnRetrig (int note, int pad, int velocity);
    void noteOffRetrig (int note, int pad, int velocity);
    int getNextChannel();

    void sendCC (int pad, int channel);
    int getMaxPadPressure();

    // Milliseconds the loop waits between polls: 5 until the first event,
    // then pollInterval.
    int pollWaitMs() const;

    // Called on the message thread after the engine lost the device.
    std::function<void()> onDisconnected;

    MantaData data;
    MidiIO midi;

    std::atomic<bool> eventSeen { false };
    int padChannel[50] {};
    int channelPad[17] {}; // by channel 1..16; entry 0 unused
    const std::atomic<int>* ledSource = nullptr;
    int nextChannel = 1;
    int currentPad = noPad;
    int maxPadPressure = 0;
    int padPressure[50] {};
    int lastSent[50] {};

    // The note and channel each pad is sounding, channel 0 when silent, so a
    // release ends exactly the note its touch started whatever happened to
    // the layout in between.
    int soundingNote[50] {};
    int soundingChannel[50] {};

    std::mutex stateMutex;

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

    int noteOfPad (int pad) const;
    bool isSounding (int pad) const { return soundingChannel[pad] != 0; }
    bool isSilentPad (int pad, int note) const;
    float curveValue (int padValue) const;
    int curveVelocity (int padValue) const;
    int multiChannelCount() const;
    void expressionStep (int id, int value, int note);
    void endNoteLocked (int pad, int velocity);
    void endAllNotesLocked();
    void serveLedRequest (int request);
    void darkenLeds();
    void reportError (const std::exception& error);
    void removeHeldPad (int pad);
    int lastHeldPad();
    void restoreLatestHeldPad (int releasedPad);

    DisconnectNotifier disconnectNotifier { *this };
    juce::String lastReportedError;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MyManta)
};
