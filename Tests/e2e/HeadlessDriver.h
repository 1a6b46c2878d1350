#pragma once

#include "DeviceScript.h"
#include "HeadlessProgram.h"

// Drives the headless program from its end-to-end test script through files
// in one folder, as E2EDriver does the window: the device's commands,
// midi.txt and leds.txt as DeviceScript has them, and state.txt rewritten
// continuously with the commands carried out, the device's state and the
// settings file in use, and the set in use. It also takes "midi-in ..."
// commands: messages a host sends to "MantaIn".
class HeadlessDriver final : private juce::Timer
{
public:
    HeadlessDriver (const juce::File& folder, const juce::String& serial);
    ~HeadlessDriver() override;

    void plugDevice();
    void attach (HeadlessProgram& program);
    // Before the instrument goes; its last notes are still recorded.
    void stopDriving();
    // Records the frames written while the instrument was taken down.
    void writeFinalFrames();

private:
    void timerCallback() override;
    void writeState();
    void runInputCommand (const juce::StringArray& words);

    DeviceScript script;
    HeadlessProgram* program = nullptr;
};
