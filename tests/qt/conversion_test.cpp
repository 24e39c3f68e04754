// Shift_JIS to Unicode and back.
#include <gtest/gtest.h>

#include "ui/winsys/qt/edits.h"
#include "ui/winsys/qt/sjis.h"

using winsys::qt::CharBytes;
using winsys::qt::CopyOut;
using winsys::qt::FromUnicode;
using winsys::qt::SjisPrefix;
using winsys::qt::ToUnicode;

namespace {

const QString kBad(QChar(0xFFFD));

struct DecodeCase {
    const char* name;
    std::string bytes;
    QString expected;
};

TEST(Conversion, DecodesShiftJisAndReplacesEachBadByte) {
    const DecodeCase cases[] = {
        {"ascii", "abc", QStringLiteral("abc")},
        {"double-byte", "\x82\xa0\x8a\xbf", QString::fromUtf8("あ漢")},
        {"half-width katakana", "\xb1\xdd", QString::fromUtf8("ｱﾝ")},
        {"backslash and tilde stay ASCII", "\\~", QStringLiteral("\\~")},
        {"line breaks pass", "a\r\nb", QStringLiteral("a\r\nb")},
        {"undefined single bytes", std::string("\x80x\xa0y\xfd", 5), kBad + "x" + kBad + "y" + kBad},
        {"lead byte with a bad trail byte", "\x81\x20z", kBad + " z"},
        {"lead byte cut off at the end", "ab\x82", "ab" + kBad},
        {"zero bytes inside", std::string("a\0b", 3), QString("a") + QChar(0) + "b"},
    };
    for (const DecodeCase& c : cases) {
        EXPECT_EQ(ToUnicode(c.bytes), c.expected) << c.name;
    }
}

TEST(Conversion, DecodesEveryByteSequenceWithoutFailing) {
    // Every pair of bytes, so that each lead byte meets each trail byte.
    std::string all;
    for (int a = 0; a < 256; ++a) {
        for (int b = 0; b < 256; ++b) {
            all.push_back(static_cast<char>(a));
            all.push_back(static_cast<char>(b));
        }
    }
    const QString text = ToUnicode(all);
    EXPECT_GT(text.size(), 65536);
}

TEST(Conversion, EncodesAndCountsWhatCodePage932Cannot) {
    std::string bytes;
    EXPECT_EQ(FromUnicode(QString::fromUtf8("タイトル abc"), &bytes), 0);
    EXPECT_EQ(bytes, "\x83^\x83" "C\x83g\x83\x8b abc");
    EXPECT_EQ(ToUnicode(bytes), QString::fromUtf8("タイトル abc"));

    EXPECT_EQ(FromUnicode(QString::fromUtf8("a😀b\u00e9"), &bytes), 2);
    EXPECT_EQ(bytes, "a?b?");

    EXPECT_EQ(CharBytes(U'a'), 1);
    EXPECT_EQ(CharBytes(U'ｱ'), 1);
    EXPECT_EQ(CharBytes(U'あ'), 2);
    EXPECT_EQ(CharBytes(U'\U0001F600'), 0);
    EXPECT_EQ(CharBytes(0xFFFD), 0);
}

TEST(Conversion, CopyOutNeverSplitsADoubleByteCharacter) {
    const std::string text = "a\x82\xa0\x82\xa2";  // "aあい", 5 bytes
    struct {
        int n;
        std::string expected;
    } cases[] = {{1, ""}, {2, "a"}, {3, "a"}, {4, "a\x82\xa0"}, {5, "a\x82\xa0"}, {6, text}, {64, text}};
    for (const auto& c : cases) {
        char buffer[80];
        std::memset(buffer, 'X', sizeof buffer);
        const int stored = CopyOut(text, buffer, c.n);
        EXPECT_EQ(stored, static_cast<int>(c.expected.size())) << "n = " << c.n;
        EXPECT_EQ(std::string(buffer), c.expected) << "n = " << c.n;
    }
    char untouched = 'X';
    EXPECT_EQ(CopyOut(text, &untouched, 0), 0);
    EXPECT_EQ(untouched, 'X');
    EXPECT_EQ(SjisPrefix(text, 2), 1u);
}

}  // namespace
