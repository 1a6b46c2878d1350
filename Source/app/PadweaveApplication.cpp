#include "PadweaveApplication.h"

#include "MainComponent.h"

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
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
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

PadweaveApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setResizable (true, true);
    setResizeLimits (500, 500, 1200, 1200);
    setVisible (true);
}

void PadweaveApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
