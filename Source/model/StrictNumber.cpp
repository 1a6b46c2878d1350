#include "StrictNumber.h"

#include <charconv>
#include <string>
#include <system_error>

namespace strictnumber
{
namespace
{
bool isDigit (char c)
{
    return c >= '0' && c <= '9';
}

// Moves past the digits at `p`; how many there were.
int skipDigits (const char*& p, const char* end)
{
    const auto start = p;
    while (p != end && isDigit (*p))
        ++p;
    return static_cast<int> (p - start);
}

void skipSign (const char*& p, const char* end)
{
    if (p != end && (*p == '+' || *p == '-'))
        ++p;
}

// Past an exponent's 'e', its sign and digits; false when they are not
// there or are more than an exponent ever needs.
bool skipExponent (const char*& p, const char* end)
{
    ++p;
    skipSign (p, end);
    while (p != end && *p == '0' && p + 1 != end && isDigit (p[1]))
        ++p;
    const int digits = skipDigits (p, end);
    return digits >= 1 && digits <= longestExponent;
}

// std::from_chars reads what strtod reads but a leading '+'.
const char* withoutPlus (const std::string& text)
{
    return text.data() + (! text.empty() && text.front() == '+' ? 1 : 0);
}
} // namespace

std::optional<double> decimal (const juce::String& text, Exponent exponent)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();

    skipSign (p, end);
    int digits = skipDigits (p, end);
    if (p != end && *p == '.')
        digits += skipDigits (++p, end);
    if (digits == 0)
        return std::nullopt;
    if (p != end && (*p == 'e' || *p == 'E') && (exponent == Exponent::refused || ! skipExponent (p, end)))
        return std::nullopt;
    if (p != end)
        return std::nullopt;

    double value = 0.0;
    const auto [last, error] = std::from_chars (withoutPlus (utf8), end, value);
    if (error != std::errc() || last != end)
        return std::nullopt;
    return value;
}

std::optional<long long> whole (const juce::String& text)
{
    const auto utf8 = text.toStdString();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();

    skipSign (p, end);
    if (skipDigits (p, end) == 0 || p != end)
        return std::nullopt;

    long long value = 0;
    const auto [last, error] = std::from_chars (withoutPlus (utf8), end, value);
    if (error != std::errc() || last != end)
        return std::nullopt;
    return value;
}
} // namespace strictnumber
