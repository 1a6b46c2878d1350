/*
 * Checks how bytes from outside the program become a juce::String. strict gives a text only for
 * valid bytes, replacingInvalid gives one for any bytes with U+FFFD in place of each bad one, and
 * utf8ElseLatin1 falls back to Latin-1 when the bytes are not UTF-8. A table of known cases comes
 * first, then a long run of bad pairs, and last random bytes, for which only general rules can be
 * checked.
 */
#include "OutsideText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
struct Case
{
    const char* what;
    std::string bytes;
    bool strictText;
    // What a reader that replaces each bad byte shows, as UTF-32.
    std::u32string shown;
};

// Bad bytes are replaced one by one, not per sequence, so the overlong three bytes give three
// signs, and good letters around them stay. NUL is refused although UTF-8 allows it; its case
// needs the explicit length 3, or the std::string would end before it.
const Case cases[] = {
    { "plain ASCII", "Manta", true, U"Manta" },
    { "two-byte letter", "caf\xc3\xa9", true, U"caf\u00e9" },
    { "three-byte sign", "\xe2\x80\xa6", true, U"\u2026" },
    { "four-byte, the last code point", "\xf4\x8f\xbf\xbf", true, U"\U0010ffff" },
    { "overlong slash", "\xc0\xaf", false, U"\ufffd\ufffd" },
    { "overlong three bytes", "\xe0\x80\xaf", false, U"\ufffd\ufffd\ufffd" },
    { "surrogate", "a\xed\xa0\x80z", false, U"a\ufffd\ufffd\ufffdz" },
    { "beyond U+10FFFF", "\xf4\x90\x80\x80", false, U"\ufffd\ufffd\ufffd\ufffd" },
    { "F5 lead byte", "\xf5\x80", false, U"\ufffd\ufffd" },
    { "cut off at the end", "ok\xe2\x80", false, U"ok\ufffd\ufffd" },
    { "lone continuation", "\x80x", false, U"\ufffdx" },
    { "NUL inside", std::string ("a\0b", 3), false, U"a\ufffdb" },
    { "empty", "", true, U"" },
};

// Compares by code point, so the result does not depend on how juce::String stores its text.
std::u32string codePointsOf (const juce::String& text)
{
    std::u32string result;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        result += static_cast<char32_t> (p.getAndAdvance());
    return result;
}
} // namespace

TEST (OutsideText, StrictTakesOnlyValidUtf8AndReplacingShowsEachBadByte)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto strictText = outsidetext::strict (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (strictText.has_value(), c.strictText);
        if (strictText)
        {
            EXPECT_EQ (codePointsOf (*strictText), c.shown);
        }
        EXPECT_EQ (codePointsOf (outsidetext::replacingInvalid (c.bytes.data(), c.bytes.size())), c.shown);
    }
}

// The bytes that crashed the program through JUCE's own conversion: many
// overlong pairs in a row.
TEST (OutsideText, ManyOverlongPairsAreRefusedOrReplacedWithoutHarm)
{
    std::string bytes;
    for (int i = 0; i < 4000; ++i)
        bytes += "\xc0\xaf";
    EXPECT_FALSE (outsidetext::strict (bytes.data(), bytes.size()).has_value());
    const auto shown = outsidetext::replacingInvalid (bytes.c_str());
    // 4000 pairs are 8000 bytes, and length() counts characters, so there is one sign per byte.
    EXPECT_EQ (shown.length(), 8000);
    EXPECT_TRUE (shown.containsOnly (juce::String::charToString (0xfffd)));
}

TEST (OutsideText, Latin1IsReadByteForByteWhenTheBytesAreNotUtf8)
{
    // The literal is split because a hex escape takes every hex digit that follows: "\xdfe" would
    // be read as one number.
    const std::string latin1 = "Gr\xfc\xdf" "e";
    EXPECT_EQ (codePointsOf (outsidetext::utf8ElseLatin1 (latin1.data(), latin1.size())), U"Gr\u00fc\u00dfe");
    // The same word in UTF-8 is 7 bytes for 5 letters; read as Latin-1 it would come out as 7
    // characters.
    const std::string utf8 = "Gr\xc3\xbc\xc3\x9f" "e";
    EXPECT_EQ (codePointsOf (outsidetext::utf8ElseLatin1 (utf8.data(), utf8.size())), U"Gr\u00fc\u00dfe");
}

// Random bytes, each run checked against the rule itself: whatever comes out
// is valid text that turns back into the bytes when they were valid.
TEST (OutsideText, RandomBytesAlwaysGiveValidText)
{
    // The seed is fixed and std::mt19937 gives the same numbers everywhere, so the run named in a
    // failure can be repeated.
    constexpr unsigned seed = 20261216;
    std::mt19937 random (seed);
    for (int run = 0; run < 2000; ++run)
    {
        std::string bytes (static_cast<size_t> (random() % 24), '\0');
        // About three quarters of the bytes are 0x80 or above, where the rules of UTF-8 matter.
        // NUL can turn up too.
        for (auto& b : bytes)
            b = static_cast<char> (random() % 2 == 0 ? 0x80 + random() % 0x80 : random() % 0x100);
        const auto shown = outsidetext::replacingInvalid (bytes.data(), bytes.size());
        const auto utf8 = shown.toStdString();
        ASSERT_TRUE (juce::CharPointer_UTF8::isValidString (utf8.c_str(), static_cast<int> (utf8.size())))
            << "seed " << seed << " run " << run;
        // Text that strict takes must turn back into the very same bytes; where it refuses, at
        // least one sign must show in the other reader's text.
        if (const auto strictText = outsidetext::strict (bytes.data(), bytes.size()))
            ASSERT_EQ (strictText->toStdString(), bytes) << "seed " << seed << " run " << run;
        else
            ASSERT_TRUE (shown.containsChar (0xfffd)) << "seed " << seed << " run " << run;
    }
}
