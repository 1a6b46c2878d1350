// The headless program as it runs for its end-to-end test: the real program,
// with the virtual Manta and a driver that the test script talks to through
// files.

#include "HeadlessDriver.h"

#include <memory>

int main (int argc, char* argv[])
{
    std::unique_ptr<HeadlessDriver> driver;
    HeadlessHooks hooks;
    hooks.hearsMidiWithoutPorts = true;
    hooks.beforeStart = [&driver] {
        const juce::File folder (juce::SystemStats::getEnvironmentVariable ("PADWEAVE_E2E_DIR", "/tmp/padweave-headless-e2e"));
        folder.createDirectory();
        driver = std::make_unique<HeadlessDriver> (folder, juce::SystemStats::getEnvironmentVariable ("PADWEAVE_E2E_SERIAL", "1234"));
        // Started with no Manta, it is plugged in later by the script's "plug".
        if (juce::SystemStats::getEnvironmentVariable ("PADWEAVE_E2E_UNPLUGGED", "").isEmpty())
            driver->plugDevice();
    };
    hooks.started = [&driver] (HeadlessProgram& program) { driver->attach (program); };
    hooks.ending = [&driver] { driver->stopDriving(); };
    hooks.ended = [&driver] {
        if (driver != nullptr)
            driver->writeFinalFrames();
        driver.reset();
    };
    return runHeadlessProgram (argc, argv, hooks);
}
