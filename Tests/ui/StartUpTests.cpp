// Settings files from the user's side: the name a save gets, the file
// remembered from the last run and the one named on the command line.

#include "EditorTestHelpers.h"
#include "LastSettingsFile.h"
#include "MainComponent.h"
#include "SettingsFileDialogs.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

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
        panel = std::make_unique<MainContentComponent> (MainContentComponent::StartUp { memory, fromCommandLine });
    }

    juce::String status() { return label (*panel, "statusLabel").getText(); }
    static int channelSavedIn (const juce::File& file)
    {
        MantaData data;
        EXPECT_EQ (data.loadFromFile (file).outcome, FileResult::succeeded);
        return data.channel.load();
    }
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

TEST_F (StartUpTest, ADamagedMemoryIsSetAsideAndTheProgramStartsWithTheDefaults)
{
    remember (settingsFile ("evening.manta", 7));
    const auto whole = memory.loadFileAsString();
    ASSERT_TRUE (whole.contains ("evening.manta"));
    // Cut off as a full disk leaves it.
    memory.replaceWithText (whole.upToLastOccurrenceOf ("</PROPERTIES>", false, false));

    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "Padweave's own settings file \"Padweave.settings\" could not be read: it is cut off before the end "
                         "of <PROPERTIES>. It was set aside as \"Padweave.settings.damaged\". Started with the default settings.");
    EXPECT_FALSE (memory.exists());
    EXPECT_TRUE (memory.getSiblingFile ("Padweave.settings.damaged").existsAsFile());

    // A file named at the same start still loads, and is remembered afresh.
    memory.replaceWithText ("<PROPERTIES><VALUE name=\"lastSettingsFile\" val=\"x\"></PROPERTIES>");
    panel.reset();
    start (folder.getChildFile ("evening.manta"));
    EXPECT_EQ (channel(), 7);
    EXPECT_TRUE (status().endsWith (". Loaded \"evening.manta\" from the command line")) << status();
    EXPECT_TRUE (status().contains ("<VALUE> is closed by </PROPERTIES>")) << status();
    EXPECT_EQ (LastSettingsFile (memory).file(), folder.getChildFile ("evening.manta"));
}

TEST_F (StartUpTest, AMemoryThatCannotBeWrittenIsSaid)
{
    // A file where the config folder should be: the folder cannot be made,
    // whoever runs the test.
    memory.getParentDirectory().getParentDirectory().createDirectory();
    memory.getParentDirectory().replaceWithText ("in the way");
    start();
    auto& topBar = control<TopBar> (*panel, "topBar");
    topBar.chooseFileToSave = [this] { return folder.getChildFile ("mine"); };
    topBar.saveSettings();
    EXPECT_TRUE (folder.getChildFile ("mine.manta").existsAsFile());
    EXPECT_EQ (status(), "Saved settings to \"mine.manta\", but it cannot be remembered for the next start: the folder \""
                             + memory.getParentDirectory().getFullPathName() + "\" cannot be made");

    const auto other = settingsFile ("other.manta", 5);
    topBar.chooseFileToLoad = [other] { return other; };
    topBar.loadSettings();
    EXPECT_TRUE (status().startsWith ("Loaded \"other.manta\", but it cannot be remembered for the next start")) << status();
}

TEST_F (StartUpTest, SomethingOnTheCommandLineThatIsNotAFileIsSaidForWhatItIs)
{
    const auto aFolder = folder.getChildFile ("sets");
    aFolder.createDirectory();
    const auto pipe = folder.getChildFile ("pipe.manta");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    struct Case
    {
        juce::File file;
        const char* why;
    };
    // Opening a pipe for reading would wait for a writer for ever.
    for (const auto& c : { Case { aFolder, "it is a folder" }, Case { pipe, "it is a pipe, not a file" } })
    {
        panel.reset();
        start (c.file);
        EXPECT_EQ (status(), "Could not load \"" + c.file.getFileName() + "\" from the command line because " + c.why
                                 + ". Started with the default settings.");
    }
}

TEST_F (StartUpTest, SavingOverAFileAsksAboutTheFileThatWillBeWritten)
{
    // "concert" typed where "concert.manta" exists: the chooser saw a new
    // name, but the save would replace the file.
    const auto existing = settingsFile ("concert.manta", 11);
    start();
    panel->manta.data.channel.store (3);
    auto& topBar = control<TopBar> (*panel, "topBar");
    juce::Array<juce::File> asked;
    bool answer = false;
    topBar.confirmReplace = [&] (const juce::File& file) { asked.add (file); return answer; };

    struct Case
    {
        const char* typed;
        bool replaces;
    };
    for (const auto& c : { Case { "concert", true }, Case { "concert.manta", true }, Case { "rehearsal", false } })
    {
        topBar.chooseFileToSave = [this, &c] { return folder.getChildFile (c.typed); };
        asked.clear();
        answer = false;
        topBar.saveSettings();
        if (c.replaces)
        {
            ASSERT_EQ (asked.size(), 1) << c.typed;
            EXPECT_EQ (asked[0], existing) << c.typed;
            EXPECT_EQ (channelSavedIn (existing), 11) << c.typed << ": kept when the answer is no";
            EXPECT_FALSE (status().contains ("Saved")) << c.typed << ": " << status();

            answer = true;
            topBar.saveSettings();
            EXPECT_EQ (status(), "Saved settings to \"concert.manta\"") << c.typed;
            EXPECT_EQ (channelSavedIn (existing), 3) << c.typed << ": replaced when the answer is yes";
            settingsFile ("concert.manta", 11);
        }
        else
        {
            EXPECT_TRUE (asked.isEmpty()) << c.typed << ": a new file needs no question";
            EXPECT_EQ (status(), "Saved settings to \"rehearsal.manta\"");
        }
    }
}
