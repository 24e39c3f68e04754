// The collection's bulk procedures and the files they make: adding many
// categories at once, words left behind under an id by an interrupted
// delete never reaching a new category, and private new files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "catalogue/bulk.h"
#include "tests/support/checker.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using collection::Status;
using testing_support::category_bytes;
using testing_support::word_bytes;
using testing_support::word_record;

namespace {

const char* const kPath = kDataFileName;

// Categories 1 and 2 with a word each, and behind them a group of words
// with key 3 that no category names: what a delete of category 3 leaves
// when it is cut off after the category's record went.
void make_store_with_orphan() {
    testing_support::build_store({{0, {category_bytes(1, "one"), category_bytes(2, "two")}},
                                  {1, {word_bytes("a", "1")}},
                                  {3, {word_bytes("orphan", "x"), word_bytes("orphan", "y")}},
                                  {2, {word_bytes("b", "2")}}})
        .save(kPath);
}

std::vector<std::string> titles(int32_t id) {
    std::vector<std::string> out;
    for (const auto& r : testing_support::check_store_file(kPath, testing_support::CheckMode::strict).records(id))
        out.push_back(std::string(field_text(decode_word(r.data(), static_cast<int32_t>(r.size())).title, kNameSize)));
    return out;
}

// New categories take the ids after the largest one; a group of words left
// behind under one of those ids (a delete or an import cut off part-way)
// is dropped before they are linked in, so no new category shows its
// words. Groups keyed just outside the new ids stay as they are.
TEST(BulkTest, AGroupUnderANewIdIsDroppedAndOthersStay) {
    struct Case {
        int32_t orphan_key;
        bool dropped;
    };
    // Category 1 is in the file; the three new ones get the ids 2, 3 and 4.
    const Case cases[] = {{2, true}, {3, true}, {4, true}, {5, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a group keyed " + std::to_string(c.orphan_key));
        testing_support::TempDir dir;
        testing_support::build_store({{0, {category_bytes(1, "kept")}},
                                      {1, {word_bytes("a", "b")}},
                                      {c.orphan_key, {word_bytes("lost", "words")}}})
            .save(kPath);
        const std::vector<collection::NewCategory> added = {
            {0, "x", {word_record("t", "u")}}, {0, "y", {}}, {0, "z", {word_record("v", "w")}}};
        int32_t first = 0;
        ASSERT_EQ(collection::add_categories(kPath, added, &first), Status::Ok);
        EXPECT_EQ(first, 2);
        std::vector<collection::ListedCategory> listed;
        ASSERT_EQ(collection::list_categories(kPath, &listed), Status::Ok);
        ASSERT_EQ(listed.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(listed[static_cast<size_t>(i)].record.id, i + 1);
        EXPECT_EQ(titles(1), std::vector<std::string>{"a"});
        EXPECT_EQ(titles(2), std::vector<std::string>{"t"});
        EXPECT_EQ(titles(3), std::vector<std::string>{});
        EXPECT_EQ(titles(4), std::vector<std::string>{"v"});
        // A group outside the new ids keeps its words, unseen.
        if (!c.dropped) {
            EXPECT_EQ(titles(c.orphan_key), std::vector<std::string>{"lost"});
        }
    }
}

TEST(BulkTest, ANewCategoryNeverInheritsWordsLeftUnderItsId) {
    struct Case {
        const char* name;
        std::function<Status()> add;
        std::vector<std::string> words;  // of the new category, id 3
    } const cases[] = {
        {"one category", [] { return collection::add_category(kPath, "three"); }, {}},
        {"an import", [] {
             collection::NewCategory c;
             c.name = "three";
             c.words = {word_record("imported", "z")};
             collection::NewCategory d;
             d.name = "four";
             int32_t first = 0;
             const Status s = collection::add_categories(kPath, {c, d}, &first);
             EXPECT_EQ(first, 3);
             return s;
         }, {"imported"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        make_store_with_orphan();
        ASSERT_EQ(c.add(), Status::Ok);
        std::vector<collection::ListedCategory> categories;
        ASSERT_EQ(collection::list_categories(kPath, &categories), Status::Ok);
        ASSERT_GE(categories.size(), 3u);
        EXPECT_EQ(categories[2].record.id, 3);
        EXPECT_EQ(titles(3), c.words);
        // The other categories keep their words.
        EXPECT_EQ(titles(1), std::vector<std::string>{"a"});
        EXPECT_EQ(titles(2), std::vector<std::string>{"b"});
        const auto check = testing_support::check_store_file(kPath, testing_support::CheckMode::strict);
        EXPECT_TRUE(check.ok()) << check.report();
    }
}

mode_t mode_of(const std::string& path) {
    struct stat st{};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

// A new data file is readable by its owner only, whatever the umask lets
// through; a compaction keeps the original's mode in the new file and in
// the backup.
TEST(BulkTest, NewFilesArePrivateAndACompactionKeepsTheMode) {
    testing_support::TempDir dir;
    const mode_t mask = ::umask(0);
    struct Restore {
        mode_t mask;
        ~Restore() { ::umask(mask); }
    } restore{mask};
    struct Case {
        const char* name;
        std::function<bool()> create;
    } const cases[] = {
        {"the first category", [] { return collection::add_category(kPath, "a") == Status::Ok; }},
        {"the window's first start", [] { return collection::ensure_store(kPath) == Status::Ok; }},
        {"an import into no file",
         [] {
             collection::NewCategory c;
             c.id = 1;
             c.name = "a";
             return collection::write_collection(kPath, {c}) == collection::WriteResult::Ok;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(kPath);
        ASSERT_TRUE(c.create());
        EXPECT_EQ(mode_of(kPath), 0600u);
    }
    ASSERT_EQ(::chmod(kPath, 0640), 0);
    collection::CompactReport report;
    ASSERT_EQ(collection::compact(kPath, false, &report), collection::CompactResult::Ok);
    EXPECT_EQ(mode_of(kPath), 0640u);
    EXPECT_EQ(mode_of(report.backup), 0640u);
}

}  // namespace
