/*
 * Scans the argument list once, cutting out each tuning option with its file name and reporting a
 * bad combination as text.
 */
#include "TuningArguments.h"

TuningArguments TuningArguments::takeFrom (juce::StringArray& arguments)
{
    TuningArguments taken;
    const auto fileAfter = [&arguments, &taken] (int i) {
        if (i + 1 >= arguments.size() || arguments[i + 1].isEmpty())
        {
            taken.problem = arguments[i] + " needs a file name after it";
            return juce::File();
        }
        return juce::File::getCurrentWorkingDirectory().getChildFile (arguments[i + 1].unquoted());
    };

    for (int i = 0; i < arguments.size();)
    {
        if (arguments[i] == "--tuning" || arguments[i] == "--keymap")
        {
            (arguments[i] == "--tuning" ? taken.scale : taken.keymap) = fileAfter (i);
            // The next argument slides into place i, so i stays; a range past the end is clipped
            // when the name is missing.
            arguments.removeRange (i, 2);
        }
        else
            ++i;
    }
    // An earlier missing-name message is kept, being the more exact cause.
    if (taken.keymap != juce::File() && taken.scale == juce::File() && taken.problem.isEmpty())
        taken.problem = "--keymap needs --tuning with it";
    return taken;
}
