#pragma once

#include <juce_core/juce_core.h>

#include <memory>

#include <sys/types.h>

// Reading and writing the program's small XML files: ".manta" settings files
// and its own config file. A file on disk may be cut off, damaged or made to
// hurt, and either kind is read at every start. So its bytes must be strict
// UTF-8, libexpat reads them without recursing, and the element tree is
// built from its events: a document type is refused (no entity is declared,
// expanded or fetched from outside), so is nesting deeper than
// deepestNesting or an element with more than mostAttributes, and every name, value and text becomes a string through
// the one strict conversion. JUCE's own XML reader is not used: it recurses
// once per level, expands entities quadratically, never returns from some
// processing instructions and accepts a document cut off inside its root.
// Writing replaces a file in one step, through a symbolic link and keeping
// the file's mode, so a failed save never leaves half a file behind; a link
// that another user planted in a shared folder is not followed.
namespace xmlfiles
{
// Deeper than any file the program writes (two levels) or reads.
constexpr int deepestNesting = 8;
// Far more than any element the program writes holds (210), and few enough
// that JUCE, which looks through an element's attributes as it adds each
// one, adds them all in a moment.
constexpr int mostAttributes = 1024;

struct ReadResult
{
    // The document's root, or null when the file was refused.
    std::unique_ptr<juce::XmlElement> root;
    // Why it was refused, as the end of a sentence: "it is a folder".
    juce::String whyRefused;
    // Refused because nothing is there: for a file that need not exist yet.
    bool missing = false;
};

// Reads a regular file of at most largestFile bytes. Pipes, devices and
// folders are refused without opening them for reading, so none can block.
ReadResult readFile (const juce::File& file, juce::int64 largestFile);

// Checks and parses a document held in memory, bytes as in the file.
ReadResult parse (const char* bytes, size_t size);

// Who owns a symbolic link, and the folder that holds it.
struct LinkOwners
{
    uid_t link;
    uid_t folder;
    mode_t folderMode;
};

// The kernel's rule for following a link (fs.protected_symlinks), which a
// program that resolves links itself must apply itself: in a sticky folder
// that everyone may write, like /tmp, a link is followed only by its owner
// or when the folder's owner made it. Otherwise another user could make a
// save there replace any file the user may write.
bool mayFollowLink (const LinkOwners& owners, uid_t user);

// Writes the bytes in place of the file, in one step: to a temporary file
// in the same folder, flushed to the disk, then renamed over it. A symbolic
// link is followed, each in a chain when mayFollowLink allows, and its target
// replaced; an existing file keeps its permissions. Returns why it failed,
// as the end of a sentence, or an empty string.
juce::String replaceFile (const juce::File& file, const void* bytes, size_t size);

// The element as JUCE writes it (declaration first, "UTF-8", no DTD), in place of the file.
juce::String writeXml (const juce::File& file, const juce::XmlElement& element, int lineWrapLength);
} // namespace xmlfiles
