/*
 * Plays an end-to-end script against the headless program: every 20 ms the timer carries out new
 * commands, rewrites state.txt and logs the LED frames. What `script` does not handle itself goes
 * to runInputCommand, which hands MIDI to the instrument's host input. `program` is set between
 * attach and stopDriving; outside that, commands and state are passed over.
 */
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
    // The observer is not removed again, so the driver has to outlive the instrument.
    InstrumentProbe::engine (program->instrument()).midiOutput().addObserver (&script);
    startTimer (20);
}

void HeadlessDriver::stopDriving()
{
    stopTimer();
    // Written while `program` is still set, since writeState does nothing without it.
    writeState();
    program = nullptr;
}

void HeadlessDriver::writeFinalFrames()
{
    script.appendNewFrames();
}

void HeadlessDriver::timerCallback()
{
    script.runNewCommands ([this] (const juce::StringArray& words) { runInputCommand (words); });
    writeState();
    script.appendNewFrames();
}

void HeadlessDriver::runInputCommand (const juce::StringArray& words)
{
    // "midi-in program <n>" and "midi-in note <channel> <note> <velocity>":
    // what a host sends to "MantaIn", handed in as its port would hand it.
    if (program == nullptr || words[0] != "midi-in")
        return;
    // The words count from "midi-in": "midi-in note 2 60 100" becomes a note-on on channel 2, note
    // 60, velocity 100. A program change goes in on channel 1.
    auto& input = InstrumentProbe::hostInput (program->instrument());
    if (words[1] == "program")
        input.take (juce::MidiMessage::programChange (1, words[2].getIntValue()));
    else if (words[1] == "note")
        input.take (juce::MidiMessage::noteOn (words[2].getIntValue(), words[3].getIntValue(),
                                               static_cast<juce::uint8> (words[4].getIntValue())));
}

void HeadlessDriver::writeState()
{
    if (program == nullptr)
        return;
    juce::String state;
    state << "commands=" << script.commandsDone() << "\n"
          << "deviceState=" << DeviceScript::nameOf (program->instrument().deviceStatus().state) << "\n"
          << "settingsFile=" << program->instrument().settingsFile().getFileName() << "\n"
          << "set=" << program->instrument().setSwitcher().current() << "\n";
    script.writeState (state);
}
