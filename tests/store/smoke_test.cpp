/*
 * Creates a store, inserts and finds one record, then checks the size of the file.
 */
#include <gtest/gtest.h>

#include "store/vek.h"
#include "tests/support/temp_dir.h"

TEST(Smoke, CreateInsertFind) {
    testing_support::TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create("a.vek", &h), VEK_OK);
    char data[68] = {1};
    ASSERT_EQ(vek_insert(&h, 0, 68, data), VEK_OK);
    ASSERT_EQ(vek_find(&h, 0), VEK_OK);
    EXPECT_EQ(vek_length(&h), 68);
    EXPECT_EQ(vek_close(&h), 0);
    // 512 header + 36 anchor + 36 node + 68 data.
    EXPECT_EQ(testing_support::read_file("a.vek").size(), 652u);
}
