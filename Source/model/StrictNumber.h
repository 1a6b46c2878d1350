#pragma once

#include <juce_core/juce_core.h>

#include <optional>

// Numbers in text from outside (settings files, scales, the memory of the
// last run, port names) are read here and nowhere else. JUCE's readers take
// any text and make some number of it: an exponent too long for an int
// wraps around ("3e4294967296" reads as 3), "3x" reads as 3, "inf" and "nan"
// are numbers. This reader takes a number written out in decimal and
// nothing else, and says when it is none or when no double holds its value;
// whether the value suits is for the caller to check.
namespace strictnumber
{
enum class Exponent
{
    allowed,
    refused
};

// The most digits an exponent may have, leading zeros aside: every double
// lies within 1e-324 to 1e308.
constexpr int longestExponent = 3;

// An optional sign, digits with an optional point (at least one digit, as
// "2", "2.5", ".5" or "2."), then, where allowed, an exponent: 'e' or 'E',
// an optional sign and digits. No spaces, no "inf", "nan" or hex. Nothing
// when the text is not such a number, or when its value is beyond a double
// ("1e400", and "1e-400", which no double holds but 0).
std::optional<double> decimal (const juce::String& text, Exponent exponent = Exponent::allowed);

// An optional sign and digits, nothing else. Nothing when the text is not
// such a number or when its value is beyond a long long.
std::optional<long long> whole (const juce::String& text);
} // namespace strictnumber
