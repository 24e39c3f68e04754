// vek::Handle, the owner of an open store: it closes its file on every way
// out, and moving it moves the open file without copying the VekHandle.
#include <gtest/gtest.h>

#include <dirent.h>

#include <utility>

#include "store/handle.h"
#include "tests/store/store_util.h"

namespace {

// The descriptors this process has open now.
int open_descriptors() {
    int n = 0;
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    while (::readdir(dir) != nullptr) ++n;
    ::closedir(dir);
    return n;
}

TEST(Handle, ClosesOnEveryWayOutAndMovesTheOpenFile) {
    testing_support::TempDir dir;
    const int before = open_descriptors();
    {
        vek::Handle created;
        ASSERT_EQ(created.create("a.vek"), VEK_OK);
        ASSERT_EQ(vek_insert(created.get(), 1, 3, "abc"), VEK_OK);
    }
    EXPECT_EQ(open_descriptors(), before) << "a handle left by its scope closes its file";

    for (const int32_t mode : {VEK_MODE_READONLY, VEK_MODE_READWRITE}) {
        SCOPED_TRACE(mode);
        vek::Handle first;
        ASSERT_EQ(first.open("a.vek", mode), VEK_OK);
        const VekHandle* open = first.get();
        vek::Handle second = std::move(first);
        EXPECT_FALSE(first.is_open());
        EXPECT_EQ(first.get(), nullptr);
        EXPECT_EQ(second.get(), open) << "the VekHandle itself does not move";
        ASSERT_EQ(vek_find(second.get(), 1), VEK_OK);
        EXPECT_EQ(vek_length(second.get()), 3);

        // Assigning over an open handle closes what it held.
        vek::Handle third;
        ASSERT_EQ(third.open("a.vek", VEK_MODE_READONLY), VEK_OK);
        third = std::move(second);
        EXPECT_EQ(third.get(), open);
        EXPECT_EQ(third.close(), VEK_OK);
        EXPECT_FALSE(third.is_open());
        EXPECT_EQ(third.close(), VEK_OK) << "closing twice is harmless";
    }
    EXPECT_EQ(open_descriptors(), before);

    // A failed open leaves the handle closed and nothing open.
    vek::Handle missing;
    EXPECT_NE(missing.open("missing.vek", VEK_MODE_READONLY), VEK_OK);
    EXPECT_FALSE(missing.is_open());
    EXPECT_NE(missing.create("a.vek"), VEK_OK);
    EXPECT_FALSE(missing.is_open());
    EXPECT_EQ(open_descriptors(), before);
}

}  // namespace
