/*
 * Remembers the last settings file and the window bounds between runs, as text values under two
 * keys. Writing goes through store, which saves at once, and reading checks the text before using
 * it. Without storage everything still works, but nothing is kept.
 */
#include "LastSettingsFile.h"

namespace
{
const char* const lastFileKey = "lastSettingsFile";
const char* const windowBoundsKey = "windowBounds";
} // namespace

juce::File LastSettingsFile::defaultStorage()
{
    // JUCE's own config folder looks at user-dirs.dirs only; the environment
    // variable comes first, as everywhere on the desktop.
    const auto fromEnvironment = juce::SystemStats::getEnvironmentVariable ("XDG_CONFIG_HOME", {});
    // An unset, empty or relative variable fails this test, and JUCE's folder is used.
    const auto config = juce::File::isAbsolutePath (fromEnvironment)
                            ? juce::File (fromEnvironment)
                            : juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    return config.getChildFile ("Padweave").getChildFile ("Padweave.settings");
}

LastSettingsFile::LastSettingsFile (const juce::File& storage)
{
    // An empty File leaves properties null, which the methods take to mean that nothing is stored:
    // reads give empty results and writes do nothing.
    if (storage != juce::File())
        properties = std::make_unique<ConfigFile> (storage);
}

LastSettingsFile::~LastSettingsFile() = default;

juce::File LastSettingsFile::file() const
{
    if (properties == nullptr)
        return {};
    const auto path = properties->getValue (lastFileKey);
    // A missing key gives an empty path, which ends as an empty File like any relative path.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String LastSettingsFile::remember (const juce::File& settingsFile)
{
    return store (lastFileKey, settingsFile.getFullPathName());
}

juce::Rectangle<int> LastSettingsFile::windowBounds() const
{
    if (properties == nullptr)
        return {};
    // Four whole numbers, "x y width height"; anything else is no bounds.
    const auto numbers = juce::StringArray::fromTokens (properties->getValue (windowBoundsKey), " ", "");
    if (numbers.size() != 4)
        return {};
    // Six characters at most keep each number well inside the range of int. A minus is allowed, so
    // "-1200 40 800 600" is accepted for a window on a screen to the left.
    for (const auto& number : numbers)
        if (! number.containsOnly ("-0123456789") || number.length() > 6)
            return {};
    return { numbers[0].getIntValue(), numbers[1].getIntValue(), numbers[2].getIntValue(), numbers[3].getIntValue() };
}

void LastSettingsFile::rememberWindowBounds (juce::Rectangle<int> bounds)
{
    // Rectangle's toString writes the four numbers separated by spaces, the form that windowBounds
    // reads.
    store (windowBoundsKey, bounds.toString());
}

juce::String LastSettingsFile::store (const char* key, const juce::String& value)
{
    if (properties == nullptr)
        return {};
    properties->setValue (key, value);
    return properties->save();
}

juce::String LastSettingsFile::problemAtStart() const
{
    return properties == nullptr ? juce::String() : properties->problemAtStart();
}
