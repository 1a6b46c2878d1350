// The application as it runs for the end-to-end test: the real program, with
// the virtual Manta and a driver that the test script talks to through files.

#include "E2EDriver.h"
#include "PadweaveApplication.h"

class E2EApplication final : public PadweaveApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        const juce::File folder (juce::SystemStats::getEnvironmentVariable ("PADWEAVE_E2E_DIR", "/tmp/padweave-e2e"));
        folder.createDirectory();
        driver = std::make_unique<E2EDriver> (folder, juce::SystemStats::getEnvironmentVariable ("PADWEAVE_E2E_SERIAL", "1234"));
        driver->plugDevice();

        PadweaveApplication::initialise (commandLine);

        // A second start hands over and ends without a window.
        if (mainWindow != nullptr)
            driver->attach (mainWindow->panel());
    }

    void shutdown() override
    {
        driver->stopDriving();
        PadweaveApplication::shutdown();
        driver->writeFinalFrames();
        driver.reset();
    }

private:
    std::unique_ptr<E2EDriver> driver;
};

START_JUCE_APPLICATION (E2EApplication)
