#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <vector>

// The sets a musician switches between on stage, numbered from 1: either
// the ".manta" files of a folder, sorted by name, or the files a text list
// names, one a line (relative to the list's own folder; '#' begins a
// comment, blank lines are skipped). Read once, when the program starts
// with it, so that set N stays the same file all evening.
class SetList final
{
public:
    // A list file larger than this is refused: a list of a few hundred sets is
    // a few kilobytes.
    static constexpr juce::int64 largestListFile = 64 * 1024;

    SetList() = default;

    // The sets of a folder or a list file; `problem` says, as the end of a
    // sentence, why there are none when the source cannot be read.
    struct Read;
    static Read from (const juce::File& folderOrList);
    // The sets a list file's text names, relative to `folder`.
    static SetList fromListText (const juce::String& text, const juce::File& folder);

    int size() const { return static_cast<int> (files.size()); }
    bool isEmpty() const { return files.empty(); }
    // The file of set `number` (1..size()), or File() for a number outside.
    juce::File file (int number) const;
    // The number of the set that is this file, or 0 when it is none of them.
    int numberOf (const juce::File& file) const;

    // Where the sets came from, for the lines that tell of them.
    juce::File source() const { return origin; }

private:
    std::vector<juce::File> files;
    juce::File origin;
};

struct SetList::Read
{
    SetList sets;
    juce::String problem;
};
