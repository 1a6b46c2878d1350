#include "SettingsFileDialogs.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::FileChooser settingsFileChooser (const juce::String& title)
{
    return juce::FileChooser (title, juce::File::getSpecialLocation (juce::File::userHomeDirectory), "*.manta", true,
                              false, nullptr);
}
} // namespace

namespace SettingsFileDialogs
{
FileResult createDataTree (const MantaData& data)
{
    auto chooser = settingsFileChooser ("Please select manta file or enter filename");
    if (! chooser.browseForFileToSave (true))
        return {};
    return MantaData::saveToFile (data.createValueTree(), chooser.getResult());
}

FileResult loadDataTree (MantaData& data)
{
    auto chooser = settingsFileChooser ("Please select a .manta file to load");
    if (! chooser.browseForFileToOpen (nullptr))
        return {};
    const auto file = chooser.getResult();
    if (file.getFullPathName().isEmpty())
        return {};
    return data.loadFromFile (file);
}
} // namespace SettingsFileDialogs
