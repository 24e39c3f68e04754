// The collection generator writes files the store itself would write, and
// spreads the chains of the "spread" layout through the file without
// breaking any rule of the format.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bench/collection.h"
#include "store/vek.h"
#include "tests/support/checker.h"
#include "tests/support/temp_dir.h"

namespace {

using bench::Layout;
using testing_support::CheckMode;

// The same collection added record by record through the store, in the
// order the layout describes.
std::vector<uint8_t> through_store(int32_t categories, int32_t words, Layout layout) {
    VekHandle h{};
    // The name is relative, so the file lands in the current directory, the same place the tests
    // write gen.vek to.
    EXPECT_EQ(vek_create("store.vek", &h), VEK_OK);
    auto category = [&](int32_t id) {
        uint8_t bytes[kCategoryRecordSize];
        // A category has to be encoded into a byte buffer first, while a word record below is
        // handed over just as it lies in memory.
        encode_category(bench::sample_category(id), bytes);
        EXPECT_EQ(vek_insert(&h, kCategoryGroup, kCategoryRecordSize, bytes), VEK_OK);
    };
    auto word = [&](int32_t id, int32_t index) {
        const WordRecord record = bench::sample_word(id, index);
        EXPECT_EQ(vek_insert(&h, id, kWordRecordSize, &record), VEK_OK);
    };
    // Categories go in before any word in both layouts, as the generator does; another order would
    // move nodes and break the byte comparison.
    for (int32_t c = 1; c <= categories; ++c) category(c);
    if (layout == Layout::added) {
        for (int32_t c = 1; c <= categories; ++c)
            for (int32_t w = 0; w < words; ++w) word(c, w);
    } else {
        // The loops are swapped against the branch above: 3 categories give word 0 of 1, 2 and 3,
        // then word 1 of 1, 2 and 3.
        for (int32_t w = 0; w < words; ++w)
            for (int32_t c = 1; c <= categories; ++c) word(c, w);
    }
    EXPECT_EQ(vek_close(&h), 0);
    return testing_support::read_file("store.vek");
}

struct Size {
    int32_t categories;
    int32_t words;
};
// Covers no categories, categories without words, a chain of one record and a long chain. Only {3,
// 7} makes the added and interleaved orders differ, since that takes at least two categories and
// two words.
const Size kSizes[] = {{0, 0}, {1, 0}, {1, 1}, {1, 40}, {3, 7}, {5, 0}};

TEST(CollectionGenerator, WritesWhatTheStoreWrites) {
    for (const Layout layout : {Layout::added, Layout::interleaved}) {
        for (const Size& size : kSizes) {
            SCOPED_TRACE(std::string(bench::layout_name(layout)) + " " + std::to_string(size.categories) + "x" +
                         std::to_string(size.words));
            // The file names repeat on each pass and write_collection refuses an existing file, so
            // each pass needs its own directory.
            testing_support::TempDir dir;
            ASSERT_EQ(bench::write_collection("gen.vek", size.categories, size.words, layout), VEK_OK);
            EXPECT_EQ(testing_support::read_file("gen.vek"), through_store(size.categories, size.words, layout));
        }
    }
}

TEST(CollectionGenerator, SpreadHoldsTheSameGroupsInAScatteredOrder) {
    for (const Size& size : kSizes) {
        SCOPED_TRACE(std::to_string(size.categories) + "x" + std::to_string(size.words));
        testing_support::TempDir dir;
        ASSERT_EQ(bench::write_collection("spread.vek", size.categories, size.words, Layout::spread), VEK_OK);
        ASSERT_EQ(bench::write_collection("added.vek", size.categories, size.words, Layout::added), VEK_OK);
        const auto spread = testing_support::check_store_file("spread.vek", CheckMode::strict);
        ASSERT_TRUE(spread.ok()) << spread.report();
        const auto added = testing_support::check_store_file("added.vek", CheckMode::strict);
        ASSERT_TRUE(added.ok()) << added.report();
        // Asserted rather than expected, because the loop indexes both lists with g.
        ASSERT_EQ(spread.groups.size(), added.groups.size());
        for (size_t g = 0; g < added.groups.size(); ++g) {
            EXPECT_EQ(spread.groups[g].key, added.groups[g].key);
            EXPECT_EQ(spread.groups[g].records, added.groups[g].records);
        }
    }
    // A long chain goes backwards through the file somewhere.
    testing_support::TempDir dir;
    ASSERT_EQ(bench::write_collection("spread.vek", 1, 40, Layout::spread), VEK_OK);
    VekHandle h{};
    ASSERT_EQ(vek_open("spread.vek", VEK_MODE_READONLY, &h), VEK_OK);
    ASSERT_EQ(vek_find(&h, 1), VEK_OK);
    int backward = 0;
    // `at` holds the offset of the record just left, so a step counts when the next one lies
    // lower: offsets 500, 300, 900 count once. The walk ends at the first status other than
    // VEK_OK.
    for (int32_t at = h.current.offset; vek_next(&h) == VEK_OK; at = h.current.offset) backward += h.current.offset < at;
    vek_close(&h);
    // Words laid out in chain order would count 0. The shuffle has a fixed seed, so the count is
    // the same on every run.
    EXPECT_GT(backward, 5);
}

TEST(CollectionGenerator, RefusesAnExistingFile) {
    testing_support::TempDir dir;
    testing_support::write_file("gen.vek", {1, 2, 3});
    EXPECT_EQ(bench::write_collection("gen.vek", 1, 1, Layout::added), VEK_EINVAL);
    // The refusal must also leave the old bytes alone, neither overwriting nor removing the file.
    EXPECT_EQ(testing_support::read_file("gen.vek"), (std::vector<uint8_t>{1, 2, 3}));
}

}  // namespace
