// Feeds arbitrary bytes to the reading of a request on the instance socket,
// as any process of the user could send them. A request read must be three
// absolute paths (a keymap only with a scale) that make the same bytes
// again; anything else is dropped. A crash, a sanitizer report or a broken
// promise is a finding.

#include "SingleInstance.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
void check (bool promise)
{
    if (! promise)
        __builtin_trap();
}

bool absoluteOrNone (const juce::File& file)
{
    return file == juce::File() || file.getFullPathName().startsWithChar ('/');
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string bytes (reinterpret_cast<const char*> (data), size);
    const auto request = SingleInstance::decode (bytes);
    if (! request)
        return 0;
    check (absoluteOrNone (request->settingsFile) && absoluteOrNone (request->tuning) && absoluteOrNone (request->keymap));
    check (request->keymap == juce::File() || request->tuning != juce::File());
    const auto again = SingleInstance::decode (SingleInstance::encode (*request));
    check (again.has_value() && *again == *request);
    return 0;
}
