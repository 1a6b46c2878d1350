#pragma once

#include "MantaData.h"

// The file menu's two actions, with their file choosers.
namespace SettingsFileDialogs
{
// Asks for a file and saves every setting to it.
FileResult createDataTree (const MantaData& data);

// Asks for a ".manta" file and loads it into the model.
FileResult loadDataTree (MantaData& data);
} // namespace SettingsFileDialogs
