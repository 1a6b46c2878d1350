#include "StrictNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

namespace
{
struct DecimalCase
{
    const char* text;
    std::optional<double> value;
};

// Everything the program writes, and every form of a number an older
// release read, reads as its value; anything else is refused.
const DecimalCase decimalCases[] = {
    // As the program writes them: whole numbers, and floats as JUCE prints
    // the double of a float (in exponent form for the very small or large).
    { "0", 0.0 }, { "16", 16.0 }, { "-150", -150.0 }, { "0.2", 0.2 }, { "0.200000002980232", 0.200000002980232 },
    { "210.0", 210.0 }, { "1.0e-06", 1.0e-6 }, { "3.402823466385289e38", 3.402823466385289e38 },
    { "-3.402823466385289e+38", -3.402823466385289e38 },
    // Forms others write, which an older release took.
    { "+1", 1.0 }, { "-0", -0.0 }, { ".5", 0.5 }, { "5.", 5.0 }, { "+.5", 0.5 }, { "-2.5E2", -250.0 }, { "1e+005", 1.0e5 },
    { "1e0000005", 1.0e5 }, { "440.000000000000000", 440.0 }, { "261.6255653005986", 261.6255653005986 },
    { "1e308", 1.0e308 }, { "1e-310", 1.0e-310 },
    // Beyond a double, or with an exponent no double needs.
    { "3e4294967296", std::nullopt }, { "1e4294967299", std::nullopt }, { "1e400", std::nullopt }, { "-1e400", std::nullopt },
    { "1e-400", std::nullopt }, { "1e1000", std::nullopt }, { "2e308", std::nullopt },
    // Not a number, or more than one.
    { "", std::nullopt }, { "+", std::nullopt }, { "-", std::nullopt }, { ".", std::nullopt }, { "-.", std::nullopt },
    { "e5", std::nullopt }, { "1e", std::nullopt }, { "1e+", std::nullopt }, { "1.2.3", std::nullopt }, { "--1", std::nullopt },
    { "+-1", std::nullopt }, { "3x", std::nullopt }, { "3 4", std::nullopt }, { "1 e5", std::nullopt }, { "1e 5", std::nullopt },
    { " 3", std::nullopt }, { "3 ", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt }, { "nan", std::nullopt },
    { "NaN", std::nullopt }, { "infinity", std::nullopt }, { "0x10", std::nullopt }, { "0x1p3", std::nullopt }, { "1,5", std::nullopt },
    { "\xd9\xa3", std::nullopt }, { "1_000", std::nullopt },
};

std::string shown (std::optional<double> value)
{
    return value ? std::to_string (*value) : "refused";
}
} // namespace

TEST (StrictNumber, DecimalTextsReadAsTheirValueOrAreRefused)
{
    for (const auto& c : decimalCases)
    {
        const auto text = juce::String::fromUTF8 (c.text);
        const auto read = strictnumber::decimal (text);
        EXPECT_EQ (shown (read), shown (c.value)) << "\"" << c.text << "\"";
        if (read && c.value)
        {
            EXPECT_EQ (*read, *c.value) << "\"" << c.text << "\" exactly";
            EXPECT_EQ (std::signbit (*read), std::signbit (*c.value)) << "\"" << c.text << "\" keeps its sign";
        }
    }
}

TEST (StrictNumber, AnExponentCanBeRefused)
{
    EXPECT_EQ (strictnumber::decimal ("1.5", strictnumber::Exponent::refused), 1.5);
    EXPECT_EQ (strictnumber::decimal ("-.5", strictnumber::Exponent::refused), -0.5);
    for (const char* text : { "1.5e2", "1e0", "2E-1" })
    {
        EXPECT_FALSE (strictnumber::decimal (text, strictnumber::Exponent::refused).has_value()) << text;
        EXPECT_TRUE (strictnumber::decimal (text).has_value()) << text;
    }
}

TEST (StrictNumber, WholeNumbersAreDigitsAndASignOnly)
{
    const std::pair<const char*, std::optional<long long>> cases[] = {
        { "0", 0 }, { "127", 127 }, { "+12", 12 }, { "-20", -20 }, { "-0", 0 }, { "007", 7 },
        { "9223372036854775807", 9223372036854775807LL }, { "-9223372036854775808", -9223372036854775807LL - 1 },
        { "9223372036854775808", std::nullopt }, { "99999999999999999999999", std::nullopt }, { "", std::nullopt },
        { "-", std::nullopt }, { "1.0", std::nullopt }, { "1e3", std::nullopt }, { "1-2", std::nullopt }, { "--5", std::nullopt },
        { " 5", std::nullopt }, { "5 ", std::nullopt }, { "0x1f", std::nullopt }, { "12abc", std::nullopt },
    };
    for (const auto& [text, value] : cases)
        EXPECT_EQ (strictnumber::whole (text), value) << "\"" << text << "\"";
}

// Every float a settings file holds is written as JUCE prints its double;
// each such text, for floats of every size, reads back as the same float, as
// it did through JUCE's own reader.
TEST (StrictNumber, EveryFloatAsTheProgramWritesItReadsBack)
{
    constexpr unsigned seed = 20240611;
    std::mt19937 random (seed);
    for (int step = 0; step < 50000; ++step)
    {
        const auto bits = static_cast<std::uint32_t> (random());
        float f;
        std::memcpy (&f, &bits, sizeof f);
        if (! std::isfinite (f))
            continue;
        const auto text = juce::var (static_cast<double> (f)).toString();
        const auto read = strictnumber::decimal (text);
        ASSERT_TRUE (read.has_value()) << "seed " << seed << " step " << step << ": \"" << text << "\" refused";
        ASSERT_EQ (static_cast<float> (*read), f) << "seed " << seed << " step " << step << ": \"" << text << "\"";
        // JUCE's reader rounds past 18 digits by its own means and may miss
        // the nearest double by a bit; the float either gives is the same.
        ASSERT_EQ (static_cast<float> (text.getDoubleValue()), f) << "seed " << seed << " step " << step << ": \"" << text << "\"";
    }
}
