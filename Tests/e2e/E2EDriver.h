#pragma once

#include "MainComponent.h"
#include "MidiIO.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <fstream>
#include <mutex>

// Drives the real application from an end-to-end test script through files
// in one folder:
//   commands.txt  lines the script appends: "press <pad> <value>",
//                 "release <pad>", "button <0-3> <value>" (0 releases),
//                 "unplug", "plug", "plug-locked" (a Manta the user may
//                 not open), "unlock" (now they may), "answer-close
//                 <save|discard|cancel>" (the answer to the question about
//                 unsaved changes), "click-offer" (the status line's button),
//                 "fail-writes refused|gone|none" (how the device answers
//                 LED reports), "hang-writes <ms>" (each LED report blocks
//                 that long; 0 ends it), "request-leds" (the LEDs sent again)
//   state.txt     rewritten continuously: the connect button, the status
//                 line, the device and MIDI state, the channel, the free
//                 layout's first note, the edit mode and the shown editor,
//                 the window's title and whether the status line offers
//                 something
//   midi.txt      every MIDI message sent, one per line
//   leds.txt      every LED frame written to the device, as 16 hex bytes
class E2EDriver final : private juce::Timer, private MidiIO::Observer
{
public:
    E2EDriver (const juce::File& folder, const juce::String& serial);
    ~E2EDriver() override;

    // The device is plugged in before the panel looks for it.
    void plugDevice();
    void attach (MainContentComponent& panel);

    // Stops driving before the window goes. The MIDI observer stays attached:
    // the notes ended while the panel is taken down are part of what the test
    // checks, and the observer list goes with the panel.
    void stopDriving();

    // Records the frames written while the panel was taken down.
    void writeFinalFrames();

private:
    void timerCallback() override;
    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen) override;

    void runCommand (const juce::String& command);
    void queueState();
    void writeState();
    void appendNewFrames();

    juce::File folder;
    juce::String serial;
    int device = 0;
    MainContentComponent* panel = nullptr;
    int commandsDone = 0;
    size_t framesLogged = 0;
    std::mutex midiMutex;
    std::ofstream midiLog;
    std::ofstream ledLog;
    std::array<int, 48> pads {};
    std::array<int, 4> buttons {};
};
