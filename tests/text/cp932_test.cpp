// Desktop text to stored code page 932 bytes and back.
#include "text/cp932.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using cp932::Field;

namespace {

// decode puts this in place of a byte it cannot map, and encode lists it as refused for ill-formed
// input, so finding it in a decoded text marks a failed byte.
const std::string kBad = "\xEF\xBF\xBD";  // U+FFFD

// The defaults let a row that is taken without remark stop after `back`. A row that sets one of
// the flags has to write out an empty `refused` first.
struct CharCase {
    const char* name;
    std::string typed;                  // UTF-8 as the desktop gives it
    std::string stored;                 // the bytes kept
    std::string back;                   // decode(stored)
    std::vector<std::string> refused = {};
    bool yen = false, overline = false;  // stored in its full-width form
};

// The same in a title and in a body: none of these is a line break or a tab.
TEST(Encode, CharacterTable) {
    // `back` may differ from `typed`, because several Unicode characters share one stored code.
    // Some literals are split, as in "\x81\x8F" "1,000", because a hex escape would otherwise
    // swallow the digits or letters a to f that follow it. The row with a zero byte passes its
    // length of 6, since a plain literal would end at the zero.
    const CharCase cases[] = {
        {"wave dash comes back as the full-width tilde", "〜", "\x81\x60", "～"},
        {"full-width tilde", "～", "\x81\x60", "～"},
        {"minus sign comes back as the full-width hyphen-minus", "−", "\x81\x7C", "－"},
        {"full-width hyphen-minus", "－", "\x81\x7C", "－"},
        {"double vertical line comes back as parallel to", "‖", "\x81\x61", "∥"},
        {"parallel to", "∥", "\x81\x61", "∥"},
        {"cent sign", "¢", "\x81\x91", "￠"},
        {"full-width cent sign", "￠", "\x81\x91", "￠"},
        {"pound sign", "£", "\x81\x92", "￡"},
        {"full-width pound sign", "￡", "\x81\x92", "￡"},
        {"not sign", "¬", "\x81\xCA", "￢"},
        {"full-width not sign", "￢", "\x81\xCA", "￢"},
        {"em dash comes back as the horizontal bar", "—", "\x81\x5C", "―"},
        {"horizontal bar", "―", "\x81\x5C", "―"},
        {"yen sign is stored full-width, never as a backslash", "¥1,000", "\x81\x8F" "1,000", "￥1,000", {}, true, false},
        {"overline is stored full-width, never as a tilde", "‾", "\x81\x50", "￣", {}, false, true},
        {"backslash and tilde stay ASCII", "\\~", "\\~", "\\~"},
        {"が as one code point", "が", "\x82\xAA", "が"},
        {"が as か and a combining mark", "\xE3\x81\x8B\xE3\x82\x99", "\x82\xAA", "が"},
        {"ぱ as は and a combining mark", "\xE3\x81\xAF\xE3\x82\x9A", "\x82\xCF", "ぱ"},
        {"half-width katakana", "ｱ", "\xB1", "ｱ"},
        {"circled digit (NEC row 13)", "①", "\x87\x40", "①"},
        {"髙 (IBM extension)", "髙", "\xFB\xFC", "髙"},
        {"angstrom sign stays: its normal form is not in the code page", "\xE2\x84\xAB", "\x81\xF0", "\xE2\x84\xAB"},
        {"compatibility ideograph becomes its unified form", "\xEF\xA8\x90", "\x92\xCB", "塚"},
        {"emoji", "😀", "", "", {"😀"}},
        {"emoji between kana", "あ😀い", "\x82\xA0\x82\xA2", "あい", {"😀"}},
        {"no-break space", "a\xC2\xA0" "b", "ab", "ab", {"\xC2\xA0"}},
        {"e with acute, also when built of two code points", "é|e\xCC\x81", "|", "|", {"é"}},
        {"each refused character named once, in order", "😀x🎉😀", "x", "x", {"😀", "🎉"}},
        {"zero and other control characters", std::string("a\0b\x1b" "c\x7f", 6), "abc", "abc",
         {std::string(1, '\0'), "\x1b", "\x7f"}},
        {"a tag character, which iconv would drop without a byte", "a\xF3\xA0\x80\x81", "a", "a", {"\xF3\xA0\x80\x81"}},
        {"replacement character", "a" + kBad, "a", "a", {kBad}},
        {"ill-formed UTF-8 is refused as U+FFFD", "a\xFF" "b", "ab", "ab", {kBad}},
    };
    for (Field field : {Field::Line, Field::Body}) {
        for (const CharCase& c : cases) {
            SCOPED_TRACE(std::string(field == Field::Line ? "line: " : "body: ") + c.name);
            const cp932::Encoded e = cp932::encode(c.typed, field);
            EXPECT_EQ(e.bytes, c.stored);
            EXPECT_EQ(cp932::decode(e.bytes), c.back);
            EXPECT_EQ(e.refused, c.refused);
            EXPECT_EQ(e.widened_yen, c.yen);
            EXPECT_EQ(e.widened_overline, c.overline);
            // True only when something was refused and no byte is left: the lone emoji sets it,
            // while the emoji between kana does not, because four bytes are stored.
            EXPECT_EQ(e.nothing_taken, c.stored.empty() && !c.refused.empty());
            // No limit is passed and the table has no break or tab, so neither flag may be set.
            EXPECT_FALSE(e.cut);
            EXPECT_FALSE(e.spaced);
        }
    }
}

// In a title each break or tab becomes one space; in a body tabs stay and each break becomes CR
// LF, whichever form was typed. CR LF has to be matched as a pair before its parts: "a\r\nb" gives
// one space, while "a\n\rb" gives two.
TEST(Encode, LineBreaksAndTabs) {
    struct Case {
        const char* name;
        std::string typed;
        std::string line, body;
    } cases[] = {
        {"tab", "a\tb", "a b", "a\tb"},
        {"LF", "a\nb", "a b", "a\r\nb"},
        {"CR LF is one line break", "a\r\nb", "a b", "a\r\nb"},
        {"CR", "a\rb", "a b", "a\r\nb"},
        {"LF CR is two", "a\n\rb", "a  b", "a\r\n\r\nb"},
        {"next line, line and paragraph separators", "a\xC2\x85" "b\xE2\x80\xA8" "c\xE2\x80\xA9" "d", "a b c d",
         "a\r\nb\r\nc\r\nd"},
        {"a pasted title of two lines", "first\nsecond\n", "first second ", "first\r\nsecond\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp932::Encoded line = cp932::encode(c.typed, Field::Line);
        EXPECT_EQ(line.bytes, c.line);
        EXPECT_TRUE(line.spaced);
        const cp932::Encoded body = cp932::encode(c.typed, Field::Body);
        EXPECT_EQ(body.bytes, c.body);
        EXPECT_FALSE(body.spaced);
        // The bodies here are plain ASCII, so the stored bytes and the decoded text are the same
        // string; decode must not fold CR LF back to LF.
        EXPECT_EQ(cp932::decode(body.bytes), c.body);
    }
}

// The limit is compared with the bytes after conversion, not with the typed UTF-8. For "aあい" and a
// limit of 4, "a" and あ make 3 bytes and い would make 5, so 3 bytes are kept and `cut` is set.
// Taking characters stops at the first one that does not fit: "あaい" with a limit of 1 stores
// nothing, although "a" alone would fit.
TEST(Encode, LimitCountsStoredBytesAndNeverSplitsACharacter) {
    struct Case {
        const char* name;
        std::string typed;
        Field field;
        size_t limit;
        std::string stored;
        bool cut;
    } cases[] = {
        {"fits exactly", "aあい", Field::Line, 5, "a\x82\xA0\x82\xA2", false},
        {"a double-byte character does not cross the limit", "aあい", Field::Line, 4, "a\x82\xA0", true},
        {"nothing after the first character that does not fit", "あaい", Field::Line, 1, "", true},
        {"single bytes after a cut are not taken either", "aあb", Field::Line, 2, "a", true},
        {"half-width katakana take one byte", "ｱｲｳ", Field::Line, 2, "\xB1\xB2", true},
        {"a line break takes two bytes in a body", "ab\ncd", Field::Body, 5, "ab\r\nc", true},
        {"a line break that does not fit", "ab\ncd", Field::Body, 3, "ab", true},
        {"a line break takes one byte in a title", "ab\ncd", Field::Line, 3, "ab ", true},
        {"refused characters take no room", "😀aa", Field::Line, 2, "aa", false},
        {"¥ takes two bytes", "a¥", Field::Line, 2, "a", true},
        {"no room at all", "a", Field::Line, 0, "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const cp932::Encoded e = cp932::encode(c.typed, c.field, c.limit);
        EXPECT_EQ(e.bytes, c.stored);
        EXPECT_EQ(e.cut, c.cut);
        // Holds even for the rows that store nothing, because those lost their text to the limit
        // and not to refusal; `cut` reports that case.
        EXPECT_FALSE(e.nothing_taken);
    }
}

// Only the byte that fails is replaced, and decoding resumes at the very next one. In "\x81\x20z"
// the lead byte becomes U+FFFD and the space after it survives, so a damaged character cannot take
// its neighbour along.
TEST(Decode, ReplacesEachBadByteAndGoesOn) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string text;
    } cases[] = {
        {"ascii", "abc", "abc"},
        {"double-byte", "\x82\xa0\x8a\xbf", "あ漢"},
        {"half-width katakana", "\xb1\xdd", "ｱﾝ"},
        {"backslash and tilde stay ASCII", "\\~", "\\~"},
        {"line breaks pass", "a\r\nb", "a\r\nb"},
        {"NEC-selected IBM extension", "\xED\x40", "纊"},
        {"undefined single bytes", std::string("\x80x\xa0y\xfd", 5), kBad + "x" + kBad + "y" + kBad},
        {"lead byte with a bad trail byte", "\x81\x20z", kBad + " z"},
        {"lead byte cut off at the end", "ab\x82", "ab" + kBad},
        {"zero bytes inside", std::string("a\0b", 3), std::string("a\0b", 3)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp932::decode(c.bytes), c.text) << c.name;
    }
}

TEST(Decode, DecodesEveryByteSequenceWithoutFailing) {
    // Every pair of bytes, so that each lead byte meets each trail byte.
    std::string all;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(a));
            all.push_back(static_cast<char>(b));
        }
    }
    const std::string text = cp932::decode(all);
    // The input is 131072 bytes. Each bad byte and each half-width katakana byte grows to three
    // bytes of UTF-8, so a text that is no longer than the input would mean that bytes were
    // dropped.
    EXPECT_GT(text.size(), all.size());
}

// What the list shows for stored bytes, stored again, shows the same (or,
// for the compatibility ideographs, its canonical equivalent): every
// character of the code page survives a trip through the desktop.
TEST(Decode, EveryCharacterOfTheCodePageIsStoredAgainAsItShows) {
    int characters = 0;
    for (int lead = 0; lead < 256; ++lead) {
        const bool double_byte = (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC);
        // A lead byte runs through trails 0 to 255. Any other byte makes a single pass with trail
        // 256, which is never appended and only shows up in a failure message.
        for (int trail = double_byte ? 0 : 256; trail < (double_byte ? 256 : 257); ++trail) {
            std::string bytes(1, static_cast<char>(lead));
            if (double_byte) bytes.push_back(static_cast<char>(trail));
            const std::string shown = cp932::decode(bytes);
            // Skips codes without a character: an undefined single byte, or a lead byte with a
            // trail it cannot take.
            if (shown.find(kBad) != std::string::npos) continue;
            // encode refuses control characters such as 0x1B, which would trip the check on
            // `refused` below.
            if (lead < 0x20 || lead == 0x7F) continue;  // control characters
            ++characters;
            const cp932::Encoded again = cp932::encode(shown, Field::Body);
            ASSERT_TRUE(again.refused.empty()) << std::hex << lead << " " << trail;
            // Compares what is shown and not the bytes, since code page 932 holds some characters
            // under two codes and only one of them can be written back. Both sides are normalized
            // because U+FA10, for one, is stored as 0x92 0xCB and returns as the unified 塚.
            ASSERT_EQ(cp932::normalize(cp932::decode(again.bytes)), cp932::normalize(shown)) << std::hex << lead << " " << trail;
        }
    }
    // The JIS X 0208 set alone has 6879 characters.
    EXPECT_GT(characters, 7000);
}

// Well-formed UTF-8 and where each kind of ill-formed sequence is found.
TEST(Utf8, TheFirstIllFormedByteIsFound) {
    // `at` is the offset where the ill-formed sequence starts, not the byte at which it breaks
    // off. In the row cut off at the end, あ fills bytes 0 to 2 and the unfinished sequence begins
    // at 3. npos means that the whole text is well formed.
    const struct {
        const char* what;
        std::string text;
        size_t at;
    } cases[] = {
        {"ASCII, two-, three- and four-byte sequences", "a\xC3\xA9\xE3\x81\x82\xF0\x9F\x98\x80", std::string::npos},
        {"overlong", "ab\xC0\xAF", 2},
        {"overlong three bytes", "\xE0\x80\xAF", 0},
        {"surrogate", "x\xED\xA0\x80", 1},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", 0},
        {"cut off at the end", "\xE3\x81\x82\xE3\x81", 3},
        {"a continuation byte alone", "\x80", 0},
        {"a lead byte before ASCII", "\xE3" "a", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(cp932::invalid_utf8_at(c.text), c.at) << c.what;
}

TEST(Normalize, ComposesToNfc) {
    EXPECT_EQ(cp932::normalize("\xE3\x81\x8B\xE3\x82\x99"), "が");
    EXPECT_EQ(cp932::normalize("e\xCC\x81"), "é");
    EXPECT_EQ(cp932::normalize("abc"), "abc");
    // Ill-formed input does not make normalize fail; the bad byte becomes U+FFFD, as it does in
    // encode.
    EXPECT_EQ(cp932::normalize("a\xFF"), "a" + kBad);
}

// The answer depends on the first character alone: a combining mark there attaches to whatever
// stands before the text, while a mark in second place already has its base. An empty text joins
// nothing.
TEST(Normalize, JoinsPrevious) {
    EXPECT_TRUE(cp932::joins_previous("\xE3\x82\x99"));
    EXPECT_TRUE(cp932::joins_previous("\xCC\x81x"));
    EXPECT_FALSE(cp932::joins_previous("か"));
    EXPECT_FALSE(cp932::joins_previous("a\xCC\x81"));
    EXPECT_FALSE(cp932::joins_previous(""));
}

// Each kind of change gets its own line, in a fixed order: refused, widened, spaced, cut. In the
// last row the emoji takes no room, ¥ takes 2 bytes, the break becomes a 1-byte space and x fills
// the limit of 4, so y is cut and all four lines appear. A look-alike swap such as 〜 is not
// announced, and neither is a ¥ that the limit kept out.
TEST(Message, NamesRefusedCharactersAndSaysWhatChanged) {
    struct Case {
        const char* name;
        std::string typed;
        Field field;
        size_t limit;
        std::string message;
    } cases[] = {
        {"taken as it came", "あ〜", Field::Line, cp932::kNoLimit, ""},
        {"some refused", "a😀é", Field::Line, cp932::kNoLimit, "保存できない文字を除きました：「😀」「é」"},
        {"all refused", "😀", Field::Body, cp932::kNoLimit, "保存できない文字だけなので、何も入れませんでした：「😀」"},
        {"invisible characters by code point", "\xC2\xA0\xE2\x80\x8B\xCC\x81", Field::Line, cp932::kNoLimit,
         "保存できない文字だけなので、何も入れませんでした：「U+00A0」「U+200B」「U+0301」"},
        // Only what was typed is named.
        {"yen", "¥", Field::Line, cp932::kNoLimit, "「¥」は全角の「￥」にしました"},
        {"overline", "a‾", Field::Body, cp932::kNoLimit, "「‾」は全角の「￣」にしました"},
        {"both", "‾¥", Field::Line, cp932::kNoLimit, "「¥」「‾」は全角の「￥」「￣」にしました"},
        {"yen cut off by the limit is not named", "ab¥", Field::Line, 2, "これ以上入力できません"},
        {"tab in a title", "a\tb", Field::Line, cp932::kNoLimit, "改行とタブは空白にしました"},
        {"tab in a body", "a\tb", Field::Body, cp932::kNoLimit, ""},
        {"over the limit", "abc", Field::Line, 2, "これ以上入力できません"},
        {"everything at once", "😀¥\nxyz", Field::Line, 4,
         "保存できない文字を除きました：「😀」\n「¥」は全角の「￥」にしました\n改行とタブは空白にしました\n"
         "これ以上入力できません"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cp932::message(cp932::encode(c.typed, c.field, c.limit)), c.message) << c.name;
    }
}

}  // namespace
