// pelumo-cli delete, edit, rename-category, delete-category and add with a
// body from standard input: each acts on exactly the record it was given,
// in place, with the window's text rules and refusals, and a refusal
// leaves the data file byte for byte as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "catalogue/bulk.h"
#include "catalogue/collection.h"
#include "store/vek.h"
#include "tests/cli/cli_run.h"
#include "tests/support/checker.h"
#include "tests/support/records.h"
#include "tests/support/sjis_text.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;
using cli_test::run_cli;

namespace {

using collection::Status;

const std::string k63(63, 'a');
const std::string k127(127, 'b');

// #1 挨拶: 朝, 昼, 夜, and a second 朝; #2 twice; #3 twice; #4 記号 with a
// word whose body holds a byte that is not Shift_JIS.
class Edit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(collection::add_category(kDataFileName, sjis("挨拶")), Status::Ok);
        ASSERT_EQ(collection::add_category(kDataFileName, "twice"), Status::Ok);
        ASSERT_EQ(collection::add_category(kDataFileName, "twice"), Status::Ok);
        ASSERT_EQ(collection::add_category(kDataFileName, sjis("記号")), Status::Ok);
        for (const auto& [title, body] : greetings())
            ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record(title, body)), Status::Ok);
        ASSERT_EQ(collection::add_word(kDataFileName, {1, 2}, word_record("w", "in the first twice")), Status::Ok);
        ASSERT_EQ(collection::add_word(kDataFileName, {3, 4}, word_record("raw", "x\xfd" "y")), Status::Ok);
    }
    static std::vector<std::pair<std::string, std::string>> greetings() {
        return {{sjis("朝"), sjis("おはよう")},
                {sjis("昼"), sjis("こんにちは")},
                {sjis("夜"), sjis("こんばんは")},
                {sjis("朝"), sjis("お早う")}};
    }
    static std::vector<Record> greeting_records() {
        std::vector<Record> out;
        for (const auto& [title, body] : greetings()) out.push_back(word_bytes(title, body));
        return out;
    }
    std::vector<Record> group(int32_t key) {
        const auto check = check_store_file(kDataFileName, CheckMode::strict);
        EXPECT_TRUE(check.ok()) << check.report();
        return check.records(key);
    }
    TempDir dir_;
};

// ------------------------------------------------------------ words

TEST_F(Edit, DeleteRemovesExactlyTheNamedWord) {
    auto r = run_cli({"delete", "挨拶", "昼"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    auto words = greeting_records();
    words.erase(words.begin() + 1);
    EXPECT_EQ(group(1), words);

    // The head of the group, by a line of list --all that tells the two
    // 朝 apart by their bodies; the word after it becomes the head.
    r = run_cli({"delete", "--line"}, "挨拶\t朝\tお早う\n");
    ASSERT_EQ(r.status, 0) << r.err;
    words.pop_back();
    EXPECT_EQ(group(1), words);

    // The only word of a category takes its group with it; the category
    // stays.
    r = run_cli({"delete", "#4", "raw"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(group(4).empty());
    EXPECT_EQ(group(0).back(), category_bytes(4, sjis("記号")));
}

TEST_F(Edit, EditChangesAWordInItsPlaceAndKeepsWhatIsNotGiven) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        size_t position;
        std::string stored_title, stored_body;  // Shift_JIS
    };
    const Case cases[] = {
        {"the title of the head", {"edit", "挨拶", "昼", "--title", "お昼"}, "", 1, sjis("お昼"), sjis("こんにちは")},
        {"the body of the last", {"edit", "挨拶", "夜", "--body", "また明日"}, "", 2, sjis("夜"), sjis("また明日")},
        {"both, by a line", {"edit", "--line", "--title", "朝一", "--body", "一行\n二行"}, "挨拶\t朝\tお早う\n", 3,
         sjis("朝一"), sjis("一行\r\n二行")},
        {"the body from standard input, its last line break dropped", {"edit", "挨拶", "夜", "--body", "-"},
         "改行\n付き\n", 2, sjis("夜"), sjis("改行\r\n付き")},
    };
    auto words = greeting_records();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli(c.args, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        words[c.position] = word_bytes(c.stored_title, c.stored_body);
        EXPECT_EQ(group(1), words);
    }
    // The body that is not given keeps its stored bytes, even those that no
    // text could give back.
    ASSERT_EQ(run_cli({"edit", "記号", "raw", "--title", "renamed"}).status, 0);
    EXPECT_EQ(group(4), std::vector<Record>{word_bytes("renamed", "x\xfd" "y")});
}

TEST_F(Edit, AnEditThatChangesNothingWritesNothing) {
    const Bytes before = read_file(kDataFileName);
    const auto r = run_cli({"edit", "挨拶", "昼", "--title", "昼", "--body", "こんにちは"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(kDataFileName), before);
}

// Two words of 挨拶 are titled 朝: CATEGORY TITLE does not say which, so
// delete and edit change nothing and ask for the line that does.
TEST_F(Edit, ASharedTitleIsRefusedUntilALineNamesTheWord) {
    const Bytes before = read_file(kDataFileName);
    for (const auto& args : std::vector<std::vector<std::string>>{{"delete", "挨拶", "朝"},
                                                                  {"edit", "挨拶", "朝", "--body", "x"}}) {
        SCOPED_TRACE(args[0]);
        const auto r = run_cli(args);
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("2 words of category 挨拶 are titled 朝; nothing was changed"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("--line"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(kDataFileName), before);
    }
    // show still takes the first, as it always has.
    EXPECT_EQ(run_cli({"show", "挨拶", "朝"}).out, "おはよう\n");
}

// ------------------------------------------------------------ categories

TEST_F(Edit, RenameCategoryKeepsItsIdPlaceAndWords) {
    const auto words = group(1);
    auto r = run_cli({"rename-category", "挨拶", "あいさつ"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(group(0).front(), category_bytes(1, sjis("あいさつ")));
    EXPECT_EQ(group(1), words);
    EXPECT_EQ(run_cli({"list"}).out, "1\tあいさつ\n2\ttwice\n3\ttwice\n4\t記号\n");

    // A name that another category has is taken, with a note of how to
    // tell them apart.
    r = run_cli({"rename-category", "#4", "twice"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("note: category #2 has that name too; name them as #id"), std::string::npos) << r.err;
    EXPECT_EQ(group(0).back(), category_bytes(4, "twice"));
}

TEST_F(Edit, DeleteCategoryTakesItsWordsAndNothingElse) {
    const auto others = group(4);
    const auto r = run_cli({"delete-category", "挨拶"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(group(1).empty());
    EXPECT_EQ(group(0), (std::vector<Record>{category_bytes(2, "twice"), category_bytes(3, "twice"),
                                             category_bytes(4, sjis("記号"))}));
    EXPECT_EQ(group(4), others);
    ASSERT_EQ(run_cli({"delete-category", "#2"}).status, 0);
    EXPECT_TRUE(group(2).empty());
    EXPECT_EQ(group(0).front(), category_bytes(3, "twice"));
}

// ------------------------------------------------------------ add -

TEST_F(Edit, AddTakesTheBodyFromStandardInputWithoutItsLastLineBreak) {
    struct Case {
        const char* name;
        std::string input;
        std::string stored_body;  // Shift_JIS
    };
    const Case cases[] = {
        {"one line", "echo\n", "echo"},
        {"a CR LF at the end", "dos\r\n", "dos"},
        {"only one line break is dropped", "two\n\n", "two\r\n"},
        {"lines", "一\n二\n", sjis("一\r\n二")},
        {"no line break at all", "plain", "plain"},
        {"nothing", "", ""},
        {"a body that is a dash", "-\n", "-"},
        {"a body at the limit", k127 + "\n", k127},
    };
    std::vector<Record> words = group(2);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli({"add", "#2", "t", "-"}, c.input);
        ASSERT_EQ(r.status, 0) << r.err;
        words.push_back(word_bytes("t", c.stored_body));
        EXPECT_EQ(group(2), words);
    }
}

// ------------------------------------------------------------ refusals

TEST_F(Edit, RefusalsSayWhyAndWriteNothing) {
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::string input;
        int status;
        std::string message;
    };
    const Case cases[] = {
        {"a new title one byte too long", {"edit", "挨拶", "昼", "--title", k63 + "a"}, "", 1,
         "the title is 64 bytes in Shift_JIS; at most 63 fit"},
        {"a new body with an emoji", {"edit", "挨拶", "昼", "--body", "笑😀"}, "", 1,
         "the body holds characters that Shift_JIS (code page 932) cannot hold: 「😀」"},
        {"a body from standard input one byte too long", {"add", "#1", "t", "-"}, k127 + "b\n", 1,
         "the body is 128 bytes in Shift_JIS; at most 127 fit"},
        {"a body from standard input across the limit", {"edit", "挨拶", "昼", "--body", "-"}, std::string(126, 'b') + "語", 1,
         "would be cut"},
        {"a body from standard input that is not UTF-8", {"add", "#1", "t", "-"}, "\xe3\x81\n", 1,
         "the body is not valid UTF-8"},
        {"standard input far longer than any body", {"add", "#1", "t", "-"}, std::string(70000, 'x'), 1,
         "the body on standard input is longer than 65536 bytes"},
        {"a new name with a character Shift_JIS lacks", {"rename-category", "挨拶", "a\u00a0b"}, "", 1, "「U+00A0」"},
        {"a new name one byte too long", {"rename-category", "挨拶", k63 + "a"}, "", 1, "the category name is 64 bytes"},
        {"no such word", {"delete", "挨拶", "夕"}, "", 1, "no word 夕 in category 挨拶"},
        {"no such word to edit", {"edit", "挨拶", "夕", "--body", "x"}, "", 1, "no word 夕 in category 挨拶"},
        {"no such line", {"delete", "--line"}, "挨拶\t朝\tこんばんは\n", 1, "no such word"},
        {"no such category", {"delete-category", "nothing"}, "", 1, "no category nothing"},
        {"no category with that id", {"rename-category", "#9", "x"}, "", 1, "no category #9"},
        {"two categories with the name", {"delete-category", "twice"}, "", 1, "2 categories are named twice"},
        {"a shared name to rename", {"rename-category", "twice", "x"}, "", 1, "2 categories are named twice"},
        {"edit with nothing to change", {"edit", "挨拶", "昼"}, "", 2, "nothing to change"},
        {"delete without a word", {"delete", "挨拶"}, "", 2, "name a CATEGORY and a TITLE, or give --line"},
        {"both a word and a line", {"delete", "--line", "挨拶", "昼"}, "挨拶\t昼\tこんにちは\n", 2, "not both"},
        {"a line and a body both from standard input", {"edit", "--line", "--body", "-"}, "挨拶\t昼\tこんにちは\n", 2,
         "both read standard input"},
        {"several lines", {"delete", "--line"}, "挨拶\t昼\tこんにちは\n挨拶\t夜\tこんばんは\n", 2, "not several"},
        {"no line", {"delete", "--line"}, "", 2, "no line on standard input"},
        {"not a line of list --all", {"delete", "--line"}, "挨拶\t昼\n", 2, "expected a line of `list --all`"},
        {"a missing argument", {"rename-category", "挨拶"}, "", 2, "NEW is required"},
    };
    const Bytes before = read_file(kDataFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = run_cli(c.args, c.input);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(read_file(kDataFileName), before);
    }
}

TEST_F(Edit, TheTextRulesApplyWithANotice) {
    auto r = run_cli({"edit", "挨拶", "昼", "--title", "昼\tの", "--body", "¥500"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("became spaces"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("￥"), std::string::npos) << r.err;
    EXPECT_EQ(group(1)[1], word_bytes(sjis("昼 の"), sjis("￥500")));
    r = run_cli({"rename-category", "#2", "two\nlines"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(group(0)[1], category_bytes(2, "two lines"));
}

TEST(EditWithoutAFile, EveryChangeNeedsAnExistingFile) {
    TempDir dir;
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"delete", "x", "t"}, {"edit", "x", "t", "--body", "b"}, {"rename-category", "x", "y"}, {"delete-category", "x"}}) {
        SCOPED_TRACE(args[0]);
        EXPECT_EQ(run_cli(args).status, 2);
        EXPECT_FALSE(file_exists(kDataFileName));
    }
}

// Failures of the file reach the person with their cause and the exit
// status of every other command.
TEST(EditAFileThatFails, SaysWhyWithTheStatusOfTheOtherCommands) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        int status;
        std::string message;
    };
    const Case files[] = {
        {"a directory", [] { std::filesystem::create_directory(kDataFileName); }, 2, "not a regular file"},
        {"not a store", [] { write_file(kDataFileName, std::vector<uint8_t>(600, 'x')); }, 2, "not a PELUMO data file"},
        {"a chain cut short",
         [] {
             std::vector<std::vector<int32_t>> offsets;
             auto image = build_store({{0, {category_bytes(1, "c")}}, {1, {word_bytes("t", "b"), word_bytes("u", "")}}},
                                      &offsets);
             image.set(offsets[1][0], kGroupNext, 1 << 20);
             image.save(kDataFileName);
         },
         1, "is damaged"},
    };
    const std::vector<std::vector<std::string>> commands = {
        {"delete", "c", "u"}, {"edit", "c", "u", "--body", "x"}, {"rename-category", "c", "d"}, {"delete-category", "c"},
        {"add", "c", "t", "-"}};
    for (const Case& f : files) {
        for (const auto& args : commands) {
            // The damaged chain is in the words: the category commands and
            // add do not read them.
            if (f.status == 1 && args[0] != "delete" && args[0] != "edit") continue;
            SCOPED_TRACE(std::string(f.name) + ": " + args[0]);
            TempDir dir;
            f.arrange();
            const auto r = run_cli(args, "x\n");
            EXPECT_EQ(r.status, f.status) << r.err;
            EXPECT_NE(r.err.find(f.message), std::string::npos) << r.err;
        }
    }
}

// ------------------------------------------------------------ meanwhile

TEST_F(Edit, AChangeMeanwhileIsNeverActedOnBlindly) {
    // The command has read the file and waits for its line; meanwhile the
    // word it will be told of is replaced. Its position then holds another
    // version of the word, which the command did not see: it changes
    // nothing.
    for (const char* command : {"delete", "edit"}) {
        SCOPED_TRACE(command);
        std::vector<std::string> args = {command, "--line"};
        if (std::string(command) == "edit") args.insert(args.end(), {"--body", "late"});
        cli_test::Started cli(args);
        ASSERT_TRUE(cli.wait_until_reading_input());
        ASSERT_EQ(collection::replace_word(kDataFileName, {1, 1, collection::kAnyNode},
                                           word_record(sjis("昼"), sjis("こんにちは!"))),
                  Status::Ok);
        const Bytes before = read_file(kDataFileName);
        const auto r = cli.finish("挨拶\t昼\tこんにちは\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("changed meanwhile"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(kDataFileName), before);
        ASSERT_EQ(collection::replace_word(kDataFileName, {1, 1, collection::kAnyNode},
                                           word_record(sjis("昼"), sjis("こんにちは"))),
                  Status::Ok);
    }
}

TEST_F(Edit, AWordReadFromAFileThatACompactionReplacedIsLeftAlone) {
    // While the command waits for its line, the head of 挨拶 is deleted
    // and the file compacted: in the new file, the node offset that the
    // command read for 昼 (position 1) belongs to 夜, now at position 1.
    std::vector<int32_t> seen, now;
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &seen), Status::Ok);
    cli_test::Started cli({"delete", "--line"});
    ASSERT_TRUE(cli.wait_until_reading_input());
    ASSERT_EQ(collection::delete_word(kDataFileName, {1, 0, collection::kAnyNode}), Status::Ok);
    collection::CompactReport report;
    ASSERT_EQ(collection::compact(kDataFileName, false, &report), collection::CompactResult::Ok);
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 1, &now), Status::Ok);
    ASSERT_EQ(now.at(1), seen.at(1)) << "the compaction was to put another word at the offset the command read";
    const Bytes before = read_file(kDataFileName);
    const auto r = cli.finish("挨拶\t昼\tこんにちは\n");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.err.find("changed meanwhile"), std::string::npos) << r.err;
    EXPECT_EQ(read_file(kDataFileName), before);
}

TEST_F(Edit, ACategoryChangedMeanwhileIsNeverActedOnBlindly) {
    // The command has read the categories and waits for the lock, which
    // another writer holds while it deletes the first category: the
    // position that the command read (#1's) now holds #2, which the command
    // must leave alone.
    // Each round deletes the first category: 挨拶 (#1), then #2.
    const std::vector<std::vector<std::string>> commands = {{"rename-category", "挨拶", "renamed"},
                                                            {"delete-category", "#2"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        collection::WriteLock lock;
        ASSERT_EQ(lock.acquire(kDataFileName), Status::Ok);
        cli_test::Started cli(args);
        ASSERT_TRUE(cli.wait_until_sleeping());
        VekHandle h{};
        ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READWRITE, &h), VEK_OK);
        ASSERT_EQ(seek_record(&h, kCategoryGroup, 0), VEK_OK);
        ASSERT_EQ(vek_delete(&h), VEK_OK);
        vek_close(&h);
        const Bytes before = read_file(kDataFileName);
        lock.release();
        const auto r = cli.finish("");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("changed meanwhile"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(kDataFileName), before);
    }
}

TEST_F(Edit, AHeldLockIsWaitedForAndThenReported) {
    const Bytes before = read_file(kDataFileName);
    collection::WriteLock lock;
    ASSERT_EQ(lock.acquire(kDataFileName), Status::Ok);
    const std::vector<std::vector<std::string>> commands = {{"delete", "挨拶", "昼"},
                                                            {"edit", "挨拶", "昼", "--body", "x"},
                                                            {"rename-category", "挨拶", "x"},
                                                            {"delete-category", "挨拶"},
                                                            {"add", "挨拶", "t", "-"}};
    for (const auto& args : commands) {
        SCOPED_TRACE(args[0]);
        const auto r = run_cli(args, "body\n");
        EXPECT_EQ(r.status, 1) << r.err;
        EXPECT_NE(r.err.find("another program is changing"), std::string::npos) << r.err;
    }
    lock.release();
    EXPECT_EQ(read_file(kDataFileName), before);
}

}  // namespace
