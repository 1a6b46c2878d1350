#pragma once

#include <juce_core/juce_core.h>

// What either program puts right before anything else runs, because what it
// inherits from whoever started it may be broken.
namespace processstart
{
// Opens /dev/null on each of the descriptors 0, 1 and 2 that is closed. A
// program started with standard output closed would otherwise hand the
// number 1 to the first thing it opens (JUCE's message queue), and every
// line it writes would go there.
void openMissingStandardDescriptors();

// Removes the environment variables whose name or value is not UTF-8 text,
// so that nothing later (JUCE's folders, the X display's name) reads them
// as text. Gives their names, made readable, to be reported.
juce::StringArray removeEnvironmentThatIsNotText();

// Both of the above, reporting each variable removed on standard error.
void prepare (const char* programName);
} // namespace processstart
