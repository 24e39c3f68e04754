// Stored bytes handed out of an edit field.
#include <gtest/gtest.h>

#include <cstring>

#include "ui/winsys/qt/edits.h"

using winsys::qt::CopyOut;

namespace {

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
}

TEST(Conversion, CopyOutKeepsALeadByteCutOffByDamage) {
    // A damaged text that ends in a lead byte: nothing follows it to split,
    // so it is handed out as it is stored.
    const std::string damaged = "ab\x82";
    char buffer[8];
    EXPECT_EQ(CopyOut(damaged, buffer, 4), 3);
    EXPECT_EQ(std::string(buffer), damaged);
    EXPECT_EQ(CopyOut(damaged, buffer, 3), 2);
    EXPECT_EQ(std::string(buffer), "ab");
    EXPECT_EQ(CopyOut("ab\x82\xa0", buffer, 4), 2);
    EXPECT_EQ(std::string(buffer), "ab");
}

}  // namespace
