// pelumo-cli list, show, export and import: output made for pipes, and an
// export that imports back into the same records.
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

using collection::Status;

// A collection with Japanese texts, escapes, bytes that are not Shift_JIS,
// a category without words, and the dead records of edits and deletes.
void build_collection(const char* path) {
    // Categories get ids 1, 2 and 3 in the order they are added. The later calls depend on that
    // order, as they name a category by its zero-based position and its id together.
    ASSERT_EQ(collection::add_category(path, sjis("挨拶")), Status::Ok);
    ASSERT_EQ(collection::add_category(path, "empty"), Status::Ok);
    ASSERT_EQ(collection::add_category(path, sjis("記号 \\ と\tタブ")), Status::Ok);
    // The bodies hold both a CR LF pair and a lone LF, because the two are listed differently. The
    // title ending in \x82 stops after a Shift_JIS lead byte with no second byte, and the last
    // record is empty in both fields.
    const WordRecord words[] = {
        word_record(sjis("朝"), sjis("おはようございます")),
        word_record(sjis("夜"), sjis("こんばんは\r\nまた明日")),
        word_record("tab", "a\tb\\c"),
        word_record("raw \x82", "lone\nfeed \xfd"),
        word_record("", ""),
    };
    // {0, 1} is position 0 with id 1, so all five words go to the first category, and {2, 3} below
    // means the third. The category "empty" gets none.
    for (const WordRecord& w : words) ASSERT_EQ(collection::add_word(path, {0, 1}, w), Status::Ok);
    ASSERT_EQ(collection::add_word(path, {2, 3}, word_record(sjis("①髙"), sjis("～−￥"))), Status::Ok);
    // The new record takes the old one's place at position 0, so the listings still begin with 朝,
    // now with the body お早う.
    ASSERT_EQ(collection::replace_word(path, {1, 0, collection::kAnyNode}, word_record(sjis("朝"), sjis("お早う"))), Status::Ok);
    ASSERT_EQ(collection::add_word(path, {0, 1}, word_record("gone", "soon")), Status::Ok);
    // Five words hold positions 0 to 4, so "gone" was appended at position 5. Adding a word to the
    // array above would shift this index.
    ASSERT_EQ(collection::delete_word(path, {1, 5, collection::kAnyNode}), Status::Ok);
}

// Returns the groups in a form that can be compared across files. It returns a value, so it has to
// use EXPECT_TRUE: the ASSERT_ macros compile only in functions returning void.
std::vector<CheckedGroup> groups_of(const char* path) {
    const auto check = check_store_file(path, CheckMode::strict);
    EXPECT_TRUE(check.ok()) << check.report();
    std::vector<CheckedGroup> groups = check.groups;
    for (CheckedGroup& g : groups) g.head_offset = 0;  // offsets differ between files
    return groups;
}

class Transfer : public ::testing::Test {
protected:
    TempDir dir_;
};

TEST_F(Transfer, ListEscapesTabsLineBreaksBackslashesAndRawBytes) {
    build_collection(kDataFileName);
    auto r = run_cli({"list"});
    EXPECT_EQ(r.status, 0) << r.err;
    // A tab inside a category name is expected as \x09, while the one inside a word's body below
    // is expected as \t. Both keep a real tab usable as the field separator.
    EXPECT_EQ(r.out, "1\t挨拶\n2\tempty\n3\t記号 \\\\ と\\x09タブ\n");
    r = run_cli({"list", "挨拶"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The lines follow the order of the words, without the deleted "gone". The CR LF becomes \n
    // but the lone LF becomes \x0a, so the two stay distinct, and the empty record still gives a
    // line, holding just its tab.
    EXPECT_EQ(r.out,
              "朝\tお早う\n"
              "夜\tこんばんは\\nまた明日\n"
              "tab\ta\\tb\\\\c\n"
              "raw \\x82\tlone\\x0afeed \\xfd\n"
              "\t\n");
    // Category 2 has no words, so its list is empty. For the same reason it has no line in the
    // full list below.
    EXPECT_EQ(run_cli({"list", "#2"}).out, "");
    r = run_cli({"list", "--all"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The middle character of the last body was stored from U+2212 and is listed as U+FF0D. Both
    // share one Shift_JIS code, so the original choice cannot survive storage.
    EXPECT_EQ(r.out,
              "挨拶\t朝\tお早う\n"
              "挨拶\t夜\tこんばんは\\nまた明日\n"
              "挨拶\ttab\ta\\tb\\\\c\n"
              "挨拶\traw \\x82\tlone\\x0afeed \\xfd\n"
              "挨拶\t\t\n"
              "記号 \\\\ と\\x09タブ\t①髙\t～－￥\n");
}

TEST_F(Transfer, WholeListingsOfADamagedFilePrintNothing) {
    build_collection(kDataFileName);
    // The last category's chain leads into the middle of a node: every
    // category before it reads whole, but the collection does not.
    std::vector<int32_t> nodes;
    // Looks up category id 3, whose single word gives exactly one node offset. That node is the
    // one damaged below.
    ASSERT_EQ(collection::list_word_nodes(kDataFileName, 3, &nodes), Status::Ok);
    ASSERT_EQ(nodes.size(), 1u);
    VekImage image(read_file(kDataFileName));
    image.set(nodes[0], kGroupNext, nodes[0] + 4);
    image.save(kDataFileName);
    const std::vector<std::vector<std::string>> commands = {
        {"list", "--all"}, {"export"}, {"export", "--format", "tsv"}};
    for (const auto& command : commands) {
        SCOPED_TRACE(command.front() + " " + command.back());
        const auto r = run_cli(command);
        EXPECT_EQ(r.status, 1);
        // The words of the first category are still readable, so empty output shows that nothing
        // may be printed until the whole collection has been read. A program on the other end of a
        // pipe would otherwise take a part for the whole.
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("is damaged"), std::string::npos) << r.err;
    }
}

// A stored line break (CR LF) next to bytes that are not Shift_JIS is still
// one line break; a lead byte takes the byte after it, whatever it is, and
// a lone LF stays a byte.
TEST_F(Transfer, ALineBreakAmongRawBytesIsOneLineBreak) {
    ASSERT_EQ(collection::add_category(kDataFileName, "c"), Status::Ok);
    ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record("t", "\xfd\r\nx\r\n\x82\ry\n")), Status::Ok);
    const auto r = run_cli({"list", "c"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Traced through: \xfd stands alone, CR LF gives \n, x, CR LF gives \n, then \x82 takes the CR
    // as its second byte and both are shown raw, then y, and the final LF becomes \x0a.
    EXPECT_EQ(r.out, "t\t\\xfd\\nx\\n\\x82\\x0dy\\x0a\n");
}

TEST_F(Transfer, ShowPrintsTheBodyAndTakesALineOfTheFullList) {
    build_collection(kDataFileName);
    auto r = run_cli({"show", "挨拶", "夜"});
    EXPECT_EQ(r.status, 0) << r.err;
    // Unlike list, show prints the body unescaped: the stored CR LF comes out as a plain LF, and
    // one more LF ends the output.
    EXPECT_EQ(r.out, "こんばんは\nまた明日\n");
    const std::string all = run_cli({"list", "--all"}).out;
    // The list ends in a line break, so the search starts at size - 2 to skip it and finds the
    // break before the last line. The result is the sixth line, after the five of 挨拶, with its own
    // line break kept.
    const std::string sixth = all.substr(all.rfind('\n', all.size() - 2) + 1);
    // The first field of this line contains an escaped backslash and an escaped tab, so the word
    // has to be found from the escaped form of its category's name.
    r = run_cli({"show", "--line"}, sixth);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "～－￥\n");
    r = run_cli({"show", "挨拶", "昼"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("no word 昼"), std::string::npos) << r.err;
}

TEST_F(Transfer, ExportImportIntoANewFileGivesTheSameRecordsAndTheSameExport) {
    build_collection("original.vek");
    for (const char* format : {"json", "tsv"}) {
        SCOPED_TRACE(format);
        const std::string copy = std::string("copy-") + format + ".vek";
        const auto first = run_cli({"--file", "original.vek", "export", "--format", format, "-o", "export.txt"});
        ASSERT_EQ(first.status, 0) << first.err;
        const auto imported = run_cli({"--file", copy, "import", "export.txt"});
        ASSERT_EQ(imported.status, 0) << imported.err;
        EXPECT_EQ(groups_of(copy.c_str()), groups_of("original.vek"));
        const auto again = run_cli({"--file", copy, "export", "--format", format});
        ASSERT_EQ(again.status, 0) << again.err;
        const Bytes exported = read_file("export.txt");
        // The second export goes to standard output and the first went to a file, so this also
        // requires both ways to give the same bytes.
        EXPECT_EQ(again.out, std::string(exported.begin(), exported.end()));
        // Only the reachable records were written: no dead bytes.
        EXPECT_NE(run_cli({"--file", copy, "check"}).out.find("dead 0 bytes"), std::string::npos);
    }
}

TEST_F(Transfer, ImportIntoAFileAddsCategoriesWithNewIdsAfterTheOthers) {
    build_collection("other.vek");
    ASSERT_EQ(run_cli({"--file", "other.vek", "export", "-o", "other.json"}).status, 0);
    ASSERT_EQ(collection::add_category(kDataFileName, "mine"), Status::Ok);
    ASSERT_EQ(collection::add_word(kDataFileName, {0, 1}, word_record("kept", "as it was")), Status::Ok);
    const auto r = run_cli({"import", "other.json"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto mine = groups_of(kDataFileName);
    const auto other = groups_of("other.vek");
    // Group 0: "mine", then the imported categories with ids 2, 3, 4.
    ASSERT_EQ(mine[0].key, 0);
    // Builds the expected category group: the existing category first, then the imported ones in
    // their old order.
    std::vector<Record> categories = {category_bytes(1, "mine")};
    for (size_t i = 0; i < other[0].records.size(); ++i) {
        Record c = other[0].records[i];
        // The first byte of a category record carries its id, so for ids this small changing that
        // byte is enough: 1, 2, 3 become 2, 3, 4.
        c[0] = static_cast<uint8_t>(2 + i);
        categories.push_back(c);
    }
    EXPECT_EQ(mine[0].records, categories);
    EXPECT_EQ(mine[1].key, 1);
    EXPECT_EQ(mine[1].records, std::vector<Record>{word_bytes("kept", "as it was")});
    // The words of imported category n (old id n) are now under id n + 1.
    ASSERT_EQ(mine.size(), other.size() + 1);
    // Group 0 holds the categories and is checked above. The word groups of "mine" come first, so
    // each imported group sits one place later than in the source: keys 1 and 3 become 2 and 4.
    for (size_t g = 1; g < other.size(); ++g) {
        EXPECT_EQ(mine[g + 1].key, other[g].key + 1);
        EXPECT_EQ(mine[g + 1].records, other[g].records);
    }
    // Imported twice: ids keep counting.
    ASSERT_EQ(run_cli({"import", "other.json"}).status, 0);
    EXPECT_EQ(run_cli({"list"}).out.substr(0, 7), "1\tmine\n");
    // The first import left ids 1 to 4, so the second adds 5, 6 and 7.
    EXPECT_NE(run_cli({"list"}).out.find("\n7\t"), std::string::npos);
}

TEST_F(Transfer, AnImportWithABadRecordIsRefusedWholeWithItsLine) {
    // The case below appends one more 'a', giving the 64 bytes its message must report.
    const std::string k63(63, 'a');
    const std::string head = "{\"format\": \"pelumo-collection\", \"version\": 1,\n \"categories\": [\n";
    const std::string good = "  {\"id\": 1, \"name\": \"ok\", \"words\": [\n    {\"title\": \"t\", \"body\": \"b\"}]},\n";
    auto json = [&](const std::string& bad) { return head + good + bad + "\n ]}\n"; };
    const std::string tsv_head = "#pelumo-collection\t1\n1\tok\tt\tb\n";
    struct Case {
        const char* name;
        std::string file;
        std::string message;  // with the line number
    };
    // Lengths count stored bytes: 126 b's plus あ, two bytes in Shift_JIS but three in UTF-8, must
    // be reported as 128. In TSV, going back to id 1 after a row of id 2 is a duplicate even under
    // the same name, while a row with just an id and a name is accepted.
    const Case cases[] = {
        {"a title one byte too long",
         json("  {\"id\": 2, \"name\": \"n\", \"words\": [\n    {\"title\": \"" + k63 + "a\", \"body\": \"b\"}]}"),
         ":6: the title is 64 bytes"},
        {"a double-byte character across the body limit",
         json("  {\"id\": 2, \"name\": \"n\", \"words\": [\n    {\"title\": \"t\", \"body\": \"" + std::string(126, 'b') +
              "あ\"}]}"),
         ":6: the body is 128 bytes"},
        {"an emoji", json("  {\"id\": 2, \"name\": \"😀\", \"words\": []}"), ":5: the category name holds characters"},
        {"invalid UTF-8 in TSV", tsv_head + "2\tn\tt\tb\xc3\n", ":3: the body is not valid UTF-8"},
        {"a missing field", json("  {\"id\": 2, \"name\": \"n\", \"words\": [\n    {\"title\": \"t\"}]}"),
         ":6: \"body\" is missing"},
        {"a missing field in TSV", tsv_head + "2\tn\tt\n", ":3: 3 fields"},
        {"a duplicate category id", json("  {\"id\": 1, \"name\": \"again\", \"words\": []}"),
         ":5: category id 1 is used again (first on line 3)"},
        {"a duplicate category id in TSV", tsv_head + "2\tn\n1\tok\tt2\tb2\n", ":4: category id 1 is used again"},
        {"an unknown format version", "{\"format\": \"pelumo-collection\", \"version\": 2, \"categories\": []}",
         ":1: format version 2 is not known"},
        {"an unknown TSV version", "#pelumo-collection\t9\n", ":1: format version 9 is not known"},
        {"an empty file", "", ":1: the file is empty"},
        {"JSON cut off", head + good, ":5: not valid JSON"},
        {"a bad escape in TSV", tsv_head + "2\tn\tt\\q\tb\n", ":3: field 3: unknown escape \\q"},
    };
    ASSERT_EQ(collection::add_category(kDataFileName, "mine"), Status::Ok);
    const Bytes before = read_file(kDataFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        write_file("in.txt", Bytes(c.file.begin(), c.file.end()));
        // Each input is tried against an existing file, which must keep its bytes, and against a
        // name not yet in use, which must not appear.
        for (const char* target : {kDataFileName, "new.vek"}) {
            SCOPED_TRACE(target);
            const auto r = run_cli({"--file", target, "import", "in.txt"});
            EXPECT_EQ(r.status, 1) << r.err;
            EXPECT_NE(r.err.find("in.txt" + c.message), std::string::npos) << r.err;
            EXPECT_NE(r.err.find("nothing was written"), std::string::npos) << r.err;
        }
        EXPECT_EQ(read_file(kDataFileName), before);
        // The next case also relies on this, since its import into new.vek must again start
        // without a file there.
        EXPECT_FALSE(file_exists("new.vek"));
    }
}

}  // namespace
