#pragma once

#include "CommandLine.h"
#include "Instrument.h"
#include "MidiOutputCheck.h"

#include <functional>

// The program without a window: the instrument, loaded with the settings
// file named at start (else the one used last), connected to the Manta, and
// one line on standard output for each thing the user should read. It lives
// on the message thread; nothing here is on the playing path.
class HeadlessProgram final : private Instrument::Listener
{
public:
    struct Options
    {
        // Named on the command line, or File() to take the one used last.
        juce::File fileToLoad;
        // The MIDI destinations to connect, as "client:port" patterns: the
        // main port's and the expression port's.
        juce::StringArray connectPatterns;
        juce::StringArray expressionConnectPatterns;
        // The sources to connect to "MantaIn", as "client:port" patterns.
        juce::StringArray connectInPatterns;
        // The folder or list of sets, or File() for the settings file's folder.
        juce::File sets;
        // A Scala scale and keyboard mapping named at start, or File().
        juce::File tuning;
        juce::File keymap;
        Instrument::Options instrument;
    };

    explicit HeadlessProgram (const Options& options);
    ~HeadlessProgram() override;

    // Loads the settings file again (SIGHUP): the one in use, else the one
    // tried at start. A file that is refused leaves the settings as they are.
    void reload();

    Instrument& instrument() { return player; }

    // What the MIDI output amounts to, and what to say of it.
    MidiOutputCheck midiOutput() const;

private:
    void instrumentMessage (const juce::String& message) override;
    void loadAtStart (const juce::File& named);
    // Hands the patterns to the MIDI connections the instrument keeps.
    void keepMidiConnections (MidiIO::Port port, const juce::StringArray& patterns);
    void keepInputConnections (const juce::StringArray& patterns);

    Instrument player;
    juce::File triedAtStart;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadlessProgram)
};

// What a test variant of the program does around the run: its stand-ins
// are set up before the instrument starts and taken down after it ended.
struct HeadlessHooks
{
    std::function<void()> beforeStart;
    std::function<void (HeadlessProgram&)> started;
    std::function<void()> ending;
    std::function<void()> ended;
    // The test hears what is played through the MIDI output's observer, so
    // the program plays on without any sequencer port.
    bool hearsMidiWithoutPorts = false;
};

// The exit status when no MIDI port could be made at start (1: an error, 2:
// a wrong command line).
inline constexpr int exitWithoutMidi = 3;

// "--list": prints the sequencer's ports; the exit status (1: no sequencer).
int listSequencerPorts();

// The whole program: reads the command line, then runs on this thread's
// message loop until SIGTERM or SIGINT. Gives the exit status: 0 after a
// signal, exitWithoutMidi or SingleInstance::heldByAnotherCopyStatus.
int runHeadlessProgram (int argc, const char* const* argv, const HeadlessHooks& hooks = {});
