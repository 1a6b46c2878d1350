#include "LastSettingsFile.h"

namespace
{
const char* const lastFileKey = "lastSettingsFile";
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
        properties = std::make_unique<ConfigFile> (storage);
}

LastSettingsFile::~LastSettingsFile() = default;

juce::File LastSettingsFile::file() const
{
    if (properties == nullptr)
        return {};
    const auto path = properties->getValue (lastFileKey);
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String LastSettingsFile::remember (const juce::File& settingsFile)
{
    if (properties == nullptr)
        return {};
    properties->setValue (lastFileKey, settingsFile.getFullPathName());
    return properties->save();
}

juce::String LastSettingsFile::problemAtStart() const
{
    return properties == nullptr ? juce::String() : properties->problemAtStart();
}
