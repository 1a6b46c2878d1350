#pragma once

#include <juce_core/juce_core.h>

// The program's own small file of named values (the settings file used
// last and the like), in the XML form of JUCE's PropertiesFile:
// <PROPERTIES><VALUE name="..." val="..."/></PROPERTIES>. It is read at
// every start before the window exists, so it goes through the same guards
// as a settings file; a damaged one is set aside under another name rather
// than stopping every start, and the program goes on with no values.
// Writing replaces it in one step.
class ConfigFile final
{
public:
    // Reads the file at once; a file that is not there yet is no problem.
    explicit ConfigFile (const juce::File& location);

    const juce::File& getFile() const { return file; }

    // What went wrong with the file found at start, as a sentence for the
    // status line, or empty.
    const juce::String& problemAtStart() const { return problem; }

    juce::String getValue (const juce::String& key) const { return values[key]; }
    void setValue (const juce::String& key, const juce::String& value);

    // Writes every value, creating the folder if needed. Returns why it
    // failed, as the end of a sentence, or an empty string; nothing is
    // written when nothing changed since the last read or write.
    juce::String save();

    // Far beyond what the program writes (a few hundred bytes).
    static constexpr juce::int64 largestFile = 64 * 1024;
    // Added to the name of a damaged file that was set aside.
    static const char* const damagedSuffix;

private:
    void read();

    juce::File file;
    juce::StringPairArray values;
    juce::String problem;
    bool changed = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ConfigFile)
};
