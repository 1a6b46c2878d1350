#pragma once

#include "OutputLog.h"
#include "PanelWindow.h"
#include "SingleInstance.h"
#include "TerminationSignals.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application: one window holding the main panel; closing it quits. A
// settings file named as the first argument is loaded at start; without one,
// the settings file used last is. One copy runs per user: a second start
// hands its settings file and tuning to the running copy and ends. SIGTERM, SIGHUP and
// SIGINT end the program as closing the window does.
class PadweaveApplication : public juce::JUCEApplication
{
public:
    PadweaveApplication() = default;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    class MainWindow final : public PanelWindow
    {
    public:
        MainWindow (Instrument& instrument, const MainContentComponent::StartUp& startUp);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

protected:
    // The instrument first, then the window that shows it; taken down the other way round.
    std::unique_ptr<Instrument> instrument;
    std::unique_ptr<MainWindow> mainWindow;

private:
    // What the command line named, as absolute paths.
    SingleInstance::Request requestOfCommandLine() const;
    // What a later start named: shown at the front, its files loaded.
    void anotherStartAsked (const SingleInstance::Request& request);
    // On SIGTERM, SIGHUP or SIGINT: ends the program in order, asking nothing.
    void endBySignal();
    // Before anything started: ends with the status.
    void endAtOnce (int status);

    // Everything written to std::cout goes through the output log, so that
    // no thread ever waits for a reader of standard output.
    StandardOutputCapture outputCapture;
    std::unique_ptr<SingleInstance> instance;
    std::unique_ptr<TerminationSignals> terminationSignals;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadweaveApplication)
};
