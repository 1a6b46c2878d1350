#pragma once

#include <juce_core/juce_core.h>

// A folder of the test's own under the temporary folder, made at once and
// gone with the test. The name is unique, not merely free: the tests run in
// several processes at once, and a name that is free now can be taken by
// another process before this one writes there.
class TestFolder final
{
public:
    explicit TestFolder (const juce::String& prefix)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (prefix + "-" + juce::Uuid().toString()))
    {
        folder.createDirectory();
    }

    ~TestFolder() { folder.deleteRecursively(); }

    const juce::File& get() const { return folder; }
    juce::File getChildFile (const juce::String& name) const { return folder.getChildFile (name); }

private:
    const juce::File folder;

    JUCE_DECLARE_NON_COPYABLE (TestFolder)
};
