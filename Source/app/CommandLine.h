#pragma once

#include <juce_core/juce_core.h>

#include <iosfwd>

// What the command line asks of either program: run (with a settings file,
// a tuning, and for the headless program the MIDI destinations to connect and
// how much to say), or only print the help, the version or (headless) the
// sequencer's ports, or a usage error. Read before anything
// else starts, so that "--help" never opens a window or loads a file.
class CommandLine final
{
public:
    enum class Program
    {
        window,
        headless
    };

    enum class Action
    {
        run,
        showHelp,
        showVersion,
        listPorts,
        usageError
    };

    struct Parsed
    {
        Action action = Action::run;
        // The settings file as named, or empty for none.
        juce::String file;
        // Each "--connect PATTERN", in order (headless only).
        juce::StringArray connectPatterns;
        // Each "--connect-exp PATTERN", for the expression port (headless only).
        juce::StringArray expressionConnectPatterns;
        // "--verbose": the developers' lines too (headless only).
        bool verbose = false;
        // Each "--connect-in PATTERN": the sources to connect to "MantaIn" (headless only).
        juce::StringArray connectInPatterns;
        // "--sets FOLDER|LIST" as named, or empty for the settings file's folder.
        juce::String sets;
        // "--tuning FILE.scl" and "--keymap FILE.kbm" as named, or empty; a
        // keymap comes only with a scale.
        juce::String tuning;
        juce::String keymap;
        // For a usage error: what was wrong, as a sentence.
        juce::String error;
    };

    static Parsed parse (Program program, const juce::StringArray& arguments);
    // The program's own arguments: each must be UTF-8 text, or the command
    // line is a usage error.
    static Parsed parse (Program program, int argc, const char* const* argv);

    static juce::String executableName (Program program);
    static juce::String usage (Program program);
    // "padweave 0.62": the version the build gives the project.
    static juce::String versionLine (Program program);

    // Exit statuses besides 0 (run, help, version).
    static constexpr int usageErrorStatus = 2;

    // For an action other than run: prints the help or the version to `out`,
    // or the error and a pointer to --help to `err`, and gives the status the
    // program exits with.
    static int answer (Program program, const Parsed& parsed, std::ostream& out, std::ostream& err);
};
