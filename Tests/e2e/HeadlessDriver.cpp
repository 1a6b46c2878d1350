#include "InstrumentProbe.h"
#include "HeadlessDriver.h"

HeadlessDriver::HeadlessDriver (const juce::File& folder, const juce::String& serial) : script (folder, serial)
{
}

HeadlessDriver::~HeadlessDriver()
{
    stopTimer();
}

void HeadlessDriver::plugDevice()
{
    script.plugDevice();
}

void HeadlessDriver::attach (HeadlessProgram& programToDrive)
{
    program = &programToDrive;
    InstrumentProbe::engine (program->instrument()).midiOutput().addObserver (&script);
    startTimer (20);
}

void HeadlessDriver::stopDriving()
{
    stopTimer();
    writeState();
    program = nullptr;
}

void HeadlessDriver::writeFinalFrames()
{
    script.appendNewFrames();
}

void HeadlessDriver::timerCallback()
{
    script.runNewCommands ({});
    writeState();
    script.appendNewFrames();
}

void HeadlessDriver::writeState()
{
    if (program == nullptr)
        return;
    juce::String state;
    state << "commands=" << script.commandsDone() << "\n"
          << "deviceState=" << DeviceScript::nameOf (program->instrument().deviceStatus().state) << "\n"
          << "settingsFile=" << program->instrument().settingsFile().getFileName() << "\n";
    script.writeState (state);
}
