/*
 * Checks how a list of sets is made from a folder, a list file or plain text, and how sets are
 * found by number. SetList::from returns the sets with a problem text, which is empty when the
 * source could be taken. Numbers count from 1, and file and numberOf are each other's reverse.
 */
#include "SetList.h"

#include "TestFolder.h"

#include <gtest/gtest.h>

namespace
{
juce::StringArray namesOf (const SetList& sets)
{
    juce::StringArray names;
    // Runs from 1 up to and including size(), as set numbers do.
    for (int number = 1; number <= sets.size(); ++number)
        names.add (sets.file (number).getFileName());
    return names;
}

void touch (const juce::File& file)
{
    ASSERT_TRUE (file.replaceWithText ("<dataTree/>"));
}
} // namespace

TEST (SetListTests, AFolderGivesItsMantaFilesSortedByNameAndNothingElse)
{
    TestFolder folder ("sets");
    // The names are made out of order, so the sorted result cannot come from the order of
    // creation. "03 old.manta.bak" contains the ending but does not end with it.
    for (const auto* name : { "10 Outro.manta", "02 Verse.manta", "notes.txt", "01 Intro.manta", "03 old.manta.bak" })
        touch (folder.getChildFile (name));
    // A folder is left out even when its name has the right ending.
    folder.getChildFile ("04 folder.manta").createDirectory();

    const auto read = SetList::from (folder.get());
    EXPECT_TRUE (read.problem.isEmpty());
    EXPECT_EQ (namesOf (read.sets), juce::StringArray ({ "01 Intro.manta", "02 Verse.manta", "10 Outro.manta" }));
}

TEST (SetListTests, AListFileNamesSetsRelativeToItsFolderSkippingCommentsAndBlankLines)
{
    TestFolder folder ("sets");
    const auto list = folder.getChildFile ("evening.txt");
    // Spaces, the carriage return and what follows # are trimmed away, and an absolute path is
    // kept instead of being put under the list's folder. The sets themselves are not created, so a
    // list is taken without its files having to exist.
    ASSERT_TRUE (list.replaceWithText ("# the first half\n"
                                       "  b.manta  \r\n"
                                       "\n"
                                       "sub/a.manta # quieter\n"
                                       "/abs/c.manta\n"));

    const auto read = SetList::from (list);
    ASSERT_TRUE (read.problem.isEmpty());
    ASSERT_EQ (read.sets.size(), 3);
    EXPECT_EQ (read.sets.file (1), folder.getChildFile ("b.manta"));
    EXPECT_EQ (read.sets.file (2), folder.getChildFile ("sub/a.manta"));
    EXPECT_EQ (read.sets.file (3), juce::File ("/abs/c.manta"));
    EXPECT_EQ (read.sets.numberOf (folder.getChildFile ("sub/a.manta")), 2);
    // 0 can stand for "not in the list" because it is not the number of a set.
    EXPECT_EQ (read.sets.numberOf (folder.getChildFile ("other.manta")), 0);
}

TEST (SetListTests, NumbersOutsideTheListGiveNoFile)
{
    // The folder is passed in, so this needs nothing on disk. The numbers tried lie on both sides
    // of the valid 1 and 2.
    const auto sets = SetList::fromListText ("a.manta\nb.manta\n", juce::File ("/x"));
    for (const int number : { -1, 0, 3, 48 })
        EXPECT_EQ (sets.file (number), juce::File()) << number;
    EXPECT_EQ (sets.file (2), juce::File ("/x/b.manta"));
}

TEST (SetListTests, AListThatCannotBeTakenSaysWhyAndHoldsNoSet)
{
    TestFolder folder ("sets");
    const auto notUtf8 = folder.getChildFile ("latin1.txt");
    // 0xC0 0xAF is an overlong form that UTF-8 forbids. The bytes are written as data, since
    // replaceWithText would encode them as valid text.
    const char bytes[] = { 'a', '.', 'm', static_cast<char> (0xC0), static_cast<char> (0xAF), '\n' };
    ASSERT_TRUE (notUtf8.replaceWithData (bytes, sizeof (bytes)));
    const auto huge = folder.getChildFile ("huge.txt");
    // 10000 lines of 8 bytes make 80000 bytes. Every line is a good name, so only the size can be
    // the reason for refusing it.
    ASSERT_TRUE (huge.replaceWithText (juce::String::repeatedString ("x.manta\n", 10000)));

    const struct
    {
        juce::File source;
        const char* problem;
    } cases[] = {
        { notUtf8, "it is not UTF-8 text" },
        { huge, "it is larger than a list of sets can be" },
        { folder.getChildFile ("missing"), "it is neither a folder nor a file" },
    };
    for (const auto& c : cases)
    {
        const auto read = SetList::from (c.source);
        EXPECT_EQ (read.problem, c.problem) << c.source.getFullPathName();
        // A refused source gives no sets at all, not the lines read before the fault.
        EXPECT_TRUE (read.sets.isEmpty());
    }
}
