/*
 * Turns the arguments of either program into a Parsed value and produces the text and exit status
 * that answer it. The parse over argc and argv checks that each argument is UTF-8, then passes a
 * string array to the other parse, which walks it from left to right and returns at the first
 * request for help or the version, or at the first error. A caller that finds an action other than
 * run hands the result to answer(), which prints to the streams it is given. File and folder names
 * are kept as typed; nothing here opens or resolves them.
 */
#include "CommandLine.h"

#include "OutsideText.h"

#include <ostream>

namespace
{
// The text in usage() spells these names out again, so an option renamed here must be renamed
// there too.
const juce::String connectOption ("--connect");
const juce::String connectExpressionOption ("--connect-exp");
const juce::String connectInOption ("--connect-in");
const juce::String setsOption ("--sets");
const juce::String tuningOption ("--tuning");
const juce::String keymapOption ("--keymap");

// The options followed by a value, and what the value is.
bool takesValue (CommandLine::Program program, const juce::String& argument)
{
    // An argument without "=" comes back whole. With one, "--tuning=a.scl" is known by "--tuning",
    // and since the full name is compared, "--connect-exp" is never taken for "--connect".
    const auto option = argument.upToFirstOccurrenceOf ("=", false, false);
    return option == tuningOption || option == keymapOption || option == setsOption
           || ((option == connectOption || option == connectExpressionOption || option == connectInOption)
               && program == CommandLine::Program::headless);
}

// The options that stand alone and only the program without a window takes.
bool isHeadlessFlag (CommandLine::Program program, const juce::String& argument)
{
    // Compared with the whole argument, so "--list=x" is no flag and ends as an unknown option.
    return program == CommandLine::Program::headless && (argument == "--verbose" || argument == "--list");
}

// The words complete "OPTION needs ...", as in "--sets needs a folder or a list file after it".
juce::String valueNameOf (const juce::String& option)
{
    if (option == connectOption || option == connectExpressionOption || option == connectInOption)
        return "a pattern, e.g. " + option + " \"FLUID Synth\"";
    return option == setsOption ? "a folder or a list file after it" : "a file name after it";
}

// Starts from a fresh Parsed, so values read before the mistake are not returned with the error.
CommandLine::Parsed usageError (const juce::String& error)
{
    CommandLine::Parsed parsed;
    parsed.action = CommandLine::Action::usageError;
    parsed.error = error;
    return parsed;
}
} // namespace

CommandLine::Parsed CommandLine::parse (Program program, const juce::StringArray& arguments)
{
    // The action is run by default, so an empty command line starts the program.
    Parsed parsed;
    bool optionsEnded = false;
    // Remembered until the loop ends, because an argument that conflicts with "--list" may come
    // before or after it.
    bool listing = false;
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        // A lone "-" counts as a file name. After "--" so does everything else: "-- -x.manta"
        // names the file "-x.manta".
        const bool isOption = ! optionsEnded && argument.startsWith ("-") && argument != "-";
        if (isOption && argument == "--")
        {
            optionsEnded = true;
        }
        else if (isOption && (argument == "--help" || argument == "-h"))
        {
            // Returns without reading the rest: "--help --bogus" shows the help, while "--bogus
            // --help" is a usage error because the unknown option is met first.
            parsed.action = Action::showHelp;
            return parsed;
        }
        else if (isOption && argument == "--version")
        {
            parsed.action = Action::showVersion;
            return parsed;
        }
        else if (isOption && takesValue (program, argument))
        {
            // "--option VALUE" or "--option=VALUE".
            const auto option = argument.upToFirstOccurrenceOf ("=", false, false);
            const bool joined = argument != option;
            // Tested before the ++i below moves past the option. The next argument is taken as the
            // value even if it begins with "-".
            if (! joined && i + 1 >= arguments.size())
                return usageError (option + " needs " + valueNameOf (option));
            // Cut at the first "=", so "--connect=a=b" gives the pattern "a=b".
            const auto value = joined ? argument.fromFirstOccurrenceOf ("=", false, false) : arguments[++i];
            // An empty string means "not given" in sets, tuning and keymap, so "--tuning=" is
            // refused here rather than silently ignored.
            if (value.isEmpty())
                return usageError (option + " needs a value that is not empty");
            // The three connect options collect every pattern in order; for the others a later
            // value replaces an earlier one.
            if (option == connectOption)
                parsed.connectPatterns.add (value);
            else if (option == connectExpressionOption)
                parsed.expressionConnectPatterns.add (value);
            else if (option == connectInOption)
                parsed.connectInPatterns.add (value);
            else if (option == setsOption)
                parsed.sets = value;
            else
                (option == tuningOption ? parsed.tuning : parsed.keymap) = value;
        }
        else if (isOption && isHeadlessFlag (program, argument))
        {
            (argument == "--list" ? listing : parsed.verbose) = true;
        }
        else if (isOption)
        {
            return usageError ("unknown option \"" + argument + "\"");
        }
        else if (parsed.file.isNotEmpty())
        {
            // Empty names are refused in the next branch, so a file that is not empty means one
            // was already named.
            return usageError ("only one settings file can be named, not also \"" + argument + "\"");
        }
        else if (argument.isEmpty())
        {
            return usageError ("the settings file's name is empty");
        }
        else
        {
            parsed.file = argument;
        }
    }
    // Checked after the loop, so the keymap may be named before or after its tuning.
    if (parsed.keymap.isNotEmpty() && parsed.tuning.isEmpty())
        return usageError (keymapOption + " needs " + tuningOption + " with it");
    if (listing)
    {
        // Only prints and ends: whatever would be played or connected is a mistake.
        if (parsed.file.isNotEmpty() || parsed.tuning.isNotEmpty() || ! parsed.connectPatterns.isEmpty()
            || ! parsed.expressionConnectPatterns.isEmpty())
            return usageError ("--list takes nothing else but --verbose");
        parsed.action = Action::listPorts;
    }
    return parsed;
}

CommandLine::Parsed CommandLine::parse (Program program, int argc, const char* const* argv)
{
    // All arguments are converted before the first is interpreted, so text that is not UTF-8 is an
    // error even after "--help". Counting from 1 skips the program's own name.
    juce::StringArray arguments;
    for (int i = 1; i < argc; ++i)
    {
        const auto argument = outsidetext::strict (argv[i]);
        if (! argument)
            return usageError ("the argument \"" + outsidetext::replacingInvalid (argv[i])
                               + "\" is not UTF-8 text (the bytes shown as \xef\xbf\xbd are not)");
        arguments.add (*argument);
    }
    return parse (program, arguments);
}

// SingleInstance writes this name and a process number into its lock file, split by a space, and
// finds the program again by comparing names. The two names must therefore differ and contain no
// space.
juce::String CommandLine::executableName (Program program)
{
    return program == Program::window ? "padweave" : "padweave-headless";
}

juce::String CommandLine::versionLine (Program program)
{
    // The project's version, stated once in CMakeLists.txt.
    return executableName (program) + " " + JUCE_APPLICATION_VERSION_STRING;
}

juce::String CommandLine::usage (Program program)
{
    const auto name = executableName (program);
    juce::String text;
    if (program == Program::window)
    {
        text << "Usage: " << name << " [--tuning FILE.scl [--keymap FILE.kbm]] [FILE]\n"
             << "       " << name << " --sets FOLDER|LIST [...]\n"
             << "Plays the Manta as a MIDI instrument, with a window to edit its settings.\n";
    }
    else
    {
        text << "Usage: " << name << " [--connect PATTERN]... [--connect-exp PATTERN]... [--connect-in PATTERN]...\n"
             << "       [--verbose] [--sets FOLDER|LIST] [--tuning FILE.scl [--keymap FILE.kbm]] [FILE]\n"
             << "       " << name << " --list\n"
             << "Plays the Manta as a MIDI instrument without a window or display: connects\n"
             << "the Manta (and again whenever it is plugged in), shows the layout on its\n"
             << "LEDs and plays on the MIDI ports \"MantaMainOut\" and \"MantaExpOut\". It\n"
             << "writes one line to standard output for each change of state.\n"
             << "SIGHUP loads the settings file again; SIGTERM and SIGINT end it, every\n"
             << "note ended and the LEDs dark.\n";
    }
    text << "\n"
         << "  FILE          the settings file (.manta) to play; without one, the settings\n"
         << "                file used last, else the default settings\n";
    // The whole chain up to the semicolon belongs to this if; a separate statement added after it
    // would show in both programs' help.
    if (program == Program::headless)
        text << "  --connect PATTERN\n"
             << "                connect the MIDI output to each destination whose\n"
             << "                \"client:port\" name matches; may be given more than once\n"
             << "  --connect-exp PATTERN\n"
             << "                the same for the expression output \"MantaExpOut\"\n"
             << "  --list        print the MIDI destinations and sources as \"client:port\"\n"
             << "                names, as --connect takes them, and exit\n"
             << "  --verbose     write the developers' lines too, not only one line for\n"
             << "                each change of state\n"
             << "  --connect-in PATTERN\n"
             << "                connect each MIDI source whose \"client:port\" name matches to\n"
             << "                the input \"MantaIn\"; may be given more than once\n";
    text << "  --sets FOLDER|LIST\n"
         << "                the sets to switch between from the Manta (both octave buttons\n"
         << "                held, then a pad) or by Program Change: the .manta files of\n"
         << "                FOLDER sorted by name, or the files LIST names one a line;\n"
         << "                without it, the .manta files beside the settings file\n";
    text << "  --tuning FILE.scl\n"
         << "                play the Scala scale in FILE.scl (each note bent on its own\n"
         << "                channel: MPE or Multi channel CC)\n"
         << "  --keymap FILE.kbm\n"
         << "                map the scale to the keys with the Scala keyboard mapping\n"
         << "  --help        print this help and exit\n"
         << "  --version     print the version and exit\n";
    return text;
}

int CommandLine::answer (Program program, const Parsed& parsed, std::ostream& out, std::ostream& err)
{
    // Without a default case, a compiler that warns about switches can point out an Action added
    // but not handled here.
    switch (parsed.action)
    {
        case Action::showHelp:
            // The usage text already ends its last line, so it is flushed without another line
            // break.
            out << usage (program) << std::flush;
            return 0;
        case Action::showVersion:
            out << versionLine (program) << std::endl;
            return 0;
        case Action::usageError:
            err << executableName (program) << ": " << parsed.error << "\n"
                << "Try \"" << executableName (program) << " --help\" for more." << std::endl;
            // Differs from the 0 of the other actions, so a script can tell a refused command
            // line.
            return usageErrorStatus;
        case Action::listPorts: // the program without a window lists them itself
        case Action::run:
            break;
    }
    return 0;
}
