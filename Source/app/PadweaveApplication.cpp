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

    Instrument::Options options;
    options.memory = LastSettingsFile::defaultStorage();
    options.recovery = options.memory.getSiblingFile ("recovery.manta");
    MainContentComponent::StartUp startUp;
    startUp.fileToLoad = fileNamedOnCommandLine();
    startUp.version = getApplicationVersion();

    instance = std::make_unique<SingleInstance> (options.memory.getParentDirectory());
    if (! instance->isFirst())
    {
        const bool handedOver = instance->handOver (startUp.fileToLoad.getFullPathName());
        std::cerr << "Padweave is already running"
                  << (handedOver ? (startUp.fileToLoad == juce::File() ? ": brought to the front" : ": the settings file was handed to it")
                                 : ", but it did not answer")
                  << std::endl;
        quit();
        return;
    }
    instance->onMessage = [this] (const juce::String& message) { anotherInstanceStarted (message); };
    terminationSignals = std::make_unique<TerminationSignals> ([this] (int) { endBySignal(); });

    instrument = std::make_unique<Instrument> (options);
    mainWindow = std::make_unique<MainWindow> (*instrument, startUp);

    // A tuning named on the command line plays over the one the settings
    // bring, and counts as a change to them.
    const auto parsed = CommandLine::parse (CommandLine::Program::window, getCommandLineParameterArray());
    if (parsed.tuning.isNotEmpty())
    {
        const auto here = juce::File::getCurrentWorkingDirectory();
        instrument->loadTuningFiles (here.getChildFile (parsed.tuning),
                                     parsed.keymap.isEmpty() ? juce::File() : here.getChildFile (parsed.keymap));
    }
}

juce::File PadweaveApplication::fileNamedOnCommandLine() const
{
    // main() has refused the command lines that ask for anything else.
    const auto parsed = CommandLine::parse (CommandLine::Program::window, getCommandLineParameterArray());
    if (parsed.file.isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (parsed.file);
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

void PadweaveApplication::anotherInstanceStarted (const juce::String& message)
{
    if (mainWindow == nullptr)
        return;
    mainWindow->toFront (true);
    // The message is the absolute path of the file the other start named, or empty.
    if (! juce::File::isAbsolutePath (message))
        return;
    mainWindow->panel().loadFileFromAnotherStart (juce::File (message));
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
