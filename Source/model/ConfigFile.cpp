/*
 * Reads named values from a small XML file into memory and writes them back on request. The
 * constructor reads once; after that setValue changes memory and marks it as changed, and save
 * does the writing. A file that is refused leaves the values empty and a sentence in problem.
 */
#include "ConfigFile.h"

#include "XmlFiles.h"

#include <cstdio>

namespace
{
const char* const rootTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
} // namespace

const char* const ConfigFile::damagedSuffix = ".damaged";

ConfigFile::ConfigFile (const juce::File& location) : file (location)
{
    // StringPairArray ignores case by default; without this, keys that differ only in case would
    // share one value.
    values.setIgnoresCase (false);
    read();
}

void ConfigFile::read()
{
    auto found = xmlfiles::readFile (file, largestFile);
    if (found.missing)
        return;

    auto why = found.whyRefused;
    if (found.root != nullptr && ! found.root->hasTagName (rootTag))
        why = "its root element is <" + found.root->getTagName() + ">, not <" + rootTag + ">";
    if (why.isEmpty())
    {
        for (const auto* value : found.root->getChildWithTagNameIterator (valueTag))
        {
            const auto key = value->getStringAttribute (nameAttribute);
            if (key.isNotEmpty())
                values.set (key, value->getStringAttribute (valueAttribute));
        }
        return;
    }

    // Kept for a look, out of the way of every later start.
    const auto setAside = file.getSiblingFile (file.getFileName() + damagedSuffix);
    const auto name = "\"" + file.getFileName() + "\"";
    problem = "Padweave's own settings file " + name + " could not be read: " + why + ". ";
    // On POSIX, rename replaces an earlier file of the target name, so the latest damaged file is
    // the one kept.
    if (std::rename (file.getFullPathName().toRawUTF8(), setAside.getFullPathName().toRawUTF8()) == 0)
        problem << "It was set aside as \"" << setAside.getFileName() << "\".";
    else
        problem << "It could not be set aside.";
}

void ConfigFile::setValue (const juce::String& key, const juce::String& value)
{
    // A missing key reads as an empty string, so containsKey is needed to tell a new key with an
    // empty value from one already stored.
    if (values.containsKey (key) && values[key] == value)
        return;
    values.set (key, value);
    changed = true;
}

juce::String ConfigFile::save()
{
    if (! changed)
        return {};

    const auto folder = file.getParentDirectory();
    if (! folder.isDirectory() && ! folder.createDirectory().wasOk())
        return "the folder \"" + folder.getFullPathName() + "\" cannot be made";

    juce::XmlElement root (rootTag);
    for (const auto& key : values.getAllKeys())
    {
        auto* value = root.createNewChildElement (valueTag);
        value->setAttribute (nameAttribute, key);
        value->setAttribute (valueAttribute, values[key]);
    }
    // The changed flag is cleared only on success, so a later save tries again after a failure.
    // The folder message is recognised by its exact words: rewording it in writeXml would lose the
    // folder's path here.
    auto whyNot = xmlfiles::writeXml (file, root, 60);
    if (whyNot.isEmpty())
        changed = false;
    else if (whyNot == "its folder cannot be written")
        whyNot = "the folder \"" + folder.getFullPathName() + "\" cannot be written";
    return whyNot;
}
