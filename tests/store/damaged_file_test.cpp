// Damaged files: every function must end with a status, without crash,
// endless walk or a write anywhere but a link field of a node header that
// is really there (or new bytes at the end of the file).
#include <gtest/gtest.h>

#include <functional>

#include "tests/store/store_util.h"
#include "tests/support/damaged_files.h"

using namespace testing_support;
using store_test::read_group;

namespace {

constexpr char kPath[] = "t.vek";

bool is_status(int32_t rc) { return rc <= 0 && rc >= -6; }

// Runs a script on a copy of `file` and checks that every changed byte at
// a position of the original file is a link field of a node header that
// names its own position. The header may run past the original end: a
// node cut short at the end of the file is completed, as far as the
// checks on reading go, by what the script appended.
void run_script(const Damage& d, bool writes, const std::function<void(VekHandle*)>& script) {
    SCOPED_TRACE(d.name);
    write_file(kPath, d.file);
    VekHandle h{};
    const int32_t rc = vek_open(kPath, writes ? VEK_MODE_READWRITE : VEK_MODE_READONLY, &h);
    ASSERT_TRUE(is_status(rc));
    if (rc == VEK_OK) script(&h);
    vek_close(&h);
    const Bytes after = read_file(kPath);
    ASSERT_GE(after.size(), d.file.size());
    if (!writes) {
        EXPECT_EQ(after, d.file);
        return;
    }
    for (size_t i = 0; i < d.file.size(); ++i) {
        if (after[i] == d.file[i]) continue;
        bool in_link = false;
        for (size_t p = i >= kNode ? i - kNode + 1 : 0; p <= i && !in_link; ++p) {
            const size_t field = i - p;
            in_link = p >= static_cast<size_t>(kAnchor) && p + kNode <= after.size() &&
                      get32(after, p + kOffset) == static_cast<int32_t>(p) && field >= kGroupPrev &&
                      field < kReserved;
        }
        ASSERT_TRUE(in_link) << "byte " << i << " changed outside the links of a node";
    }
}

class DamagedFile : public ::testing::Test {
protected:
    TempDir dir_;
    const std::vector<Damage> files_ = damaged_files();
};

TEST_F(DamagedFile, ReadingEndsWithAStatus) {
    for (const Damage& d : files_) {
        run_script(d, false, [](VekHandle* h) {
            for (int32_t key : {1, 2, 3, 0, -1}) {
                int32_t status = 0;
                read_group(h, key, &status);
                ASSERT_NE(status, 1) << "walk of group " << key << " did not end";
                EXPECT_TRUE(is_status(status));
                const int32_t len = vek_length(h);
                EXPECT_GE(len, -1);
            }
        });
    }
}

TEST_F(DamagedFile, InsertingEndsWithAStatus) {
    for (const Damage& d : files_) {
        run_script(d, true, [](VekHandle* h) {
            for (int32_t key : {1, 2, 3, 1}) EXPECT_TRUE(is_status(vek_insert(h, key, 2, "xy")));
        });
    }
}

TEST_F(DamagedFile, InsertingBeforeEndsWithAStatus) {
    for (const Damage& d : files_) {
        run_script(d, true, [](VekHandle* h) {
            for (int32_t key : {1, 2}) {
                for (int steps = 0; steps < 3; ++steps) {
                    if (vek_find(h, key) != VEK_OK) continue;
                    for (int i = 0; i < steps; ++i) vek_next(h);
                    EXPECT_TRUE(is_status(vek_insert_before(h, 2, "xy")));
                }
            }
        });
    }
}

TEST_F(DamagedFile, DeletingEndsWithAStatus) {
    for (const Damage& d : files_) {
        run_script(d, true, [](VekHandle* h) {
            for (int32_t key : {1, 2, 1, 2}) {
                for (int steps : {1, 0}) {
                    if (vek_find(h, key) != VEK_OK) continue;
                    for (int i = 0; i < steps; ++i) vek_next(h);
                    EXPECT_TRUE(is_status(vek_delete(h)));
                }
            }
            int32_t status = 0;
            for (int32_t key : {1, 2}) {
                read_group(h, key, &status);
                ASSERT_NE(status, 1);
            }
        });
    }
}

TEST_F(DamagedFile, AppendingAfterAKnownTailEndsWithAStatus) {
    const DamageBase base;
    for (const Damage& d : files_) {
        run_script(d, true, [&](VekHandle* h) {
            for (const int32_t tail : base.nodes)
                for (int32_t key : {1, 2}) EXPECT_TRUE(is_status(vek::append_after(h, tail, key, 2, "xy")));
        });
    }
}

}  // namespace
