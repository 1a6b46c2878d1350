#pragma once

#include <juce_core/juce_core.h>

// The tuning named on the command line: "--tuning FILE.scl" and, with it,
// "--keymap FILE.kbm". Taken out of the arguments, so that what remains
// is read as before; relative names are from the working folder.
struct TuningArguments
{
    juce::File scale;
    juce::File keymap;
    // What was wrong with them, for standard error; empty when nothing was.
    juce::String problem;

    static TuningArguments takeFrom (juce::StringArray& arguments);
};
