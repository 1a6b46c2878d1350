/*
 * Keeps a few values between runs as text in one file: the last settings file, the window's place
 * and the MIDI choices of each port. Each write goes through store(), which saves at once and
 * returns why it failed, or an empty string. Paths and window numbers are checked when read, and
 * unusable ones come back as empty values. Built with an empty File there is no storage: reads
 * give nothing and writes are dropped without complaint.
 */
#include "LastSettingsFile.h"

#include "OutsideText.h"
#include "StrictNumber.h"

#include <algorithm>
#include <cstdlib>
#include <optional>

namespace
{
// Values are found again by these exact keys; under a renamed key, what earlier runs stored would
// no longer be read.
const char* const lastFileKey = "lastSettingsFile";
const char* const windowBoundsKey = "windowBounds";
// Followed by the port's name; one destination a line.
const juce::String midiDestinationsKey ("midiTo");

// A window's place and size as the window writes them: whole pixels, within
// any screen there is.
std::optional<int> coordinateOf (const juce::String& token)
{
    constexpr long long farthest = 999999;
    const auto value = strictnumber::whole (token);
    // Both limits are included: 999999 passes and 1000000 does not. The range also ensures that
    // the cast to int below loses nothing.
    if (! value || *value < -farthest || *value > farthest)
        return std::nullopt;
    return static_cast<int> (*value);
}
} // namespace

juce::File LastSettingsFile::defaultStorage()
{
    // JUCE's own config folder looks at user-dirs.dirs only; the environment
    // variable comes first, as everywhere on the desktop.
    const auto fromEnvironment = outsidetext::strict (std::getenv ("XDG_CONFIG_HOME")).value_or (juce::String());
    // An unset, empty or relative value falls back to JUCE's folder. With /cfg in the variable the
    // result is /cfg/Padweave/Padweave.settings.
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
    // A missing entry or a relative path gives File(). Whether the file still exists is not
    // checked here.
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

juce::String LastSettingsFile::remember (const juce::File& settingsFile)
{
    return store (lastFileKey, settingsFile.getFullPathName());
}

juce::StringArray LastSettingsFile::windowStateTokens() const
{
    if (properties == nullptr)
        return {};
    const auto tokens = juce::StringArray::fromTokens (properties->getValue (windowBoundsKey), " ", "");
    // Two forms are taken: "10 20 800 600", or nine tokens such as "10 20 800 600 frame 1 2 3 4".
    const bool withFrame = tokens.size() == 9 && tokens[4] == "frame";
    if (tokens.size() != 4 && ! withFrame)
        return {};
    // Index 4 is the word "frame" in the long form and is skipped; one bad number elsewhere
    // discards the whole entry.
    for (int i = 0; i < tokens.size(); ++i)
        if (i != 4 && ! coordinateOf (tokens[i]))
            return {};
    return tokens;
}

juce::Array<int> LastSettingsFile::windowBounds() const
{
    const auto tokens = windowStateTokens();
    juce::Array<int> bounds;
    // The tokens were checked already, so each coordinate has a value to dereference; with no
    // tokens the loop does not run.
    for (int i = 0; i < std::min (4, tokens.size()); ++i)
        bounds.add (*coordinateOf (tokens[i]));
    return bounds;
}

juce::String LastSettingsFile::windowFrame() const
{
    const auto tokens = windowStateTokens();
    return tokens.size() == 9 ? tokens.joinIntoString (" ", 4) : juce::String();
}

juce::StringArray LastSettingsFile::midiDestinations (const juce::String& portName) const
{
    if (properties == nullptr)
        return {};
    auto chosen = juce::StringArray::fromLines (properties->getValue (midiDestinationsKey + portName));
    // An empty stored value thus reads as no destinations, not as one with an empty name.
    chosen.removeEmptyStrings();
    return chosen;
}

juce::String LastSettingsFile::rememberMidiDestinations (const juce::String& portName, const juce::StringArray& chosen)
{
    return store (midiDestinationsKey + portName, chosen.joinIntoString ("\n"));
}

void LastSettingsFile::rememberWindowState (const juce::String& state)
{
    store (windowBoundsKey, state);
}

juce::String LastSettingsFile::store (const juce::String& key, const juce::String& value)
{
    if (properties == nullptr)
        return {};
    properties->setValue (key, value);
    // Saved with each change, so the value does not depend on an orderly end of the program.
    return properties->save();
}

juce::String LastSettingsFile::problemAtStart() const
{
    return properties == nullptr ? juce::String() : properties->problemAtStart();
}
