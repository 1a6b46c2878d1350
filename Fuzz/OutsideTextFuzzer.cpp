// Feeds arbitrary bytes to the one conversion of outside bytes into text,
// and, split at NULs as a command line, to the command line's reading.
// Whatever comes out must be valid UTF-8 text; strict text must be the bytes
// themselves; a command line is either read or refused with a reason. A
// crash, a sanitizer report or a broken promise is a finding.

#include "CommandLine.h"
#include "OutsideText.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
void check (bool promise)
{
    if (! promise)
        __builtin_trap();
}

void checkValid (const juce::String& text)
{
    const auto bytes = text.toStdString();
    check (juce::CharPointer_UTF8::isValidString (bytes.c_str(), static_cast<int> (bytes.size())));
}

void checkCommandLine (const uint8_t* data, size_t size)
{
    std::vector<std::string> arguments (1, "padweave-headless");
    arguments.emplace_back();
    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            arguments.emplace_back();
        else
            arguments.back() += static_cast<char> (data[i]);
    }
    std::vector<const char*> argv;
    for (const auto& argument : arguments)
        argv.push_back (argument.c_str());
    for (const auto program : { CommandLine::Program::window, CommandLine::Program::headless })
    {
        const auto parsed = CommandLine::parse (program, static_cast<int> (argv.size()), argv.data());
        check ((parsed.action == CommandLine::Action::usageError) == parsed.error.isNotEmpty());
        checkValid (parsed.file);
        checkValid (parsed.error);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto shown = outsidetext::replacingInvalid (data, size);
    checkValid (shown);
    if (const auto text = outsidetext::strict (data, size))
    {
        check (text->toStdString() == std::string (reinterpret_cast<const char*> (data), size));
        check (*text == shown);
    }
    checkValid (outsidetext::utf8ElseLatin1 (data, size));
    checkCommandLine (data, size);
    return 0;
}
