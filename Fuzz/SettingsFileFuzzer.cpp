// Feeds arbitrary bytes, as a file on disk, to the two readers of the
// program's XML files: the settings-file loader and the config file.
// A settings file is either applied whole or rejected with the model
// untouched; a config file is either read, and then survives being written
// and read again, or set aside with a message. A crash, a hang, a sanitizer
// report or a broken promise is a finding.

#include "ConfigFile.h"
#include "MantaData.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
juce::ScopedJuceInitialiser_GUI* juceRunning = nullptr;
MantaData* model = nullptr;
MantaSettings startingPoint;
bool modelChanged = true;
juce::File folder;
std::string folderPath; // for the exit, without JUCE

void writeInput (const juce::File& file, const uint8_t* data, size_t size)
{
    file.deleteFile();
    juce::FileOutputStream out (file);
    if (! out.openedOk() || ! out.write (data, size))
        __builtin_trap(); // the fuzzer's own folder must be writable
}

void loadSettingsFile (const uint8_t* data, size_t size)
{
    // Applying is slow; only a file that loaded changed the model.
    if (modelChanged)
    {
        startingPoint.channel = 7;
        startingPoint.isoNote[3] = 99;
        model->apply (startingPoint);
    }

    const auto file = folder.getChildFile ("fuzz.manta");
    writeInput (file, data, size);
    const auto result = model->loadFromFile (file);
    modelChanged = result.outcome == FileResult::succeeded;

    if (result.outcome == FileResult::failed && model->snapshot() != startingPoint)
        __builtin_trap(); // a rejected file changed the model
    if (result.outcome == FileResult::cancelled)
        __builtin_trap();
    if (result.message.contains ("()"))
        __builtin_trap(); // a reason left empty
}

void readConfigFile (const uint8_t* data, size_t size)
{
    const auto file = folder.getChildFile ("Padweave.settings");
    const auto setAside = file.getSiblingFile (file.getFileName() + ConfigFile::damagedSuffix);
    setAside.deleteFile();
    writeInput (file, data, size);

    ConfigFile config (file);
    if (config.problemAtStart().isNotEmpty())
    {
        if (file.exists() || ! setAside.existsAsFile())
            __builtin_trap(); // a damaged file must be out of the way of the next start
        return;
    }

    // What was read is written back and read again unchanged.
    const auto remembered = config.getValue ("lastSettingsFile");
    config.setValue ("written", "by the fuzzer");
    if (config.save().isNotEmpty())
        __builtin_trap();
    const ConfigFile again (file);
    if (again.problemAtStart().isNotEmpty() || again.getValue ("lastSettingsFile") != remembered
        || again.getValue ("written") != "by the fuzzer")
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Both live until the process ends: the fuzzer exits without unwinding,
    // and JUCE's own statics may already be gone by the time static
    // destructors would run.
    juceRunning = new juce::ScopedJuceInitialiser_GUI();
    model = new MantaData();

    // In memory where there is such a folder: every save is flushed to the disk.
    const juce::File shared ("/dev/shm");
    const auto base = shared.isDirectory() ? shared : juce::File::getSpecialLocation (juce::File::tempDirectory);
    folder = base.getChildFile ("padweave-fuzz-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                + juce::String (juce::Random::getSystemRandom().nextInt()));
    folder.createDirectory();
    folderPath = folder.getFullPathName().toStdString();
    std::atexit ([] {
        std::error_code ignored;
        std::filesystem::remove_all (folderPath, ignored);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    loadSettingsFile (data, size);
    readConfigFile (data, size);
    return 0;
}
