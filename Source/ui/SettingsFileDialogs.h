#pragma once

#include "MantaData.h"

#include <functional>

// The file menu's two actions and the file choosers they ask.
namespace SettingsFileDialogs
{
// Asks the user for a file; an empty File when the user cancelled.
using Chooser = std::function<juce::File()>;

// The program's file choosers. Tests and tools put their own in a TopBar's place.
juce::File askForFileToSave();
juce::File askForFileToLoad();

// The file a chosen name saves to: a name without an extension gets ".manta".
juce::File withSettingsExtension (const juce::File& chosen);

// Saves every setting to the chosen file, with the extension rule above.
FileResult saveTo (const MantaData& data, const juce::File& chosen);
} // namespace SettingsFileDialogs
