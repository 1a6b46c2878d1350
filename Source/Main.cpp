/*
 * Runs a one-window desktop application. JUCE's start macro creates the application object,
 * initialise builds the window and shutdown destroys it. Closing the window does not delete it
 * directly: the close button goes through systemRequestedQuit to quit, which ends the message
 * loop, and shutdown then resets the pointer.
 */
#include <juce_gui_basics/juce_gui_basics.h>

class PadweaveApplication final : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "Padweave"; }
    const juce::String getApplicationVersion() override { return "0.62"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String&) override
    {
        mainWindow = std::make_unique<MainWindow> (getApplicationName());
    }

    void shutdown() override { mainWindow.reset(); }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }

    class MainWindow final : public juce::DocumentWindow
    {
    public:
        explicit MainWindow (const juce::String& name)
            : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
        {
            setUsingNativeTitleBar (true);
            centreWithSize (600, 600);
            setResizable (true, true);
            // The order is minimum width and height, then maximum, so the 600 by 600 starting size
            // lies inside the range.
            setResizeLimits (500, 500, 1200, 1200);
            setVisible (true);
        }

        void closeButtonPressed() override
        {
            juce::JUCEApplication::getInstance()->systemRequestedQuit();
        }

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainWindow)
    };

private:
    std::unique_ptr<MainWindow> mainWindow;
};

START_JUCE_APPLICATION (PadweaveApplication)
