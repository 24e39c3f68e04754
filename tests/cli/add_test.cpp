// pelumo-cli add and add-category: the window's limits and refusals. A
// refused text exits 1 with a message that says why and names refused
// characters, and leaves the data file byte for byte as it was.
#include <gtest/gtest.h>

#include "catalogue/collection.h"
#include "tests/cli/cli_run.h"
#include "tests/support/checker.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

// Runs the command-line program against a small store seeded through the collection library, then
// judges it by exit status, its two output streams and the data file's contents. The commands get
// no file argument, so seeding, program and checks meet at the same relative default name and
// depend on the current directory. Refusals are proved by comparing raw bytes, accepted texts by
// decoding a group through the strict checker. The filler strings sit just under the limits of 63
// bytes for a name or title and 127 for a body, so a short suffix decides each boundary case.
const std::string k62(62, 'a');
const std::string k63(63, 'a');
const std::string k126(126, 'b');

// Seeds ids 1 to 3, which the tests rely on: #1 is free for words, and the repeated name on #2 and
// #3 makes lookup by that name ambiguous.
class Add : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(collection::add_category(kDataFileName, sjis("挨拶")), collection::Status::Ok);
        ASSERT_EQ(collection::add_category(kDataFileName, "twice"), collection::Status::Ok);
        ASSERT_EQ(collection::add_category(kDataFileName, "twice"), collection::Status::Ok);
    }
    // The records of group `key` as the checker reads them.
    std::vector<Record> group(int32_t key) {
        const auto check = check_store_file(kDataFileName, CheckMode::strict);
        EXPECT_TRUE(check.ok()) << check.report();
        return check.records(key);
    }
    TempDir dir_;
};

TEST_F(Add, RefusalsSayWhyAndWriteNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string message;
    };
    // Lengths count Shift_JIS bytes, not UTF-8: 62 letters plus one double-byte character make 64,
    // one over the limit, though 63 would fit. In the repeated-letter case the closing bracket
    // right after the character makes a list naming it twice fail to match.
    const Case cases[] = {
        {"category name one byte too long", {"add-category", k63 + "a"}, "is 64 bytes in Shift_JIS; at most 63 fit"},
        {"double-byte character across the name limit",
         {"add-category", k62 + "あ"},
         "is 64 bytes in Shift_JIS; at most 63 fit (a double-byte character would be cut at the limit)"},
        {"emoji in a name", {"add-category", "smile 😀"}, "cannot hold: 「😀」"},
        {"invalid UTF-8 in a name", {"add-category", "bad \xff"}, "the category name is not valid UTF-8"},
        {"title one byte too long", {"add", "挨拶", k63 + "a", "body"}, "the title is 64 bytes"},
        {"double-byte character across the title limit", {"add", "挨拶", k62 + "漢", "body"}, "would be cut"},
        {"body one byte too long", {"add", "挨拶", "t", k126 + "bb"}, "the body is 128 bytes in Shift_JIS; at most 127 fit"},
        {"double-byte character across the body limit", {"add", "挨拶", "t", k126 + "語"}, "would be cut"},
        {"emoji in a body", {"add", "挨拶", "t", "笑顔😀です"}, "the body holds characters that Shift_JIS (code page 932) cannot hold: 「😀」"},
        {"characters without a Shift_JIS form named once each", {"add", "挨拶", "café é", "b"}, "「é」"},
        {"a no-break space named by its code point", {"add", "挨拶", "t", "a\u00a0b"}, "「U+00A0」"},
        {"invalid UTF-8 in a body", {"add", "挨拶", "t", "\xe3\x81"}, "the body is not valid UTF-8"},
        {"no such category", {"add", "nothing", "t", "b"}, "no category nothing"},
        {"no category with that id", {"add", "#9", "t", "b"}, "no category #9"},
        {"two categories with the name", {"add", "twice", "t", "b"}, "2 categories are named twice; name one as #id"},
    };
    // Taken once for all cases, since none may change the file.
    const Bytes before = read_file(kDataFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli(c.args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(kDataFileName), before);
    }
}

TEST_F(Add, TextsAtTheLimitsAreStoredWhole) {
    auto r = run_cli({"add-category", k62 + "a"});
    ASSERT_EQ(r.status, 0) << r.err;
    // Standard output is the new category's id alone, 4 after the three seeded ones.
    EXPECT_EQ(r.out, "4\n");
    ASSERT_EQ(run_cli({"add", "#4", k62 + "a", k126 + "b"}).status, 0);
    // Here the double-byte characters end exactly on the limits: 61 + 2 = 63 for the title and 125
    // + 2 = 127 for the body. The category goes by id because its name is shared.
    r = run_cli({"add", "#2", std::string(61, 't') + "あ", std::string(125, 'b') + "語"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(group(0).back(), category_bytes(4, k63));
    EXPECT_EQ(group(4), std::vector<Record>{word_bytes(k63, k126 + "b")});
    EXPECT_EQ(group(2), std::vector<Record>{word_bytes(std::string(61, 't') + sjis("あ"), std::string(125, 'b') + sjis("語"))});
}

TEST_F(Add, TheTextRulesApplyWithANotice) {
    struct Case {
        const char* name;
        std::string title, body;
        std::string stored_title, stored_body;  // Shift_JIS
        std::string notice;                     // "" for none
    };
    // The second body mixes LF and CR LF, so it also shows that an existing CR LF is not doubled.
    const Case cases[] = {
        {"a tab and a line break in a title become spaces", "a\tb\nc", "x", "a b c", "x", "became spaces"},
        {"a body keeps its line breaks as CR LF", "t", "one\ntwo\r\nthree", "t", "one\r\ntwo\r\nthree", ""},
        {"yen and overline are stored full-width", "¥1,000", "‾", sjis("￥1,000"), sjis("￣"), "full-width"},
        {"a combining mark joins its letter", "か\u3099", "b", sjis("が"), "b", ""},
    };
    int32_t count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli({"add", "#1", c.title, c.body});
        ASSERT_EQ(r.status, 0) << r.err;
        // A case without a notice demands an empty error stream, so an unexpected notice fails
        // too.
        if (c.notice.empty())
            EXPECT_EQ(r.err, "");
        else
            EXPECT_NE(r.err.find(c.notice), std::string::npos) << r.err;
        // Words pile up in category 1 from case to case, so the nth case must find n words with
        // its own last.
        ++count;
        const auto words = group(1);
        ASSERT_EQ(words.size(), static_cast<size_t>(count));
        EXPECT_EQ(words.back(), word_bytes(c.stored_title, c.stored_body));
    }
}

// Uses no fixture, because the seeding there would already create the file. The missing file gives
// status 2, unlike the 1 of a refused text.
TEST(AddWithoutAFile, AWordNeedsAnExistingFileAndACategoryCreatesIt) {
    TempDir dir;
    const auto r = run_cli({"add", "x", "t", "b"});
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_FALSE(file_exists(kDataFileName));
    ASSERT_EQ(run_cli({"add-category", "first"}).status, 0);
    EXPECT_EQ(check_store_file(kDataFileName, CheckMode::strict).records(0),
              std::vector<Record>{category_bytes(1, "first")});
}

}  // namespace
