// The memory of the settings file used last and of the window's place, kept
// from one run to the next without a display.

#include "LastSettingsFile.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

namespace
{
class LastSettingsFileTest : public ::testing::Test
{
protected:
    // It must stay above memory, which is built from it: members are initialised in the order they
    // are declared. getChildFile only forms a path, so the first test starts with no Padweave
    // folder and no file.
    TestFolder folder { "padweave-memory" };
    juce::File memory = folder.getChildFile ("Padweave").getChildFile ("Padweave.settings");
};
} // namespace

TEST_F (LastSettingsFileTest, TheWindowsBoundsAreRememberedForTheNextRun)
{
    // A new object is made for each step, so a value can only reach a later line through the file
    // at memory, as it would between two runs.
    EXPECT_TRUE (LastSettingsFile (memory).windowBounds().isEmpty()) << "a first run";
    LastSettingsFile (memory).rememberWindowState ("-20 35 1000 800");
    // Storing the file after the window shows that one kind of value does not wipe out the other.
    LastSettingsFile (memory).remember (folder.getChildFile ("live.manta"));
    EXPECT_EQ (LastSettingsFile (memory).windowBounds(), (juce::Array<int> { -20, 35, 1000, 800 }));
    EXPECT_EQ (LastSettingsFile (memory).file(), folder.getChildFile ("live.manta")) << "beside the file used last";
}

TEST_F (LastSettingsFileTest, TheWindowManagersFrameIsRememberedWithTheBounds)
{
    LastSettingsFile (memory).rememberWindowState ("300 250 700 650 frame 20 1 1 1");
    EXPECT_EQ (LastSettingsFile (memory).windowBounds(), (juce::Array<int> { 300, 250, 700, 650 }));
    EXPECT_EQ (LastSettingsFile (memory).windowFrame(), "frame 20 1 1 1");
    // A state without a frame has to clear the one stored before, or the old "frame 20 1 1 1"
    // would stay paired with bounds it does not belong to.
    LastSettingsFile (memory).rememberWindowState ("300 250 700 650");
    EXPECT_EQ (LastSettingsFile (memory).windowFrame(), "") << "no frame known";
}

TEST_F (LastSettingsFileTest, WhatIsNotFourNumbersIsNoBounds)
{
    // The string is taken whole or not at all: "10 20 600 600 frame 1 2 3" starts with four good
    // numbers but still gives no bounds, because its frame has only three.
    for (const char* stored : { "", "10 20 600", "10 20 600 600 5", "ten 20 600 600", "1e9 0 600 600", "10 20 600 600x",
                                "10 20 600 600 frame 1 2 3", "10 20 600 600 border 1 2 3 4", "fs 10 20 600 600",
                                // Dashes anywhere once read as the number before them, or 0.
                                "10 20 600 6-0", "10 -- 600 600", "- 20 600 600", "10 20 600 600 frame 1 2 -3- 4" })
    {
        {
            // JUCE's own class writes the value, so malformed text gets into the file without
            // passing through rememberWindowState. The key must be the one windowBounds() reads;
            // under another name the bounds would be empty whatever the text.
            juce::PropertiesFile::Options options;
            options.storageFormat = juce::PropertiesFile::storeAsXML;
            memory.getParentDirectory().createDirectory();
            juce::PropertiesFile file (memory, options);
            file.setValue ("windowBounds", juce::String (stored));
            file.saveIfNeeded();
        }
        EXPECT_TRUE (LastSettingsFile (memory).windowBounds().isEmpty()) << stored;
    }
}

TEST (LastSettingsFileAlone, WithoutStorageNothingIsKept)
{
    // Built without a path, the object has nowhere to write, so remember has no effect and file()
    // gives the empty juce::File.
    LastSettingsFile none;
    none.remember (juce::File ("/tmp/x.manta"));
    EXPECT_EQ (none.file(), juce::File());
}

TEST (LastSettingsFileAlone, LivesInTheUsersConfigFolder)
{
    // Only the last two parts of the path are compared, since what stands above them depends on
    // the user and the platform.
    const auto storage = LastSettingsFile::defaultStorage();
    EXPECT_EQ (storage.getFileName(), "Padweave.settings");
    EXPECT_EQ (storage.getParentDirectory().getFileName(), "Padweave");
}
