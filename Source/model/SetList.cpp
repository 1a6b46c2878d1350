/*
 * Builds an ordered list of set files from either a folder or a text file naming one path per
 * line, and finds sets in it by number or by file. A source that cannot be used yields an empty
 * list and a problem in words, while a folder without matching files yields an empty list and no
 * problem. Listed files are not checked for existence here.
 */
#include "SetList.h"

#include "OutsideText.h"

#include <algorithm>

SetList::Read SetList::from (const juce::File& folderOrList)
{
    Read read;
    read.sets.origin = folderOrList;

    if (folderOrList.isDirectory())
    {
        auto found = folderOrList.findChildFiles (juce::File::findFiles, false, "*.manta");
        // By name, as a file manager lists them, so that "02 Verse" comes
        // before "10 Outro" only when the musician numbered them so.
        std::sort (found.begin(), found.end(),
                   [] (const juce::File& a, const juce::File& b) { return a.getFileName() < b.getFileName(); });
        read.sets.files.assign (found.begin(), found.end());
        return read;
    }

    if (! folderOrList.existsAsFile())
    {
        read.problem = "it is neither a folder nor a file";
        return read;
    }
    // Checked before loading, so an oversized file is never read into memory.
    if (folderOrList.getSize() > largestListFile)
    {
        read.problem = "it is larger than a list of sets can be";
        return read;
    }

    juce::MemoryBlock bytes;
    if (! folderOrList.loadFileAsData (bytes))
    {
        read.problem = "it cannot be read";
        return read;
    }
    const auto text = outsidetext::strict (bytes.getData(), bytes.getSize());
    if (! text)
    {
        read.problem = "it is not UTF-8 text";
        return read;
    }
    read.sets = fromListText (*text, folderOrList.getParentDirectory());
    // fromListText sets the origin to the folder, so it is replaced by the list file itself.
    read.sets.origin = folderOrList;
    return read;
}

SetList SetList::fromListText (const juce::String& text, const juce::File& folder)
{
    SetList list;
    list.origin = folder;
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        // "02 Verse.manta # slow" gives "02 Verse.manta". A "#" cuts the line wherever it stands,
        // so a path containing one cannot be listed.
        const auto path = line.upToFirstOccurrenceOf ("#", false, false).trim();
        if (path.isNotEmpty())
            list.files.push_back (folder.getChildFile (path));
    }
    return list;
}

juce::File SetList::file (int number) const
{
    // Numbers count from 1, and one outside the list gives an empty File.
    return number >= 1 && number <= size() ? files[static_cast<size_t> (number - 1)] : juce::File();
}

int SetList::numberOf (const juce::File& file) const
{
    // A file listed twice is found at its first place; 0 means it is not in the list.
    const auto found = std::find (files.begin(), files.end(), file);
    return found == files.end() ? 0 : static_cast<int> (found - files.begin()) + 1;
}
