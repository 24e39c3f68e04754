// Damaged files: every function must end with a status, without crash,
// endless walk or a write anywhere but a link field of a node header that
// is really there (or new bytes at the end of the file).
#include <gtest/gtest.h>

#include <functional>
#include <utility>

#include "tests/store/store_util.h"
#include "tests/support/damaged_files.h"

using namespace testing_support;
using store_test::fill;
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

// The length of the record at the end of the file against the bytes that
// are there: data that ends exactly at the end reads, data that runs past it
// by one byte or more never does, whether the node is the head of its group
// or a member, read through a map or through the stream. Each step has one
// exact status.
TEST(DamagedLength, DataRunningPastTheEndIsRefusedByTheExactByte) {
    TempDir dir;
    struct Case {
        const char* name;
        int32_t length;      // what the last node's length field says (its data is 4 bytes)
        int32_t find;        // vek_find of its group when it is the head
        int32_t next;        // vek_next onto it when it is a member
    } cases[] = {
        {"exact", 4, VEK_OK, VEK_OK},
        {"shorter", 3, VEK_OK, VEK_OK},
        {"one byte past the end", 5, VEK_EIO, VEK_EIO},
        {"far past the end", 1 << 20, VEK_EIO, VEK_EIO},
        {"negative", -1, VEK_EIO, VEK_EIO},
    };
    for (const bool as_head : {true, false}) {
        for (const int32_t mode : {VEK_MODE_READONLY, VEK_MODE_READWRITE}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + (as_head ? ", a head" : ", a member") +
                             (mode == VEK_MODE_READONLY ? ", read-only" : ", read-write"));
                // Group 1's last record, or group 2's only one, is the last
                // node of the file.
                std::vector<std::vector<int32_t>> offsets;
                VekImage image = as_head ? build_store({{1, {{1, 1, 1, 1}}}, {2, {{2, 2, 2, 2}}}}, &offsets)
                                         : build_store({{1, {{1, 1, 1, 1}, {1, 1, 1, 2}}}}, &offsets);
                const int32_t last = as_head ? offsets[1][0] : offsets[0][1];
                ASSERT_EQ(last + kNode + 4, image.size()) << "the node is the file's last";
                image.set(last, kLength, c.length);
                image.save(kPath);
                VekHandle h{};
                ASSERT_EQ(vek_open(kPath, mode, &h), VEK_OK);
                if (as_head) {
                    EXPECT_EQ(vek_find(&h, 2), c.find);
                } else {
                    ASSERT_EQ(vek_find(&h, 1), VEK_OK);
                    EXPECT_EQ(vek_next(&h), c.next);
                }
                if (c.find == VEK_OK) {
                    EXPECT_EQ(vek_length(&h), c.length);
                    Bytes data(static_cast<size_t>(c.length));
                    EXPECT_EQ(vek_read(&h, c.length, data.data()), VEK_OK);
                }
                vek_close(&h);
            }
        }
    }
}

}  // namespace

// A group of several megabytes, damaged deep inside (past the reads a
// read-only handle makes by pread, where it reads from its map): the walk
// reads every record before the damaged node, in order and whole, and then
// reports damage; it never ends cleanly with fewer records. Without damage
// the whole group reads.
TEST(DamagedLength, DamageInsideALongGroupReadsAsDamage) {
    constexpr size_t kRecords = 5000;
    constexpr size_t kRecordSize = 1000;
    std::vector<Bytes> records;
    for (size_t i = 0; i < kRecords; ++i) records.push_back(fill(static_cast<uint8_t>(i % 251), kRecordSize));
    std::vector<std::vector<int32_t>> nodes;
    const VekImage base = build_store({{1, records}, {2, {fill('z', 3)}}}, &nodes);
    constexpr size_t kDamaged = 3700;
    const int32_t at = nodes[0][kDamaged];
    // Inside the next record's data, where a header of the group is forged
    // whole but for its own offset: it would end the group cleanly.
    const int32_t inside = nodes[0][kDamaged + 1] + VEK_NODE_SIZE + 7;
    struct Case {
        const char* name;
        Field field;
        int32_t value;
        size_t read;  // records read before the walk stops
        int32_t status;
        bool forged = false;  // the header inside the data is there
    } cases[] = {
        {"clean", kLength, static_cast<int32_t>(kRecordSize), kRecords, VEK_OK},
        {"a negative length", kLength, -1, kDamaged, VEK_EIO},
        {"a length past the file's end", kLength, static_cast<int32_t>(base.size()), kDamaged, VEK_EIO},
        {"a link into a record's data", kGroupNext, inside, kDamaged + 1, VEK_EIO, true},
        {"a link past the file's end", kGroupNext, static_cast<int32_t>(base.size()) + 100, kDamaged + 1, VEK_EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        VekImage image = base;
        image.set(at, c.field, c.value);
        if (c.forged)
            for (const auto& [field, value] : {std::pair{kKey, 1}, {kLength, 4}, {kOffset, inside + 1},
                                               {kGroupPrev, at}, {kGroupNext, -1}, {kHeadPrev, -1}, {kHeadNext, -1}})
                image.set(inside, field, value);
        image.save(kPath);
        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
        ASSERT_NE(h.map, nullptr);
        int32_t status = 0;
        const std::vector<Bytes> got = read_group(&h, 1, &status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(got.size(), c.read);
        for (size_t i = 0; i < got.size(); ++i)
            if (got[i] != records[i]) ADD_FAILURE() << "record " << i << " differs";
        vek_close(&h);
    }
}
