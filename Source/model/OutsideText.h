#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

// The one way bytes from outside the program become text: files, the
// instance socket, sequencer client and port names, the command line and the
// environment. JUCE's own UTF-8 conversion trusts its input: it takes
// overlong forms (C0 AF) as valid and then writes past the end of the
// string it sized for them. So every outside byte is checked here first, as
// strict UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF),
// by GNU libunistring, and only text known to be valid reaches JUCE.
namespace outsidetext
{
// The text, or nothing when the bytes are not strict UTF-8 or hold a NUL
// (no text file, message or argument holds one, and it would end the text
// early): for input that is refused with a message when it is not text.
std::optional<juce::String> strict (const void* bytes, size_t size);
std::optional<juce::String> strict (const char* zeroTerminated);

// The text, each byte that does not begin a valid sequence (and each NUL)
// shown as U+FFFD: for names chosen by others, which are shown, never refused.
juce::String replacingInvalid (const void* bytes, size_t size);
juce::String replacingInvalid (const char* zeroTerminated);

// Strict UTF-8 if it is, else every byte read as ISO 8859-1, which many
// older text formats (Scala scales among them) were written in.
juce::String utf8ElseLatin1 (const void* bytes, size_t size);
} // namespace outsidetext
