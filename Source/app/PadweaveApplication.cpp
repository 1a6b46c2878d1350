#include "PadweaveApplication.h"

#include "CommandLine.h"

#include <csignal>
#include <iostream>

const juce::String PadweaveApplication::getApplicationName()
{
    return JUCE_APPLICATION_NAME_STRING;
}

const juce::String PadweaveApplication::getApplicationVersion()
{
    // The build gives the project's version.
    return JUCE_APPLICATION_VERSION_STRING;
}

bool PadweaveApplication::moreThanOneInstanceAllowed()
{
    // One copy per user all the same: SingleInstance does on Linux what
    // JUCE's handling does not (see there).
    return true;
}

void PadweaveApplication::initialise (const juce::String&)
{
    // A reader of standard output that went away must not kill the program;
    // the output log drops its lines instead.
    std::signal (SIGPIPE, SIG_IGN);

    // Without an X server there is nothing to show: say so before anything
    // starts, rather than build an instrument nobody can see.
    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        std::cerr << "no display: use padweave-headless for a board without a screen" << std::endl;
        endAtOnce (1);
        return;
    }

    Instrument::Options options;
    options.memory = LastSettingsFile::defaultStorage();
    options.recovery = options.memory.getSiblingFile ("recovery.manta");
    const auto request = requestOfCommandLine();
    MainContentComponent::StartUp startUp;
    startUp.fileToLoad = request.settingsFile;
    startUp.version = getApplicationVersion();

    instance = std::make_unique<SingleInstance> (options.memory.getParentDirectory(), CommandLine::Program::window);
    if (const auto holder = instance->holder(); holder && holder->program != CommandLine::Program::window)
    {
        // The program without a window takes nothing from a window: only one may play.
        std::cerr << "Padweave: the Manta is played by " << holder->describe() << "; end it to play with the window"
                  << std::endl;
        endAtOnce (SingleInstance::heldByAnotherCopyStatus);
        return;
    }
    if (! instance->isFirst())
    {
        const bool handedOver = instance->handOver (request);
        const char* what = request.tuning != juce::File() ? ": the files named were handed to it"
                           : request.settingsFile != juce::File() ? ": the settings file was handed to it"
                                                                  : ": brought to the front";
        std::cerr << "Padweave is already running" << (handedOver ? what : ", but it did not answer") << std::endl;
        quit();
        return;
    }
    instance->onRequest = [this] (const SingleInstance::Request& r) { anotherStartAsked (r); };
    terminationSignals = std::make_unique<TerminationSignals> ([this] (int) { endBySignal(); });

    instrument = std::make_unique<Instrument> (options);
    mainWindow = std::make_unique<MainWindow> (*instrument, startUp);

    // A tuning named on the command line plays over the one the settings
    // bring, and counts as a change to them.
    if (request.tuning != juce::File())
        instrument->loadTuningFiles (request.tuning, request.keymap);

    // The sets the Manta and a host switch between: those named, else the
    // files beside the settings file loaded at start.
    const auto sets = CommandLine::parse (CommandLine::Program::window, getCommandLineParameterArray()).sets;
    instrument->useSets (sets.isNotEmpty() ? juce::File::getCurrentWorkingDirectory().getChildFile (sets)
                                           : instrument->defaultSetFolder ({}));
}

void PadweaveApplication::endAtOnce (int status)
{
    setApplicationReturnValue (status);
    quit();
}

SingleInstance::Request PadweaveApplication::requestOfCommandLine() const
{
    // main() has refused the command lines that ask for anything else.
    const auto parsed = CommandLine::parse (CommandLine::Program::window, getCommandLineParameterArray());
    const auto here = juce::File::getCurrentWorkingDirectory();
    const auto fileOf = [&here] (const juce::String& name) { return name.isEmpty() ? juce::File() : here.getChildFile (name); };
    return { fileOf (parsed.file), fileOf (parsed.tuning), fileOf (parsed.keymap) };
}

void PadweaveApplication::endBySignal()
{
    // Nobody may be there to answer a question: what is unsaved is kept.
    if (instrument != nullptr)
        instrument->keepUnsavedSettingsForNextStart();
    quit();
}

void PadweaveApplication::shutdown()
{
    mainWindow.reset();
    instrument.reset();
    terminationSignals.reset();
    instance.reset();
}

void PadweaveApplication::anotherInstanceStarted (const juce::String&)
{
    // JUCE's own hand-over is not used (see SingleInstance).
}

void PadweaveApplication::anotherStartAsked (const SingleInstance::Request& request)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->toFront (true);
    if (request.settingsFile != juce::File())
        mainWindow->panel().loadFileFromAnotherStart (request.settingsFile);
    if (request.tuning != juce::File())
        instrument->loadTuningFiles (request.tuning, request.keymap);
}

void PadweaveApplication::systemRequestedQuit()
{
    if (mainWindow != nullptr && ! mainWindow->panel().readyToQuit())
        return;
    quit();
}

PadweaveApplication::MainWindow::MainWindow (Instrument& instrumentToShow, const MainContentComponent::StartUp& startUp)
    : PanelWindow (instrumentToShow, startUp)
{
}

void PadweaveApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
