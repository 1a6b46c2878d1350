#include "HeadlessProgram.h"

#include "DebugLines.h"
#include "OutputLog.h"
#include "ProcessStart.h"
#include "SequencerPortList.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <csignal>
#include <iostream>
#include <memory>

namespace
{
void say (const juce::String& line)
{
    logLine (line.toStdString(), "\n");
}
} // namespace

HeadlessProgram::HeadlessProgram (const Options& options) : player (options.instrument)
{
    player.addListener (this);
    loadAtStart (options.fileToLoad);
    // A tuning named at start plays over the one the settings file brings.
    if (options.tuning != juce::File())
        player.loadTuningFiles (options.tuning, options.keymap);
    const auto setsLine = player.useSets (options.sets != juce::File() ? options.sets : player.defaultSetFolder (triedAtStart));
    if (setsLine.isNotEmpty())
        say (setsLine);
    keepMidiConnections (MidiIO::Port::main, options.connectPatterns);
    keepMidiConnections (MidiIO::Port::expression, options.expressionConnectPatterns);
    keepInputConnections (options.connectInPatterns);
    player.connect();
}

HeadlessProgram::~HeadlessProgram()
{
    player.removeListener (this);
}

MidiOutputCheck HeadlessProgram::midiOutput() const
{
    return MidiOutputCheck::of (player.isPortOpen (MidiIO::Port::main), player.isPortOpen (MidiIO::Port::expression),
                                [] { return whySequencerUnusable(); });
}

void HeadlessProgram::instrumentMessage (const juce::String& message)
{
    say (message);
}

void HeadlessProgram::loadAtStart (const juce::File& named)
{
    // Loaded as the window loads it at start, with the same lines: a file
    // refused, or a damaged memory of the last one, is said with its reason.
    triedAtStart = player.settingsFileAtStart (named);
    if (triedAtStart == juce::File())
        say ("No settings file named and none used before: playing the default settings");
    player.loadAtStart (named);
}

void HeadlessProgram::reload()
{
    const auto file = player.settingsFile() != juce::File() ? player.settingsFile() : triedAtStart;
    if (file == juce::File())
    {
        say ("No settings file to load again: playing the default settings");
        return;
    }
    say ("Loading \"" + file.getFullPathName() + "\" again");
    if (! player.loadSettingsFile (file))
        say ("Playing on with the settings in use");
}

void HeadlessProgram::keepMidiConnections (MidiIO::Port port, const juce::StringArray& patterns)
{
    // Patterns named at start replace the port's choices and are
    // remembered, as ticking them in the window's menu would be; without
    // any, the choices of the last run stay.
    if (patterns.isEmpty())
        return;
    player.midiConnections().choose (port, patterns);
    for (const auto& pattern : patterns)
        say (MidiIO::portName (port) + " is kept connected to what matches \"" + pattern + "\"");
}

int listSequencerPorts()
{
    const auto ports = sequencerportlist::readFromAlsa();
    if (! ports)
    {
        std::cerr << CommandLine::executableName (CommandLine::Program::headless)
                  << ": no MIDI sequencer to list: " << whySequencerUnusable() << std::endl;
        return 1;
    }
    std::cout << sequencerportlist::describe (*ports) << std::flush;
    return 0;
}

void HeadlessProgram::keepInputConnections (const juce::StringArray& patterns)
{
    // As for the outputs: named at start, they replace the last run's choices.
    if (patterns.isEmpty())
        return;
    player.midiInputConnections().choose (MidiIO::Port::main, patterns);
    for (const auto& pattern : patterns)
        say (HostMidiInput::portName() + " is kept connected from what matches \"" + pattern + "\"");
}

int runHeadlessProgram (int argc, const char* const* argv, const HeadlessHooks& hooks)
{
    constexpr auto program = CommandLine::Program::headless;
    processstart::prepare ("padweave-headless");
    const auto commandLine = CommandLine::parse (program, argc, argv);
    if (commandLine.action == CommandLine::Action::listPorts)
        return listSequencerPorts();
    if (commandLine.action != CommandLine::Action::run)
        return CommandLine::answer (program, commandLine, std::cout, std::cerr);
    // Before anything is made: the model says much as it is built.
    debuglines::show (commandLine.verbose);

    // A reader of standard output that went away must not kill the program;
    // the output log drops its lines instead.
    std::signal (SIGPIPE, SIG_IGN);

    HeadlessProgram::Options options;
    if (commandLine.file.isNotEmpty())
        options.fileToLoad = juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.file);
    options.connectPatterns = commandLine.connectPatterns;
    options.expressionConnectPatterns = commandLine.expressionConnectPatterns;
    options.connectInPatterns = commandLine.connectInPatterns;
    const auto here = juce::File::getCurrentWorkingDirectory();
    if (commandLine.sets.isNotEmpty())
        options.sets = here.getChildFile (commandLine.sets);
    if (commandLine.tuning.isNotEmpty())
        options.tuning = here.getChildFile (commandLine.tuning);
    if (commandLine.keymap.isNotEmpty())
        options.keymap = here.getChildFile (commandLine.keymap);
    // The same place as the window's, so that a board set up with the window
    // plays the same settings without it.
    options.instrument.memory = LastSettingsFile::defaultStorage();

    int status = 0;
    // The message loop of juce_events alone: no window system is touched.
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    // One copy per user, with or without a window, in the window's folder.
    auto instance = std::make_unique<SingleInstance> (options.instrument.memory.getParentDirectory(), program);
    if (! instance->isFirst())
    {
        const auto holder = instance->holder();
        std::cerr << CommandLine::executableName (program) << ": the Manta is played by "
                  << (holder ? holder->describe() : juce::String ("another copy of Padweave, still starting"))
                  << "; not starting a second copy" << std::endl;
        status = SingleInstance::heldByAnotherCopyStatus;
    }
    else
    {
        // Everything written to std::cout goes through the output log, so
        // that no thread ever waits for a reader of standard output.
        StandardOutputCapture outputCapture;
        try
        {
            // First of all, so that a signal during the start is not fatal:
            // it waits in the signal pipe until the loop runs.
            std::unique_ptr<HeadlessProgram> headless;
            TerminationSignals signals (
                [] (int signal) {
                    say (juce::String ("Ending on ") + (signal == SIGINT ? "SIGINT" : signal == SIGTERM ? "SIGTERM" : "a signal"));
                    juce::MessageManager::getInstance()->stopDispatchLoop();
                },
                [&headless] {
                    try
                    {
                        if (headless != nullptr)
                            headless->reload();
                    }
                    catch (const std::exception& error)
                    {
                        say (juce::String ("Error: ") + error.what());
                    }
                });

            if (hooks.beforeStart)
                hooks.beforeStart();
            headless = std::make_unique<HeadlessProgram> (options);
            const auto midiOutput = headless->midiOutput();
            if (midiOutput.line.isNotEmpty())
                say (midiOutput.line);
            if (midiOutput.verdict == MidiOutputCheck::Verdict::refuse && ! hooks.hearsMidiWithoutPorts)
            {
                say ("Not playing: without a MIDI port nothing played could be heard");
                headless.reset();
                status = exitWithoutMidi;
            }
            else
            {
                say (CommandLine::versionLine (program) + " is playing; SIGHUP loads the settings file again");
                if (hooks.started)
                    hooks.started (*headless);

                juce::MessageManager::getInstance()->runDispatchLoop();

                if (hooks.ending)
                    hooks.ending();
                // The instrument ends its notes and darkens the LEDs as it goes.
                headless.reset();
            }
        }
        catch (const std::exception& error)
        {
            std::cerr << CommandLine::executableName (program) << ": " << error.what() << std::endl;
            status = 1;
        }
        if (hooks.ended)
            hooks.ended();
    }
    instance.reset();
    juce::DeletedAtShutdown::deleteAll();
    juce::MessageManager::deleteInstance();
    return status;
}
