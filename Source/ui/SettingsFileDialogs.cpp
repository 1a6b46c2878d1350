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
juce::File askForFileToSave()
{
    auto chooser = settingsFileChooser ("Please select manta file or enter filename");
    // Not the chooser's own warning: it sees the name before ".manta" is
    // added, so the question comes once the file to write is known.
    return chooser.browseForFileToSave (false) ? chooser.getResult() : juce::File();
}

juce::File askForFileToLoad()
{
    auto chooser = settingsFileChooser ("Please select a .manta file to load");
    return chooser.browseForFileToOpen (nullptr) ? chooser.getResult() : juce::File();
}

juce::File withSettingsExtension (const juce::File& chosen)
{
    // Only a name without any extension: "live.v2" was meant as it is.
    const auto extension = chosen.getFileExtension();
    return extension.isEmpty() || extension == "." ? chosen.withFileExtension (".manta") : chosen;
}

SaveTarget saveTargetFor (const juce::File& chosen)
{
    const auto file = withSettingsExtension (chosen);
    return { file, file.existsAsFile() };
}

bool askToReplace (const juce::File& existing)
{
    return juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, "Replace the settings file?",
                                               "\"" + existing.getFileName() + "\" already exists in "
                                                   + existing.getParentDirectory().getFullPathName()
                                                   + ". Replace it with the settings as they are now?",
                                               "Replace", "Cancel", nullptr, nullptr);
}
} // namespace SettingsFileDialogs
