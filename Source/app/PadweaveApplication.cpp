#include "PadweaveApplication.h"

#include "TuningArguments.h"
#include "TuningMenu.h"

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

    MainContentComponent::StartUp startUp;
    startUp.memory = LastSettingsFile::defaultStorage();
    startUp.fileToLoad = fileNamedOnCommandLine();
    startUp.recovery = startUp.memory.getSiblingFile ("recovery.manta");
    startUp.version = getApplicationVersion();

    instance = std::make_unique<SingleInstance> (startUp.memory.getParentDirectory());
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

    mainWindow = std::make_unique<MainWindow> (startUp);

    // A tuning named on the command line plays over the one the settings bring.
    auto arguments = getCommandLineParameterArray();
    const auto tuning = TuningArguments::takeFrom (arguments);
    if (tuning.problem.isNotEmpty())
        std::cerr << "Padweave: " << tuning.problem << std::endl;
    else if (tuning.scale != juce::File())
        TuningMenu::loadFiles (mainWindow->panel().manta, tuning.scale, tuning.keymap);
}

juce::File PadweaveApplication::fileNamedOnCommandLine() const
{
    auto arguments = getCommandLineParameterArray();
    TuningArguments::takeFrom (arguments);
    if (arguments.isEmpty() || arguments[0].isEmpty())
        return {};
    return juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0].unquoted());
}

void PadweaveApplication::endBySignal()
{
    // Nobody may be there to answer a question: what is unsaved is kept.
    if (mainWindow != nullptr)
        mainWindow->panel().keepUnsavedSettingsForNextStart();
    quit();
}

void PadweaveApplication::shutdown()
{
    mainWindow.reset();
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

PadweaveApplication::MainWindow::MainWindow (const MainContentComponent::StartUp& startUp) : PanelWindow (startUp) {}

void PadweaveApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
