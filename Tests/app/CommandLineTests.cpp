/*
 * Checks how command lines for the windowed and the headless program are parsed and answered.
 * Tables of arguments go through CommandLine::parse, and the action, values and error text it
 * returns are compared with each row. One test passes the parsed result on to CommandLine::answer
 * and checks the two output streams and the exit status. Another uses the overload that takes argc
 * and argv, since only raw bytes can be invalid UTF-8.
 */
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using Action = CommandLine::Action;
using Program = CommandLine::Program;

// One row of the table below, filled by position, so the order of the fields matters. The last two
// have defaults, and a row that does not need them can stop at errorPart.
struct CommandLineCase
{
    Program program;
    juce::StringArray arguments;
    // The expected results start here. A usage error is expected to carry no file and no patterns,
    // even when some were read before the mistake: "a.manta b.manta" expects an empty file. Help
    // and version keep the file, as "concert.manta --version" shows.
    Action action;
    juce::String file;
    juce::StringArray patterns;
    // A part of the usage error's message.
    juce::String errorPart;
    juce::StringArray expressionPatterns = {};
    bool verbose = false;
};

// GoogleTest finds this by argument-dependent lookup and prints a failing row as a command line
// instead of raw bytes. Arguments are joined by spaces without quotes, so "FLUID Synth" looks like
// two of them.
std::ostream& operator<< (std::ostream& out, const CommandLineCase& c)
{
    return out << (c.program == Program::window ? "padweave " : "padweave-headless ")
               << c.arguments.joinIntoString (" ").toStdString();
}

// Rows cover both spellings of an option with a value, "--connect X" and "--connect=X", and the
// limits of each. In the separate form the next argument is the value whatever it looks like, so
// "--connect --help" expects a run with the pattern "--help". In the joined form an empty value is
// an error. Options of the headless program must be unknown to the windowed one.
const CommandLineCase cases[] = {
    { Program::window, {}, Action::run, "", {}, "" },
    { Program::window, { "concert.manta" }, Action::run, "concert.manta", {}, "" },
    { Program::window, { "--help" }, Action::showHelp, "", {}, "" },
    { Program::window, { "-h" }, Action::showHelp, "", {}, "" },
    { Program::window, { "concert.manta", "--version" }, Action::showVersion, "concert.manta", {}, "" },
    // Not a file named "--help" after "--": the help itself.
    { Program::window, { "--", "--help" }, Action::run, "--help", {}, "" },
    { Program::window, { "-" }, Action::run, "-", {}, "" },
    { Program::window, { "--verbose" }, Action::usageError, "", {}, "unknown option \"--verbose\"" },
    { Program::window, { "--connect", "FLUID" }, Action::usageError, "", {}, "unknown option \"--connect\"" },
    { Program::window, { "a.manta", "b.manta" }, Action::usageError, "", {}, "only one settings file" },
    { Program::window, { "" }, Action::usageError, "", {}, "empty" },
    { Program::headless, { "--connect", "FLUID Synth", "live.manta", "--connect=Synth:0" }, Action::run, "live.manta",
      { "FLUID Synth", "Synth:0" }, "" },
    { Program::headless, { "--connect", "--help" }, Action::run, "", { "--help" }, "" },
    { Program::headless, { "--connect" }, Action::usageError, "", {}, "needs a pattern" },
    { Program::headless, { "--connect=" }, Action::usageError, "", {}, "not empty" },
    { Program::headless, { "--connects", "x" }, Action::usageError, "", {}, "unknown option \"--connects\"" },
    // An option after an error is not looked at: the error stands.
    { Program::headless, { "-x", "--help" }, Action::usageError, "", {}, "unknown option \"-x\"" },
    { Program::headless, { "--version" }, Action::showVersion, "", {}, "" },
    // The expression port's destinations apart from the main port's.
    { Program::headless, { "--connect-exp", "Synth:1", "--connect", "Synth:0", "--connect-exp=Pd" }, Action::run, "",
      { "Synth:0" }, "", { "Synth:1", "Pd" } },
    { Program::headless, { "--connect-exp" }, Action::usageError, "", {}, "--connect-exp needs a pattern" },
    { Program::headless, { "--verbose", "live.manta" }, Action::run, "live.manta", {}, "", {}, true },
    { Program::headless, { "--verbose=yes" }, Action::usageError, "", {}, "unknown option \"--verbose=yes\"" },
    // Listing asks for nothing else: a file or a pattern with it is a mistake.
    { Program::headless, { "--list" }, Action::listPorts, "", {}, "" },
    { Program::headless, { "--list", "live.manta" }, Action::usageError, "", {}, "--list takes nothing else" },
    { Program::headless, { "--connect", "x", "--list" }, Action::usageError, "", {}, "--list takes nothing else" },
    { Program::headless, { "--list", "--help" }, Action::showHelp, "", {}, "" },
    { Program::window, { "--list" }, Action::usageError, "", {}, "unknown option \"--list\"" },
    { Program::window, { "--connect-exp", "x" }, Action::usageError, "", {}, "unknown option \"--connect-exp\"" },
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase>
{
};
} // namespace

// Runs once for each row. The checks do not stop at the first failure, so a wrong row shows all
// its differences at once.
TEST_P (CommandLineTest, ParsesAsExpected)
{
    const auto& c = GetParam();
    const auto parsed = CommandLine::parse (c.program, c.arguments);
    EXPECT_EQ (parsed.action, c.action);
    EXPECT_EQ (parsed.file, c.file);
    // The comparison includes the order, so patterns must come back as they were given, even with
    // a file name between them.
    EXPECT_EQ (parsed.connectPatterns, c.patterns);
    EXPECT_EQ (parsed.expressionConnectPatterns, c.expressionPatterns);
    EXPECT_EQ (parsed.verbose, c.verbose);
    // An empty errorPart has to be treated apart: every string contains the empty string, so
    // contains() alone would accept an unexpected error.
    if (c.errorPart.isEmpty())
        EXPECT_TRUE (parsed.error.isEmpty()) << parsed.error;
    else
        EXPECT_TRUE (parsed.error.contains (c.errorPart)) << parsed.error;
}

// The tests are numbered by their place in the table, so a row put in the middle changes the
// numbers of those after it.
INSTANTIATE_TEST_SUITE_P (Arguments, CommandLineTest, ::testing::ValuesIn (cases));

// A tuning for either program: a scale, and a keymap only with it.
TEST (CommandLineTuning, TakesAScaleAndAKeymapOnlyWithIt)
{
    // The text fields are plain C strings, compared with the parser's juce::String values; an
    // empty one means that the value must be empty.
    struct Case
    {
        Program program;
        juce::StringArray arguments;
        Action action;
        const char* tuning;
        const char* keymap;
        const char* file;
        const char* errorPart;
    };
    // The options may stand before or after the settings file: "--tuning 19.scl live.manta
    // --keymap a.kbm" must give all three names. In the row "live.manta --tuning" the file was
    // read before the error, yet is expected to be empty.
    const Case tuningCases[] {
        { Program::window, { "--tuning", "31.scl" }, Action::run, "31.scl", "", "", "" },
        { Program::window, { "--tuning", "19.scl", "live.manta", "--keymap", "a.kbm" }, Action::run, "19.scl", "a.kbm", "live.manta", "" },
        { Program::headless, { "--tuning=19.scl", "--connect", "FLUID", "live.manta" }, Action::run, "19.scl", "", "live.manta", "" },
        { Program::window, { "live.manta", "--tuning" }, Action::usageError, "", "", "", "--tuning needs a file name after it" },
        { Program::window, { "--tuning=" }, Action::usageError, "", "", "", "not empty" },
        { Program::headless, { "--keymap", "a.kbm" }, Action::usageError, "", "", "", "--keymap needs --tuning with it" },
    };
    for (const auto& c : tuningCases)
    {
        const auto parsed = CommandLine::parse (c.program, c.arguments);
        // The rows share one test, so each check prints the arguments to tell which row failed.
        const auto shown = c.arguments.joinIntoString (" ");
        EXPECT_EQ (parsed.action, c.action) << shown;
        EXPECT_EQ (parsed.tuning, c.tuning) << shown;
        EXPECT_EQ (parsed.keymap, c.keymap) << shown;
        EXPECT_EQ (parsed.file, c.file) << shown;
        // An empty errorPart is found in any text, so for a row that runs it is the action checked
        // above that rules out a usage error.
        EXPECT_TRUE (parsed.error.contains (c.errorPart)) << shown << ": " << parsed.error;
    }
}

// What each answer prints, where, and the exit status a shell sees.
TEST (CommandLineAnswer, PrintsToTheRightStreamWithTheRightStatus)
{
    // One command line, the exit status it should give and a part of what each stream should say.
    struct Answer
    {
        Program program;
        juce::StringArray arguments;
        // 0 for help and version, which were asked for, and 2 for a usage error.
        int status;
        // An empty part here or in errPart means that nothing at all may be written to that
        // stream.
        juce::String outPart;
        juce::String errPart;
    };
    // Help appears in several rows because a row holds one part to look for. The version rows
    // include the program's name and the line end, and the error row spans two lines, so the break
    // between them is checked too.
    const Answer answers[] = {
        { Program::window, { "--version" }, 0, juce::String ("padweave ") + JUCE_APPLICATION_VERSION_STRING + "\n", "" },
        { Program::headless, { "--version" }, 0, juce::String ("padweave-headless ") + JUCE_APPLICATION_VERSION_STRING + "\n", "" },
        { Program::window, { "--help" }, 0, "Usage: padweave [--tuning FILE.scl [--keymap FILE.kbm]] [FILE]", "" },
        { Program::headless, { "--help" }, 0, "--connect PATTERN", "" },
        { Program::headless, { "--help" }, 0, "--connect-exp PATTERN", "" },
        { Program::headless, { "--help" }, 0, "--verbose", "" },
        { Program::headless, { "--help" }, 0, "--list", "" },
        { Program::headless, { "--nope" }, 2, "", "padweave-headless: unknown option \"--nope\"\nTry \"padweave-headless --help\"" },
    };
    for (const auto& a : answers)
    {
        // New streams for each row, or text from an earlier one would satisfy the checks or spoil
        // the test for emptiness.
        std::ostringstream out, err;
        const auto parsed = CommandLine::parse (a.program, a.arguments);
        EXPECT_EQ (CommandLine::answer (a.program, parsed, out, err), a.status) << a.arguments[0];
        // Compares emptiness with emptiness, so it fails both when expected text is missing and
        // when text turns up on the wrong stream. For "--nope" the output part is empty, so
        // anything written to out fails here.
        EXPECT_EQ (out.str().empty(), a.outPart.isEmpty()) << a.arguments[0];
        EXPECT_EQ (err.str().empty(), a.errPart.isEmpty()) << a.arguments[0];
        EXPECT_TRUE (juce::String (out.str()).contains (a.outPart)) << out.str();
        EXPECT_TRUE (juce::String (err.str()).contains (a.errPart)) << err.str();
    }
    // The window's help says nothing of an option it does not take.
    EXPECT_FALSE (CommandLine::usage (Program::window).contains ("--connect"));
    EXPECT_FALSE (CommandLine::usage (Program::window).contains ("--verbose"));
    EXPECT_FALSE (CommandLine::usage (Program::window).contains ("--list"));
}

// Arguments come as bytes; a name that is not UTF-8 text (many overlong
// pairs crashed JUCE's own conversion) is a usage error that shows it.
TEST (CommandLineBytes, AnArgumentThatIsNotUtf8IsAUsageError)
{
    std::string overlong;
    // The bytes C0 AF would spell "/" (2F) in two bytes where one is enough, which UTF-8 forbids.
    // 4000 pairs make an argument of 8000 bytes.
    for (int i = 0; i < 4000; ++i)
        overlong += "\xc0\xaf";
    // The first entry is the program's name, as in main(). The array has no null pointer at its
    // end, so the count passed with it must match. The pointer from c_str() holds only while
    // overlong is left unchanged.
    const char* argv[] = { "padweave-headless", "--tuning", overlong.c_str() };
    const auto parsed = CommandLine::parse (Program::headless, 3, argv);
    EXPECT_EQ (parsed.action, Action::usageError);
    EXPECT_TRUE (parsed.error.contains ("is not UTF-8 text")) << parsed.error;

    // The counterpart: C3 A4 is valid UTF-8 for one letter beyond ASCII, so this name must be
    // accepted. A hex escape takes in all the hex digits that follow it; the "n" here ends it.
    const char* fine[] = { "padweave", "Kl\xc3\xa4nge.manta" };
    const auto named = CommandLine::parse (Program::window, 2, fine);
    EXPECT_EQ (named.action, Action::run);
    // CharPointer_UTF8 tells JUCE how to read the bytes; a juce::String made from a plain char
    // pointer expects ASCII.
    EXPECT_EQ (named.file, juce::String (juce::CharPointer_UTF8 ("Kl\xc3\xa4nge.manta")));
}

// The sets for both programs, the input's sources for the headless one.
TEST (CommandLineSets, TakesASetSourceAndInputPatterns)
{
    // Like the tuning cases, with a list for the input patterns because that option can be
    // repeated.
    struct Case
    {
        Program program;
        juce::StringArray arguments;
        Action action;
        const char* sets;
        juce::StringArray inPatterns;
        const char* errorPart;
    };
    // The second row mixes the joined and the separate form and repeats "--connect-in", so both
    // patterns must be collected in order. The windowed program takes "--sets" but must not know
    // "--connect-in".
    const Case setCases[] {
        { Program::window, { "--sets", "gig" }, Action::run, "gig", {}, "" },
        { Program::headless, { "--sets=list.txt", "--connect-in", "nanoKONTROL", "--connect-in=Seq:1" }, Action::run, "list.txt",
          { "nanoKONTROL", "Seq:1" }, "" },
        { Program::window, { "--connect-in", "x" }, Action::usageError, "", {}, "unknown option \"--connect-in\"" },
        { Program::headless, { "--sets" }, Action::usageError, "", {}, "--sets needs a folder or a list file" },
        { Program::headless, { "--connect-in" }, Action::usageError, "", {}, "--connect-in needs a pattern" },
    };
    for (const auto& c : setCases)
    {
        const auto parsed = CommandLine::parse (c.program, c.arguments);
        const auto shown = c.arguments.joinIntoString (" ");
        EXPECT_EQ (parsed.action, c.action) << shown;
        EXPECT_EQ (parsed.sets, c.sets) << shown;
        EXPECT_EQ (parsed.connectInPatterns, c.inPatterns) << shown;
        EXPECT_TRUE (parsed.error.contains (c.errorPart)) << shown << ": " << parsed.error;
        // "--connect-in" begins with "--connect", so this makes sure that its patterns do not end
        // up among those for the output.
        EXPECT_TRUE (parsed.connectPatterns.isEmpty()) << shown;
    }
    // The help must name each option for a program that takes it, with the kind of value it needs.
    EXPECT_TRUE (CommandLine::usage (Program::headless).contains ("--connect-in PATTERN"));
    EXPECT_TRUE (CommandLine::usage (Program::window).contains ("--sets FOLDER|LIST"));
}
