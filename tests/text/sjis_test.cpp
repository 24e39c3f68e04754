// The byte facts of Shift_JIS that every byte limit in the program counts
// by: which bytes start a double-byte character, and where a cut may fall.
#include <gtest/gtest.h>

#include <string>

#include "text/sjis.h"

namespace {

// Every byte value, against the ranges of code page 932: 0x81-0x9F and
// 0xE0-0xFC lead a double-byte character; ASCII, the half-width katakana
// (0xA1-0xDF) and the bytes around the ranges stand alone.
TEST(SjisBytes, LeadBytesAreExactlyTheTwoRanges) {
    for (int b = 0; b < 256; ++b) {
        const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
        EXPECT_EQ(sjis::is_lead_byte(static_cast<unsigned char>(b)), lead) << "byte " << b;
    }
}

TEST(SjisBytes, TheLongestPrefixWithinALimitNeverEndsInsideACharacter) {
    const std::string kanji = "\x8A\xBF";  // 漢
    const struct {
        std::string text;
        size_t limit;
        size_t fits;
    } cases[] = {
        {"abc", 2, 2},
        {"a" + kanji, 2, 1},                       // the character would be cut
        {"a" + kanji, 3, 3},
        {kanji + kanji, 3, 2},
        {"\x9F\x40\xE0\x40", 3, 2},                // the ends of the two lead ranges
        {"\xA0\xDF\xFD", 2, 2},                    // single bytes next to the ranges
        {"ab\x81", 3, 3},                          // a lead byte that ends the text stands alone
        {"\xFC\x40x", 2, 2},
        {"", 5, 0},
        {"abc", 0, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(sjis::fit(c.text, c.limit), c.fits) << c.text.size() << "/" << c.limit;
    EXPECT_EQ(sjis::char_width("\x81", 0), 1u);
    EXPECT_EQ(sjis::char_width("a\x81\x40", 1), 2u);
}

}  // namespace
