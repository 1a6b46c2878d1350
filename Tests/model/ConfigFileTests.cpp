// The program's own config file: read through the same guards as a
// settings file, set aside when damaged, written in one step.

#include "ConfigFile.h"
#include "TestFolder.h"
#include "TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <memory>

namespace
{
// Gives the tests exact bytes on disk, a read that cannot hang the run and the path where a
// damaged file should end up.
class ConfigFileTest : public ::testing::Test
{
protected:
    // appendData adds to the end of what is there, so the old file is deleted first. Raw bytes are
    // written, without text conversion, so that invalid UTF-8 and an empty file come out as given.
    // A failed ASSERT here leaves only this helper; the calling test goes on.
    void write (const std::string& bytes)
    {
        ASSERT_TRUE (file.getParentDirectory().createDirectory().wasOk());
        file.deleteFile();
        ASSERT_TRUE (file.create().wasOk());
        ASSERT_TRUE (file.appendData (bytes.data(), bytes.size()));
    }

    // Reads on another thread: a reader stuck for ever cannot be joined, so
    // the run ends when it does not return in time.
    std::unique_ptr<ConfigFile> readWithinTimeLimit()
    {
        // launch::async forces a real thread; a deferred task would not start until get() and
        // wait_for would not report it ready.
        auto reading = std::async (std::launch::async, [this] { return std::make_unique<ConfigFile> (file); });
        if (reading.wait_for (std::chrono::milliseconds (testtime::limitMs (5000))) != std::future_status::ready)
        {
            ADD_FAILURE() << "reading the config file did not return";
            std::fprintf (stderr, "reading the config file did not return\n");
            // Returning is no way out, because the destructor of a future from std::async waits
            // for its thread. _Exit ends the process at once without the usual clean-up or test
            // summary, which is why the message is also printed to stderr.
            std::_Exit (1);
        }
        return reading.get();
    }

    // The name is the file's own with ".damaged" added, in the same folder.
    juce::File setAside() const { return file.getSiblingFile ("Padweave.settings.damaged"); }

    TestFolder folder { "padweave-config" };
    juce::File file = folder.getChildFile ("Padweave").getChildFile ("Padweave.settings");
};

// The cut-off cases below are made from this text, so a change here moves their cuts. The first 90
// characters end just after val=, inside the <VALUE> tag.
const char* const written = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<PROPERTIES>\n"
                            "  <VALUE name=\"lastSettingsFile\" val=\"/home/me/evening.manta\"/>\n</PROPERTIES>\n";
} // namespace

TEST_F (ConfigFileTest, AFileWrittenByJucesPropertiesFileIsRead)
{
    write (written);
    const auto config = readWithinTimeLimit();
    EXPECT_EQ (config->getValue ("lastSettingsFile"), "/home/me/evening.manta");
    EXPECT_EQ (config->problemAtStart(), "");
}

TEST_F (ConfigFileTest, NoFileIsNoProblem)
{
    // A missing file is an ordinary first start, unlike a file that exists with no bytes, which
    // the "Empty" case below expects to be reported and set aside.
    const ConfigFile config (file);
    EXPECT_EQ (config.getValue ("lastSettingsFile"), "");
    EXPECT_EQ (config.problemAtStart(), "");
    EXPECT_FALSE (setAside().exists());
}

TEST_F (ConfigFileTest, ADamagedFileIsSetAsideAndSaidSo)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        // Null marks a file that must be read without a problem and is not set aside.
        const char* mustMention;
    };
    // Opens the given number of <VALUE> elements inside <PROPERTIES> and closes none.
    const auto deep = [] (int levels) {
        std::string text = "<PROPERTIES>";
        for (int i = 0; i < levels; ++i)
            text += "<VALUE>";
        return text;
    };
    // The two deep cases meet different limits. deep (20000) is 12 + 20000 * 7 = 140012 bytes, and
    // the size is reported although the nesting is also too deep. deep (9) is only 75 bytes, so
    // there the nesting has to be noticed.
    const Case cases[] {
        // JUCE's reader never returned from this one, at every start.
        { "InstructionAfterText", "<PROPERTIES><VALUE name=\"a\" val=\"b\">t<?x?>t</VALUE></PROPERTIES>", nullptr },
        { "DeepNesting", deep (20000), "the file is too large" },
        { "DeepButSmall", deep (9), "nested more than 8 levels" },
        { "CutOff", std::string (written).substr (0, std::string (written).find ("</PROPERTIES>")), "cut off before the end of <PROPERTIES>" },
        { "CutOffInAValue", std::string (written).substr (0, 90), "cut off before the end of <VALUE>" },
        { "DocumentType", "<!DOCTYPE p [<!ENTITY e \"x\">]><PROPERTIES/>", "<!DOCTYPE>" },
        { "NotUtf8", "<PROPERTIES>\xff</PROPERTIES>", "not a UTF-8 text file" },
        { "OtherRoot", "<dataTree/>", "its root element is <dataTree>, not <PROPERTIES>" },
        { "Empty", "", "it holds no element" },
    };
    for (const auto& c : cases)
    {
        write (c.bytes);
        const auto config = readWithinTimeLimit();
        if (c.mustMention == nullptr)
        {
            EXPECT_EQ (config->problemAtStart(), "") << c.name << ": a file the reader can take";
            // The file stays in place here, so the checks for setting it aside do not apply; the
            // next write replaces it.
            continue;
        }
        // The message is checked in three parts: a fixed start, the reason that differs by case
        // and a fixed end that names the new file.
        EXPECT_TRUE (config->problemAtStart().startsWith ("Padweave's own settings file \"Padweave.settings\" could not be read: "))
            << c.name << ": " << config->problemAtStart();
        EXPECT_TRUE (config->problemAtStart().contains (c.mustMention)) << c.name << ": " << config->problemAtStart();
        EXPECT_TRUE (config->problemAtStart().endsWith ("It was set aside as \"Padweave.settings.damaged\"."))
            << c.name << ": " << config->problemAtStart();
        // The damaged file must be moved, not copied. One from the case before may already stand
        // under the new name; since neighbouring cases differ in size, the size check also shows
        // that it was replaced.
        EXPECT_FALSE (file.exists()) << c.name;
        ASSERT_TRUE (setAside().existsAsFile()) << c.name;
        EXPECT_EQ (setAside().getSize(), static_cast<juce::int64> (c.bytes.size())) << c.name << ": kept as it was";
        EXPECT_EQ (config->getValue ("lastSettingsFile"), "") << c.name;

        // The next start finds no file and no problem.
        EXPECT_EQ (ConfigFile (file).problemAtStart(), "") << c.name;
    }
}

TEST_F (ConfigFileTest, ValuesSurviveASaveAndARead)
{
    ConfigFile config (file);
    // Quotes, & and < have a meaning of their own in XML, so this name only survives if saving
    // escapes them and reading turns them back.
    config.setValue ("lastSettingsFile", "/home/me/a \"quoted\" & <odd> name.manta");
    config.setValue ("other", "kept");
    // save returns an empty text on success and otherwise the reason. Neither the fixture nor this
    // test makes the Padweave folder, so save has to.
    ASSERT_EQ (config.save(), "") << "the folder is made on the first save";

    const ConfigFile again (file);
    EXPECT_EQ (again.problemAtStart(), "");
    EXPECT_EQ (again.getValue ("lastSettingsFile"), "/home/me/a \"quoted\" & <odd> name.manta");
    EXPECT_EQ (again.getValue ("other"), "kept");
}

TEST_F (ConfigFileTest, AFolderThatCannotBeMadeIsSaid)
{
    // A file where the folder should be stands for a folder the user cannot
    // write (permissions do not hold for every user that runs the tests).
    ASSERT_TRUE (folder.getChildFile ("Padweave").replaceWithText ("in the way"));
    ConfigFile config (file);
    // Setting a value reports nothing; the missing folder only shows in what save returns.
    config.setValue ("lastSettingsFile", "/x.manta");
    EXPECT_EQ (config.save(), "the folder \"" + file.getParentDirectory().getFullPathName() + "\" cannot be made");
}
