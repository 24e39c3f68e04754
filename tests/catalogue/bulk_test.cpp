// The collection's bulk procedures: adding many categories at once.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "catalogue/bulk.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using collection::Status;
using namespace testing_support;

namespace {

class Bulk : public ::testing::Test {
protected:
    TempDir dir_;
};

// New categories take the ids after the largest one; a group of words left
// behind under one of those ids (a category lost to damage) would lend its
// records to the new category, so the add is refused whole. Groups keyed
// just outside the new ids do not stand in the way.
TEST_F(Bulk, AddingCategoriesIsRefusedWhenAGroupAlreadyHasANewId) {
    struct Case {
        int32_t orphan_key;
        bool refused;
    };
    // Category 1 is in the file; the three new ones get the ids 2, 3 and 4.
    const Case cases[] = {{2, true}, {3, true}, {4, true}, {5, false}, {1000, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("a group keyed " + std::to_string(c.orphan_key));
        const VekImage image = build_store({{0, {category_bytes(1, "kept")}},
                                            {1, {word_bytes("a", "b")}},
                                            {c.orphan_key, {word_bytes("lost", "words")}}});
        image.save(kDataFileName);
        const std::vector<collection::NewCategory> added = {
            {0, "x", {word_record("t", "u")}}, {0, "y", {}}, {0, "z", {word_record("v", "w")}}};
        int32_t first = 0;
        const Status status = collection::add_categories(kDataFileName, added, &first);
        if (c.refused) {
            EXPECT_EQ(status, Status::Failed);
            EXPECT_EQ(read_file(kDataFileName), image.bytes());
            continue;
        }
        ASSERT_EQ(status, Status::Ok);
        EXPECT_EQ(first, 2);
        std::vector<collection::ListedCategory> listed;
        ASSERT_EQ(collection::list_categories(kDataFileName, &listed), Status::Ok);
        ASSERT_EQ(listed.size(), 4u);
        for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(listed[static_cast<size_t>(i)].record.id, i + 1);
    }
}

}  // namespace
