// Settings files from the user's side: the name a save gets, the file
// remembered from the last run and the one named on the command line.

#include "EditorTestHelpers.h"
#include "LastSettingsFile.h"
#include "MainComponent.h"
#include "SettingsFileDialogs.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>

namespace vm = virtualmanta;

namespace
{
struct NameCase
{
    const char* chosen;
    const char* saved;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.chosen; }

class SaveNames : public ::testing::TestWithParam<NameCase> {};
} // namespace

TEST_P (SaveNames, ANameWithoutExtensionGetsManta)
{
    const juce::File folder ("/tmp/some.folder");
    EXPECT_EQ (SettingsFileDialogs::withSettingsExtension (folder.getChildFile (GetParam().chosen)),
               folder.getChildFile (GetParam().saved));
}

INSTANTIATE_TEST_SUITE_P (Names, SaveNames,
                          ::testing::Values (NameCase { "live", "live.manta" }, NameCase { "live.manta", "live.manta" },
                                             NameCase { "live.MANTA", "live.MANTA" }, NameCase { "live.xml", "live.xml" },
                                             NameCase { "set.v2", "set.v2" }, NameCase { "my set", "my set.manta" },
                                             NameCase { "live.", "live.manta" }),
                          [] (const auto& testInfo) { return std::to_string (testInfo.index); });

namespace
{
class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vm::reset();
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("padweave-start", "");
        folder.createDirectory();
        memory = folder.getChildFile ("config").getChildFile ("Padweave").getChildFile ("Padweave.settings");
    }

    void TearDown() override
    {
        panel.reset();
        folder.deleteRecursively();
    }

    juce::File settingsFile (const juce::String& name, int channel)
    {
        MantaSettings settings;
        settings.channel = channel;
        const auto file = folder.getChildFile (name);
        EXPECT_EQ (MantaData::saveToFile (settings.toValueTree(), file).outcome, FileResult::succeeded);
        return file;
    }

    void remember (const juce::File& file) { LastSettingsFile (memory).remember (file); }

    void start (const juce::File& fromCommandLine = {})
    {
        panel = std::make_unique<MainContentComponent> (MainContentComponent::StartUp { memory, fromCommandLine, {} });
    }

    juce::String status() { return label (*panel, "statusLabel").getText(); }
    int channel() { return panel->manta.data.channel.load(); }

    juce::File folder;
    juce::File memory;
    std::unique_ptr<MainContentComponent> panel;
};
} // namespace

TEST_F (StartUpTest, TheFileUsedLastIsLoadedAndSaidSo)
{
    remember (settingsFile ("evening.manta", 7));
    start();
    EXPECT_EQ (channel(), 7);
    EXPECT_EQ (box (*panel, "channelBox").getText(), "ch 7") << "shown as well";
    EXPECT_EQ (status(), "Loaded \"evening.manta\", the settings file used last");
}

TEST_F (StartUpTest, AFileThatIsGoneLeavesTheDefaultsAndSaysWhy)
{
    remember (folder.getChildFile ("gone.manta"));
    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "Could not load \"gone.manta\", the settings file used last, because there is no such file. "
                         "Started with the default settings.");
}

TEST_F (StartUpTest, AFileThatIsRefusedLeavesTheDefaultsAndSaysWhy)
{
    const auto broken = folder.getChildFile ("broken.manta");
    broken.replaceWithText ("<dataTree channel=\"99\"/>");
    remember (broken);
    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_TRUE (status().startsWith ("Could not load \"broken.manta\", the settings file used last, because "))
        << status();
    EXPECT_TRUE (status().contains ("channel")) << "it names what is wrong: " << status();
    EXPECT_TRUE (status().endsWith (". Started with the default settings.")) << status();
}

TEST_F (StartUpTest, AFileOnTheCommandLineIsLoadedInstead)
{
    remember (settingsFile ("evening.manta", 7));
    const auto named = settingsFile ("concert.manta", 11);
    start (named);
    EXPECT_EQ (channel(), 11);
    EXPECT_EQ (status(), "Loaded \"concert.manta\" from the command line");
    EXPECT_EQ (LastSettingsFile (memory).file(), named) << "remembered for the next start";

    panel.reset();
    start (folder.getChildFile ("typo.manta"));
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "Could not load \"typo.manta\" from the command line because there is no such file. "
                         "Started with the default settings.");
    EXPECT_EQ (LastSettingsFile (memory).file(), named) << "a file that failed is not remembered";
}

TEST_F (StartUpTest, NothingRememberedStartsWithTheDefaultsQuietly)
{
    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "double click to add or remove points");
    EXPECT_FALSE (memory.exists()) << "nothing to remember yet";
}

TEST_F (StartUpTest, SavingAndLoadingRememberTheFile)
{
    start();
    auto& topBar = control<TopBar> (*panel, "topBar");
    topBar.chooseFileToSave = [this] { return folder.getChildFile ("mine"); };
    topBar.saveSettings();
    EXPECT_EQ (LastSettingsFile (memory).file(), folder.getChildFile ("mine.manta"));

    const auto other = settingsFile ("other.manta", 5);
    topBar.chooseFileToLoad = [other] { return other; };
    topBar.loadSettings();
    EXPECT_EQ (LastSettingsFile (memory).file(), other);

    // A file the program refuses is not remembered.
    const auto broken = folder.getChildFile ("broken.manta");
    broken.replaceWithText ("not a settings file");
    topBar.chooseFileToLoad = [broken] { return broken; };
    topBar.loadSettings();
    EXPECT_EQ (LastSettingsFile (memory).file(), other);

    panel.reset();
    start();
    EXPECT_EQ (channel(), 5);
}

TEST (LastSettings, WithoutStorageNothingIsKept)
{
    LastSettingsFile none;
    none.remember (juce::File ("/tmp/x.manta"));
    EXPECT_EQ (none.file(), juce::File());
}

TEST (LastSettings, LivesInTheUsersConfigFolder)
{
    const auto storage = LastSettingsFile::defaultStorage();
    EXPECT_EQ (storage.getFileName(), "Padweave.settings");
    EXPECT_EQ (storage.getParentDirectory().getFileName(), "Padweave");
}
