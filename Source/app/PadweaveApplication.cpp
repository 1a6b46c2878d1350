#include "PadweaveApplication.h"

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
    return true;
}

void PadweaveApplication::initialise (const juce::String&)
{
    MainContentComponent::StartUp startUp;
    startUp.memory = LastSettingsFile::defaultStorage();
    startUp.version = getApplicationVersion();
    const auto arguments = getCommandLineParameterArray();
    if (! arguments.isEmpty() && arguments[0].isNotEmpty())
        startUp.fileToLoad = juce::File::getCurrentWorkingDirectory().getChildFile (arguments[0].unquoted());
    mainWindow = std::make_unique<MainWindow> (getApplicationName(), startUp);
}

void PadweaveApplication::shutdown()
{
    mainWindow.reset();
}

void PadweaveApplication::anotherInstanceStarted (const juce::String&) {}

void PadweaveApplication::systemRequestedQuit()
{
    quit();
}

PadweaveApplication::MainWindow::MainWindow (const juce::String& name, const MainContentComponent::StartUp& startUp)
    : PanelWindow (name, startUp)
{
}

void PadweaveApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
