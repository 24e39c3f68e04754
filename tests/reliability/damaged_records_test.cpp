// Records the catalogue did not write itself: short, long, empty,
// unterminated text, ids below 1, duplicate and largest ids. The shared
// procedures and the actions built on them must read them without a crash,
// never hand out an id below 1, and never file a word under group 0 or
// key -1.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "catalogue/catalogue.h"
#include "store/vek.h"
#include "tests/reliability/actions.h"
#include "tests/support/checker.h"
#include "tests/support/temp_dir.h"

namespace {

using reliability::Action;
using testing_support::CheckMode;
using testing_support::Record;
using K = Action::Kind;

Record id_record(int32_t id, size_t length, uint8_t fill = 0) {
    Record r(length, fill);
    for (size_t i = 0; i < 4 && i < length; ++i) r[i] = static_cast<uint8_t>(static_cast<uint32_t>(id) >> (8 * i));
    return r;
}

void store_records(int32_t key, const std::vector<Record>& records) {
    VekHandle h{};
    if (vek_open(kDataFileName, VEK_MODE_READWRITE, &h) != VEK_OK) {
        ASSERT_EQ(vek_create(kDataFileName, &h), VEK_OK);
    }
    const uint8_t none = 0;
    for (const Record& r : records)
        ASSERT_EQ(vek_insert(&h, key, static_cast<int32_t>(r.size()), r.empty() ? &none : r.data()), VEK_OK);
    vek_close(&h);
}

struct CategoryCase {
    const char* name;
    Record record;
    int32_t id;  // what category_id_at gives; 0 when it must refuse
};

TEST(DamagedRecordsTest, CategoryRecordsOfAnyShape) {
    const CategoryCase cases[] = {
        {"empty", {}, 0},
        {"two bytes", id_record(7, 2), 7},
        {"three bytes, high byte missing", id_record(0x00030201, 3), 0x00030201},
        {"long, name unterminated", id_record(5, 300, 'A'), 5},
        {"id zero", id_record(0, 68), 0},
        {"id minus one", id_record(-1, 68), 0},
        {"most negative id", id_record(INT32_MIN, 68), 0},
    };
    for (const CategoryCase& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        store_records(kCategoryGroup, {c.record});
        const std::vector<uint8_t> before = testing_support::read_file_raw(kDataFileName);

        int32_t id = -7;
        const int32_t rc = category_id_at(0, &id);
        if (c.id == 0) {
            EXPECT_EQ(rc, VEK_EINVAL);
            // A word for it is refused and nothing is written.
            EXPECT_NE(reliability::run_action({K::AddWord, 0, 0, "t", "b"}), VEK_OK);
            EXPECT_NE(reliability::run_action({K::DeleteCategory, 0, 0, "", ""}), VEK_OK);
            EXPECT_EQ(testing_support::read_file_raw(kDataFileName), before);
        } else {
            EXPECT_EQ(rc, VEK_OK);
            EXPECT_EQ(id, c.id);
            ASSERT_EQ(reliability::run_action({K::AddWord, 0, 0, "t", "b"}), VEK_OK);
        }
        // Renaming reads the record as 68 bytes, padded or cut, and keeps
        // its id.
        ASSERT_EQ(reliability::run_action({K::RenameCategory, 0, 0, "renamed", ""}), VEK_OK);
        const auto check = testing_support::check_store_file(kDataFileName, CheckMode::strict);
        ASSERT_TRUE(check.ok()) << check.report();
        ASSERT_EQ(check.records(kCategoryGroup).size(), 1u);
        const Record renamed = check.records(kCategoryGroup)[0];
        ASSERT_EQ(renamed.size(), size_t(kCategoryRecordSize));
        const CategoryRecord decoded = decode_category(renamed.data(), kCategoryRecordSize);
        EXPECT_EQ(decoded.id, decode_category(c.record.data(), int32_t(c.record.size())).id);
        EXPECT_EQ(field_text(decoded.name, kNameSize), "renamed");
        // No word ever lands in group 0 or under key -1.
        EXPECT_EQ(check.group(-1), nullptr);
        for (const auto& g : check.groups)
            if (g.key < 1) {
                EXPECT_EQ(g.key, kCategoryGroup);
            }
        int32_t next = 0;
        ASSERT_EQ(next_category_id(&next), VEK_OK);
        EXPECT_GE(next, 1);
    }
}

TEST(DamagedRecordsTest, IdsOfACollection) {
    struct Case {
        const char* name;
        std::vector<int32_t> ids;
        int32_t next;  // 0: next_category_id refuses
    } const cases[] = {
        {"duplicates", {3, 3, 1}, 4},
        {"all below one", {0, -1, INT32_MIN}, 1},
        {"largest id taken", {2, INT32_MAX}, 0},
        {"negative beside positive", {-5, 9, 4}, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testing_support::TempDir dir;
        std::vector<Record> records;
        for (const int32_t id : c.ids) records.push_back(id_record(id, 68));
        store_records(kCategoryGroup, records);
        const std::vector<uint8_t> before = testing_support::read_file_raw(kDataFileName);
        int32_t next = 0;
        const int32_t rc = next_category_id(&next);
        if (c.next == 0) {
            EXPECT_EQ(rc, VEK_EINVAL);
            EXPECT_NE(reliability::run_action({K::AddCategory, 0, 0, "no id left", ""}), VEK_OK);
            EXPECT_EQ(testing_support::read_file_raw(kDataFileName), before);
        } else {
            EXPECT_EQ(rc, VEK_OK);
            EXPECT_EQ(next, c.next);
        }
    }
}

// Two categories sharing an id share one word group: deleting the first
// takes the shared words and that record only; the second stays.
TEST(DamagedRecordsTest, DuplicateIdDeletesOnlyItsRecord) {
    testing_support::TempDir dir;
    store_records(kCategoryGroup, {id_record(3, 68, 0), id_record(3, 68, 0), id_record(1, 68, 0)});
    store_records(3, {Record(192, 'w'), Record(192, 'v')});
    ASSERT_EQ(reliability::run_action({K::DeleteCategory, 0, 0, "", ""}), VEK_OK);
    const auto check = testing_support::check_store_file(kDataFileName, CheckMode::strict);
    ASSERT_TRUE(check.ok()) << check.report();
    EXPECT_EQ(check.group(3), nullptr);
    ASSERT_EQ(check.records(kCategoryGroup).size(), 2u);
    int32_t id = 0;
    ASSERT_EQ(category_id_at(0, &id), VEK_OK);
    EXPECT_EQ(id, 3);
}

// Word records of odd lengths: read as 192 bytes padded or cut, rewritten
// as 192 bytes in the same place.
TEST(DamagedRecordsTest, WordRecordsOfAnyShape) {
    const std::vector<Record> words = {{}, Record(5, 'x'), Record(64, 'T'), Record(192, 'u'), Record(1000, 'L')};
    testing_support::TempDir dir;
    store_records(kCategoryGroup, {id_record(1, 68)});
    store_records(1, words);
    for (int32_t w = 0; w < static_cast<int32_t>(words.size()); ++w) {
        SCOPED_TRACE("word " + std::to_string(w));
        VekHandle h{};
        ASSERT_EQ(vek_open(kDataFileName, VEK_MODE_READONLY, &h), VEK_OK);
        ASSERT_EQ(seek_record(&h, 1, w), VEK_OK);
        WordRecord word;
        ASSERT_EQ(read_current_word(&h, &word), VEK_OK);
        vek_close(&h);
        const Record& stored = words[size_t(w)];
        const auto* bytes = reinterpret_cast<const uint8_t*>(&word);
        for (size_t i = 0; i < sizeof word; ++i)
            ASSERT_EQ(bytes[i], i < stored.size() ? stored[i] : 0) << "byte " << i;
        // An unterminated field reads as its whole width.
        EXPECT_LE(field_text(word.title, kNameSize).size(), size_t(kNameSize));
        ASSERT_EQ(reliability::run_action({K::EditWord, 0, w, "t" + std::to_string(w), "b"}), VEK_OK);
    }
    const auto check = testing_support::check_store_file(kDataFileName, CheckMode::strict);
    ASSERT_TRUE(check.ok()) << check.report();
    ASSERT_EQ(check.records(1).size(), words.size());
    for (const Record& r : check.records(1)) EXPECT_EQ(r.size(), size_t(kWordRecordSize));
}

}  // namespace
