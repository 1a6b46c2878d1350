#pragma once

#include "MidiIO.h"
#include "MyManta.h"

#include <juce_core/juce_core.h>

#include <array>
#include <fstream>
#include <functional>
#include <mutex>

// What the end-to-end drivers of both programs share, none of it needing a
// window: the virtual Manta played from the lines a test script appends to
// commands.txt, every MIDI message written to midi.txt and every LED frame
// to leds.txt, and the state file the script reads. Device commands:
// "press <pad> <value>", "release <pad>", "button <0-3> <value>" (0
// releases), "unplug", "plug", "plug-locked" (a Manta the user may not open),
// "unlock" (now they may), "fail-writes refused|gone|none" (how the device
// answers LED reports), "hang-writes <ms>" (each LED report blocks that
// long; 0 ends it).
class DeviceScript final : public MidiIO::Observer
{
public:
    DeviceScript (const juce::File& folder, const juce::String& serial);

    void plugDevice();

    // Keeps the device reporting (a real Manta reports its state all the
    // time, touched or not, so the first report after a connection shows the
    // pads as they are) and carries out the script's new commands: the
    // device's here, the others through `otherCommand`.
    void runNewCommands (const std::function<void (const juce::StringArray& words)>& otherCommand);
    int commandsDone() const { return done; }

    void appendNewFrames();
    // Replaces state.txt in one step: a script reading in between never
    // finds it missing or half written.
    void writeState (const juce::String& state) const;

    // The state's name as the scripts read it, e.g. "foundButNotOpenable".
    static const char* nameOf (DeviceState state);

    void midiSent (MidiIO::Port port, const juce::MidiMessage& message, bool portOpen) override;

private:
    bool runDeviceCommand (const juce::StringArray& words);
    void queueState();

    juce::File folder;
    juce::String serial;
    int device = 0;
    int done = 0;
    size_t framesLogged = 0;
    std::mutex midiMutex;
    std::ofstream midiLog;
    std::ofstream ledLog;
    std::array<int, 48> pads {};
    std::array<int, 4> buttons {};
};
