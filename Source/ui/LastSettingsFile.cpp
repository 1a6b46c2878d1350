#include "LastSettingsFile.h"

namespace
{
const char* const lastFileKey = "lastSettingsFile";

juce::PropertiesFile::Options storageOptions()
{
    juce::PropertiesFile::Options options;
    options.applicationName = "Padweave";
    options.filenameSuffix = ".settings";
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.millisecondsBeforeSaving = -1;
    return options;
}
} // namespace

juce::File LastSettingsFile::defaultStorage()
{
    // JUCE's own config folder looks at user-dirs.dirs only; the environment
    // variable comes first, as everywhere on the desktop.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    const auto config = juce::File::isAbsolutePath (fromEnvironment)
                            ? juce::File (fromEnvironment)
                            : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return config.getChildFile ("Padweave").getChildFile ("Padweave.settings");
}

LastSettingsFile::LastSettingsFile (const juce::File& storage)
{
    if (storage != juce::File())
        properties = std::make_unique<juce::PropertiesFile> (storage, storageOptions());
}

LastSettingsFile::~LastSettingsFile() = default;

juce::File LastSettingsFile::file() const
{
    if (properties == nullptr)
        return {};
    const auto path = properties->getValue (lastFileKey);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void LastSettingsFile::remember (const juce::File& settingsFile)
{
    if (properties == nullptr)
        return;
    properties->setValue (lastFileKey, settingsFile.getFullPathName());
    // A first run has no config folder yet.
    properties->getFile().getParentDirectory().createDirectory();
    properties->saveIfNeeded();
}
