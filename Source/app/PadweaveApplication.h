#pragma once

#include "PanelWindow.h"

#include <juce_gui_basics/juce_gui_basics.h>

// The application: one window holding the main panel; closing it quits. A
// settings file named as the first argument is loaded at start; without one,
// the settings file used last is.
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
        MainWindow (const juce::String& name, const MainContentComponent::StartUp& startUp);
        void closeButtonPressed() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

protected:
    std::unique_ptr<MainWindow> mainWindow;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PadweaveApplication)
};
