/*
 * Turns raw bytes into JUCE strings, checking them with libunistring before JUCE decodes them.
 * Each function settles differently what happens to bytes that fail: strict returns nothing,
 * replacingInvalid puts U+FFFD in their place, and utf8ElseLatin1 reads the whole input again one
 * byte at a time. The overloads for zero-terminated text treat a null pointer as empty text and
 * otherwise measure the length and pass it on.
 */
#include "OutsideText.h"

#include <cstring>
#include <string>

#include <unistr.h>

namespace outsidetext
{
namespace
{
const uint8_t* unitsOf (const void* bytes)
{
    return static_cast<const uint8_t*> (bytes);
}

bool holdsNul (const uint8_t* units, size_t size)
{
    return std::memchr (units, 0, size) != nullptr;
}

// Only for bytes checked to be strict UTF-8.
juce::String fromCheckedUtf8 (const uint8_t* units, size_t size)
{
    return juce::String (juce::CharPointer_UTF8 (reinterpret_cast<const char*> (units)),
                         juce::CharPointer_UTF8 (reinterpret_cast<const char*> (units + size)));
}
} // namespace

std::optional<juce::String> strict (const void* bytes, size_t size)
{
    // Answered before the bytes are looked at, so empty input may come with a null pointer.
    if (size == 0)
        return juce::String();
    const auto* units = unitsOf (bytes);
    // u8_check returns null when all units are valid, else the first bad one. It accepts NUL as a
    // character, hence the separate search.
    if (holdsNul (units, size) || u8_check (units, size) != nullptr)
        return std::nullopt;
    return fromCheckedUtf8 (units, size);
}

std::optional<juce::String> strict (const char* zeroTerminated)
{
    if (zeroTerminated == nullptr)
        return juce::String();
    return strict (zeroTerminated, std::strlen (zeroTerminated));
}

juce::String replacingInvalid (const void* bytes, size_t size)
{
    const auto* units = unitsOf (bytes);
    if (size == 0 || (! holdsNul (units, size) && u8_check (units, size) == nullptr))
        return fromCheckedUtf8 (units, size);

    // Valid sequences are kept as they are; anything else becomes U+FFFD,
    // a byte at a time, so that one bad byte costs one character.
    static constexpr char replacement[] = "\xef\xbf\xbd";
    std::string checked;
    // Only a first guess: a replacement takes three bytes for one, so the string may still grow.
    checked.reserve (size + 8);
    for (size_t at = 0; at < size;)
    {
        ucs4_t character = 0;
        // The length is negative for an invalid or cut-off sequence. The bytes 41 C0 AF 42 become
        // "A", two U+FFFD and "B".
        const int length = u8_mbtoucr (&character, units + at, size - at);
        if (length <= 0 || character == 0)
        {
            checked += replacement;
            ++at;
            continue;
        }
        checked.append (reinterpret_cast<const char*> (units + at), static_cast<size_t> (length));
        at += static_cast<size_t> (length);
    }
    return fromCheckedUtf8 (reinterpret_cast<const uint8_t*> (checked.data()), checked.size());
}

juce::String replacingInvalid (const char* zeroTerminated)
{
    if (zeroTerminated == nullptr)
        return {};
    return replacingInvalid (zeroTerminated, std::strlen (zeroTerminated));
}

juce::String utf8ElseLatin1 (const void* bytes, size_t size)
{
    if (auto text = strict (bytes, size))
        return *text;

    // Each byte is its own code point in ISO 8859-1.
    const auto* units = unitsOf (bytes);
    std::u32string codePoints (units, units + size);
    for (auto& c : codePoints)
        if (c == 0)
            c = 0xfffd;
    // The string is read up to its terminating zero, so a zero left among the code points would
    // cut the text short.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (codePoints.c_str())));
}
} // namespace outsidetext
