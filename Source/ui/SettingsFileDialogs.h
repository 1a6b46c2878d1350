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

// The file a save will write, and whether a file is already there: the
// chooser only knows the name typed, which may lack the extension.
struct SaveTarget
{
    juce::File file;
    bool replacesAFile = false;
};
SaveTarget saveTargetFor (const juce::File& chosen);

// Asks whether an existing file may be replaced; true to go ahead. Tests
// put their own answer in a TopBar's place.
using ReplaceQuestion = std::function<bool (const juce::File&)>;
bool askToReplace (const juce::File& existing);
} // namespace SettingsFileDialogs
