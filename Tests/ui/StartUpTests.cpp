// Settings files from the user's side: the name a save gets, the file
// remembered from the last run and the one named on the command line.

#include "EditorTestHelpers.h"
#include "LastSettingsFile.h"
#include "MainComponent.h"
#include "SettingsFileDialogs.h"
#include "SettingsFileMaker.h"
#include "TestFolder.h"
#include "VirtualManta.h"

#include <gtest/gtest.h>

#include <functional>

#include <sys/stat.h>

namespace vm = virtualmanta;

namespace
{
// One row of the naming test: the name the user picked and the name the settings must be saved
// under, for example "live" and "live.manta".
struct NameCase
{
    const char* chosen;
    const char* saved;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// NameCase. Without it a failing row would be shown as raw bytes.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.chosen; }

class SaveNames : public ::testing::TestWithParam<NameCase> {};
} // namespace

TEST_P (SaveNames, ANameWithoutExtensionGetsManta)
{
    // The folder has a dot in its own name on purpose: a check on the whole path instead of the
    // file name would take "live" for a name that already has an extension. Only the names are
    // compared, so the folder need not exist.
    const juce::File folder ("/tmp/some.folder");
    EXPECT_EQ (SettingsFileDialogs::withSettingsExtension (folder.getChildFile (GetParam().chosen)),
               folder.getChildFile (GetParam().saved));
}

// An extension that is already there is kept whatever it is, so "set.v2" stays as typed, while a
// bare trailing dot counts as none and "live." becomes "live.manta" with a single dot. The tests
// are named by index because test names may not hold the dots and spaces of these rows.
INSTANTIATE_TEST_SUITE_P (Names, SaveNames,
                          ::testing::Values (NameCase { "live", "live.manta" }, NameCase { "live.manta", "live.manta" },
                                             NameCase { "live.MANTA", "live.MANTA" }, NameCase { "live.xml", "live.xml" },
                                             NameCase { "set.v2", "set.v2" }, NameCase { "my set", "my set.manta" },
                                             NameCase { "live.", "live.manta" }),
                          [] (const auto& testInfo) { return std::to_string (testInfo.index); });

namespace
{
// Runs the program's start and its window against files in a folder of the test's own. What one
// start leaves in memory and recovery is found by the next, so a test can play several runs in a
// row by calling start() again.
class StartUpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        vm::reset();
        // The two folder levels are only named here, not created. A test that puts something there
        // itself has to make the folders first.
        memory = folder.getChildFile ("config").getChildFile ("Padweave").getChildFile ("Padweave.settings");
        recovery = memory.getSiblingFile ("recovery.manta");
    }

    void TearDown() override
    {
        // The window was built on a reference to the instrument, so it has to go first.
        panel.reset();
        instrument.reset();
    }

    // Calling this again with the same name puts the file back to the given channel, which the
    // test on replacing files uses between its rounds.
    juce::File settingsFile (const juce::String& name, int channel) { return settingsFileWithChannel (folder.get(), name, channel); }

    // Writes the memory without an instrument, as an earlier run would have left it. Call it
    // before start(), which is when the memory is read.
    void remember (const juce::File& file) { LastSettingsFile (memory).remember (file); }

    // An empty file, the default, stands for a command line that names nothing.
    void start (const juce::File& fromCommandLine = {})
    {
        // A new start of the program: a new instrument, and the window on it.
        panel.reset();
        // The assignment destroys the instrument of the previous start, which is why the window on
        // it is closed above. The paths stay the same from start to start.
        instrument = std::make_unique<Instrument> (Instrument::Options { memory, recovery, {}, {} });
        panel = std::make_unique<MainContentComponent> (*instrument, MainContentComponent::StartUp { fromCommandLine, {} });
    }

    juce::String status() { return label (*panel, "statusLabel").getText(); }
    // Reads the file into fresh data, so the answer comes from the disk and not from the running
    // instrument. The check is an EXPECT because GoogleTest's ASSERT macros only work in functions
    // that return void; a failed load marks the test as failed and still returns a number.
    static int channelSavedIn (const juce::File& file)
    {
        MantaData data;
        EXPECT_EQ (data.loadFromFile (file).outcome, FileResult::succeeded);
        return data.channel.load();
    }
    int channel() { return instrument->model().channel.load(); }

    // Members are destroyed in reverse order, so the folder, declared first, outlasts the
    // instrument and the window that use files in it.
    TestFolder folder { "padweave-start" };
    juce::File memory;
    juce::File recovery;
    std::unique_ptr<Instrument> instrument;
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
    // The memory names a file that was never created. The channel expected below, 1, is the
    // default.
    remember (folder.getChildFile ("gone.manta"));
    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "Could not load \"gone.manta\", the settings file used last, because there is no such file. "
                         "Started with the default settings.");
}

TEST_F (StartUpTest, AFileThatIsRefusedLeavesTheDefaultsAndSaysWhy)
{
    const auto broken = folder.getChildFile ("broken.manta");
    // This is well-formed XML, so the refusal comes from the value of the channel and the message
    // has to name it.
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
    // The remembered file holds channel 7 and the named one 11, so the number alone tells which of
    // the two was loaded.
    start (named);
    EXPECT_EQ (channel(), 11);
    EXPECT_EQ (status(), "Loaded \"concert.manta\" from the command line");
    EXPECT_EQ (LastSettingsFile (memory).file(), named) << "remembered for the next start";

    panel.reset();
    // The memory names concert.manta by now, yet channel 1 is expected and not 11: a named file
    // that fails does not fall back to the remembered one.
    start (folder.getChildFile ("typo.manta"));
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "Could not load \"typo.manta\" from the command line because there is no such file. "
                         "Started with the default settings.");
    EXPECT_EQ (LastSettingsFile (memory).file(), named) << "a file that failed is not remembered";
}

TEST_F (StartUpTest, NothingRememberedStartsWithTheDefaultsQuietly)
{
    // Starting alone must not write the memory; it first appears when there is a file to remember.
    start();
    EXPECT_EQ (channel(), 1);
    EXPECT_EQ (status(), "double click to add or remove points");
    EXPECT_FALSE (memory.exists()) << "nothing to remember yet";
}

TEST_F (StartUpTest, SavingAndLoadingRememberTheFile)
{
    start();
    auto& topBar = control<TopBar> (*panel, "topBar");
    // Standing in for the file dialog, this returns a name without an extension. The memory has to
    // hold "mine.manta", the name really written, or the next start would look for a file that is
    // not there.
    topBar.chooseFileToSave = [this] { return folder.getChildFile ("mine"); };
    topBar.saveSettings();
    EXPECT_EQ (LastSettingsFile (memory).file(), folder.getChildFile ("mine.manta"));

    const auto other = settingsFile ("other.manta", 5);
    // The file is captured by value because the callback stays in the top bar after this
    // statement.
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
    // Channel 5 comes from other.manta, so the later load replaced the saved file in the memory
    // and the refused file did not.
    EXPECT_EQ (channel(), 5);
}

TEST_F (StartUpTest, ADamagedMemoryIsSetAsideAndTheProgramStartsWithTheDefaults)
{
    remember (settingsFile ("evening.manta", 7));
    const auto whole = memory.loadFileAsString();
    // Makes sure the memory really held the file name before it is cut; otherwise the defaults
    // below would prove nothing.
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
    // The memory is damaged in another way this time, with an unclosed tag, and the set-aside file
    // of the first start is still there. The status now joins two messages, the damage first and
    // the load after it, so each is checked by its part.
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
    // With a plain file at config/Padweave, the memory inside it has no folder to go to. The
    // settings saved below lie outside config and are not affected.
    memory.getParentDirectory().replaceWithText ("in the way");
    start();
    auto& topBar = control<TopBar> (*panel, "topBar");
    topBar.chooseFileToSave = [this] { return folder.getChildFile ("mine"); };
    topBar.saveSettings();
    // The save itself has succeeded. The failure to remember is added to its message and does not
    // turn it into a failed save.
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
    // Without the pipe the case would only test a missing file, so the test stops here if it
    // cannot be made.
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
    // The instrument holds 3 and the file on disk 11, so reading the file back shows whether it
    // was replaced.
    instrument->model().channel.store (3);
    auto& topBar = control<TopBar> (*panel, "topBar");
    juce::Array<juce::File> asked;
    bool answer = false;
    // Both locals are captured by reference, so changing answer between two saves changes the
    // reply without setting a new callback.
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
        topBar.saveSettingsAs();
        if (c.replaces)
        {
            ASSERT_EQ (asked.size(), 1) << c.typed;
            // Typing "concert" has to ask about concert.manta, so the extension must be added
            // before the check for an existing file.
            EXPECT_EQ (asked[0], existing) << c.typed;
            EXPECT_EQ (channelSavedIn (existing), 11) << c.typed << ": kept when the answer is no";
            EXPECT_FALSE (status().contains ("Saved")) << c.typed << ": " << status();

            answer = true;
            topBar.saveSettingsAs();
            EXPECT_EQ (status(), "Saved settings to \"concert.manta\"") << c.typed;
            EXPECT_EQ (channelSavedIn (existing), 3) << c.typed << ": replaced when the answer is yes";
            // The yes has just written channel 3 into the file. Putting 11 back lets the next row
            // tell kept from replaced again.
            settingsFile ("concert.manta", 11);
        }
        else
        {
            EXPECT_TRUE (asked.isEmpty()) << c.typed << ": a new file needs no question";
            EXPECT_EQ (status(), "Saved settings to \"rehearsal.manta\"");
        }
    }
}

// The window's title names the settings file in use and marks unsaved
// changes; going back to what the file holds clears the mark.
TEST_F (StartUpTest, TheTitleShowsTheFileAndMarksUnsavedChanges)
{
    start();
    juce::StringArray titlesShown;
    // Collects what the window is told, apart from title(), which is asked directly. The two are
    // compared because title() is right at once while a change in the model reaches the callback
    // later.
    panel->onTitleChanged = [&] (const juce::String& title) { titlesShown.add (title); };
    EXPECT_EQ (panel->title(), "Padweave");
    EXPECT_FALSE (instrument->hasUnsavedChanges());

    instrument->model().transpose (1);
    EXPECT_EQ (panel->title(), "Padweave *");
    // The message loop has to run for the change to be noticed. The wait ends with the first
    // title, or after 40 rounds if none comes.
    for (int i = 0; i < 40 && titlesShown.isEmpty(); ++i)
        pump (20);
    // The whole list is compared, so an earlier call for the unchanged title "Padweave" would fail
    // the test too.
    EXPECT_EQ (titlesShown, juce::StringArray { "Padweave *" }) << "the window hears of it by itself";

    auto& topBar = control<TopBar> (*panel, "topBar");
    topBar.chooseFileToSave = [this] { return folder.getChildFile ("set"); };
    topBar.saveSettings();
    EXPECT_EQ (panel->title(), "Padweave - set.manta");
    EXPECT_EQ (titlesShown.strings.getLast(), "Padweave - set.manta");

    instrument->model().channel.store (9);
    EXPECT_EQ (panel->title(), "Padweave - set.manta *");
    // The file was saved with channel 1, so the mark has to follow from comparing the settings
    // with the file; a flag set by each change would still be up.
    instrument->model().channel.store (1);
    EXPECT_EQ (panel->title(), "Padweave - set.manta") << "back to what the file holds";

    const auto other = settingsFile ("other.manta", 4);
    topBar.chooseFileToLoad = [other] { return other; };
    topBar.loadSettings();
    EXPECT_EQ (panel->title(), "Padweave - other.manta");
    // Undo takes back the settings but not the file in use: the title keeps other.manta and gains
    // the mark.
    panel->undo();
    EXPECT_EQ (panel->title(), "Padweave - other.manta *") << "the settings before the load are not in the file";
}

namespace
{
using Choice = MainContentComponent::UnsavedChoice;

// One row of the closing test: the situation and the user's answers first, then what is expected,
// from asked to savedTo.
struct CloseCase
{
    const char* name;
    bool changed;
    const char* fileInUse; // empty: none
    Choice answer;
    // False makes the chooser return an empty file, which is how a cancelled dialog looks.
    bool chooserGivesFile;
    bool asked;
    bool quits;
    // Where the changed channel (9) ends up saved, if anywhere.
    const char* savedTo;
};

void PrintTo (const CloseCase& c, std::ostream* os) { *os << c.name; }

// TestWithParam would bring in ::testing::Test a second time beside the one in StartUpTest, so
// only the parameter interface is added.
class ClosingWithUnsavedChanges : public StartUpTest, public ::testing::WithParamInterface<CloseCase>
{
};
} // namespace

TEST_P (ClosingWithUnsavedChanges, AsksAndDoesWhatTheUserSays)
{
    const auto& c = GetParam();
    // The file in use starts with channel 3 and the change below makes it 9, so a 9 on disk can
    // only come from the save under test.
    start (*c.fileInUse != 0 ? settingsFile (c.fileInUse, 3) : juce::File());
    int questions = 0;
    panel->askAboutUnsavedChanges = [&] {
        ++questions;
        return c.answer;
    };
    auto& topBar = control<TopBar> (*panel, "topBar");
    topBar.chooseFileToSave = [this, &c] { return c.chooserGivesFile ? folder.getChildFile ("chosen") : juce::File(); };
    if (c.changed)
        instrument->model().channel.store (9);

    EXPECT_EQ (panel->readyToQuit(), c.quits);
    EXPECT_EQ (questions, c.asked ? 1 : 0);
    // Each possible target is checked, not just the expected one, so a save to "set.manta" when
    // "set" is in use is caught. A file that does not exist reads as empty text and counts as not
    // holding the change.
    for (const auto* name : { "set.manta", "set", "chosen.manta" })
    {
        const auto file = folder.getChildFile (name);
        const bool holdsTheChange = file.loadFileAsString().contains ("channel=\"9\"");
        EXPECT_EQ (holdsTheChange, juce::String (c.savedTo) == name) << name;
    }
    if (! c.quits)
    {
        EXPECT_EQ (instrument->model().channel.load(), c.changed ? 9 : 3) << "nothing lost by staying";
    }
}

// In the first row the answer would be cancel, so quitting there also shows that nobody was asked.
// In the last row the user wants to save but picks no file: nothing was written, so the program
// has to stay open with channel 9.
INSTANTIATE_TEST_SUITE_P (
    Answers, ClosingWithUnsavedChanges,
    ::testing::Values (
        CloseCase { "nothing changed", false, "set.manta", Choice::cancel, false, false, true, "" },
        CloseCase { "cancel", true, "set.manta", Choice::cancel, false, true, false, "" },
        CloseCase { "don't save", true, "set.manta", Choice::discard, false, true, true, "" },
        CloseCase { "save to the file in use", true, "set.manta", Choice::save, false, true, true, "set.manta" },
        // Not beside it under another name, which the next start would not load.
        CloseCase { "save to the file in use, named without an extension", true, "set", Choice::save, false, true, true, "set" },
        CloseCase { "save, a file chosen", true, "", Choice::save, true, true, true, "chosen.manta" },
        CloseCase { "save, the choice cancelled", true, "", Choice::save, false, true, false, "" }),
    [] (const auto& testInfo) { return std::to_string (testInfo.index); });

// Ended by a signal, nobody answers: unsaved settings are kept, offered at
// the next start, and one click brings them back as a step to undo.
TEST_F (StartUpTest, UnsavedSettingsKeptOnASignalAreOfferedAtTheNextStart)
{
    // Naming the file on the command line also makes it the remembered one, so the second start
    // below loads it without being told.
    start (settingsFile ("set.manta", 3));
    instrument->model().channel.store (9);
    instrument->keepUnsavedSettingsForNextStart();
    ASSERT_TRUE (recovery.existsAsFile());

    panel.reset();
    start();
    EXPECT_EQ (channel(), 3) << "the file used last is loaded as always";
    auto& offer = button (*panel, "offerButton");
    ASSERT_TRUE (offer.isVisible());
    clickButton (offer);
    EXPECT_EQ (channel(), 9);
    EXPECT_FALSE (offer.isVisible());
    EXPECT_FALSE (recovery.exists());
    // Taking the offer changes the settings but not the file in use, which still holds channel 3.
    EXPECT_EQ (panel->title(), "Padweave - set.manta *") << "restored, and still unsaved";
    panel->undo();
    EXPECT_EQ (channel(), 3);
}

TEST_F (StartUpTest, NothingUnsavedKeepsNothing)
{
    start (settingsFile ("set.manta", 3));
    // The settings equal those in the loaded file, so there is nothing to keep and no recovery
    // file may appear.
    instrument->keepUnsavedSettingsForNextStart();
    EXPECT_FALSE (recovery.exists());
}

// The next save or load withdraws the offer, and the kept settings go.
TEST_F (StartUpTest, ASaveOrLoadWithdrawsTheOffer)
{
    for (const bool save : { true, false })
    {
        MantaSettings kept;
        kept.channel = 12;
        // In the first round nothing has made the config folders yet, so they are created before
        // the kept settings are written by hand.
        recovery.getParentDirectory().createDirectory();
        ASSERT_EQ (MantaData::saveToFile (kept.toValueTree(), recovery).outcome, FileResult::succeeded);
        // In the second round the memory names mine.manta from the first. The offer has to appear
        // whether or not a remembered file is loaded.
        start();
        ASSERT_TRUE (button (*panel, "offerButton").isVisible());
        auto& topBar = control<TopBar> (*panel, "topBar");
        const auto other = settingsFile ("other.manta", 4);
        topBar.chooseFileToSave = [this] { return folder.getChildFile ("mine"); };
        topBar.chooseFileToLoad = [other] { return other; };
        if (save)
            topBar.saveSettings();
        else
            topBar.loadSettings();
        EXPECT_FALSE (button (*panel, "offerButton").isVisible()) << (save ? "save" : "load");
        EXPECT_FALSE (recovery.exists()) << (save ? "save" : "load");
        panel.reset();
    }
}
