#pragma once

#include "MantaData.h"

#include <gtest/gtest.h>

// A settings file in `folder` with the default settings but for the channel,
// as a user's saved set for a test to load.
inline juce::File settingsFileWithChannel (const juce::File& folder, const juce::String& name, int channel)
{
    MantaSettings settings;
    settings.channel = channel;
    const auto file = folder.getChildFile (name);
    EXPECT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
    return file;
}
