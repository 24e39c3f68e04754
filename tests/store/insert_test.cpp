// Appending records: the exact bytes each insertion leaves on disk.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::fill;
using store_test::group_on_disk;

namespace {

// Checks insertion by building the expected file with VekImage and comparing it byte for byte with
// what the store wrote. Groups hang in a head chain that starts at the anchor, and records of one
// group hang in a group chain behind their head. A new key adds a head at the end of the head
// chain; a known key adds a member behind the group's tail. The last test holds vek::append_after,
// which is given the tail, to the same bytes as vek_insert, which is given the key alone. Refusals
// must leave the file unchanged.
constexpr char kPath[] = "t.vek";

// Each test starts with a new, open, read-write store. A test may close `h_` or reopen it in
// another mode; the closing in TearDown is harmless on a handle already closed.
class Insert : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(vek_create(kPath, &h_), VEK_OK); }
    void TearDown() override { vek_close(&h_); }
    int32_t insert(int32_t key, const Bytes& data) {
        return vek_insert(&h_, key, static_cast<int32_t>(data.size()), data.data());
    }

    TempDir dir_;
    VekHandle h_{};
};

TEST_F(Insert, NewGroupsJoinTheHeadChainAndMembersTheirGroup) {
    // Keys 5, 3, 5: head chain anchor -> 5 -> 3, group 5 holds two records.
    const Bytes a = fill('a', 4), b = fill('b', 9), c = fill('c', 1);
    // Nodes are laid down in order of insertion: key 5 at 548, key 3 at 548 + 36 + 4 = 588, the
    // second 5 at 588 + 36 + 9 = 633.
    ASSERT_EQ(insert(5, a), VEK_OK);
    ASSERT_EQ(insert(3, b), VEK_OK);
    ASSERT_EQ(insert(5, c), VEK_OK);

    VekImage expect;
    const int32_t n5 = expect.append(5, a, -1, -1, kAnchor, -1);
    const int32_t n3 = expect.append(3, b, -1, -1, n5, -1);
    // A member that is not a head has -1 in both head links; it is reached through its group
    // alone.
    const int32_t m5 = expect.append(5, c, n5, -1, -1, -1);
    // The appended nodes hold their backward links already. The forward links sit in earlier
    // nodes, which an insertion therefore has to rewrite: the anchor, then the head of group 5
    // twice.
    expect.set(kAnchor, kHeadNext, n5);
    expect.set(n5, kHeadNext, n3);
    expect.set(n5, kGroupNext, m5);
    EXPECT_EQ(read_file(kPath), expect.bytes());  // before close: flushed
    EXPECT_EQ(group_on_disk(kPath, 5), (std::vector<Bytes>{a, c}));
    EXPECT_EQ(group_on_disk(kPath, 3), (std::vector<Bytes>{b}));
}

TEST_F(Insert, AppendGoesAfterTheTailOfALongerGroup) {
    // From the third record on, the tail is no longer the head, so the store must follow the group
    // chain to its end. Each node takes 36 + 68 = 104 bytes.
    for (uint8_t i = 0; i < 4; ++i) ASSERT_EQ(insert(0, fill(i, 68)), VEK_OK);
    const Bytes disk = read_file(kPath);
    EXPECT_EQ(disk.size(), 548u + 4 * (36 + 68));
    std::vector<Bytes> want;
    for (uint8_t i = 0; i < 4; ++i) want.push_back(fill(i, 68));
    EXPECT_EQ(group_on_disk(kPath, 0), want);
    // The second record: group_prev at the head, head links -1.
    const int32_t second = 548 + 104;
    EXPECT_EQ(get32(disk, 548 + kGroupNext), second);
    EXPECT_EQ(get32(disk, second + kGroupPrev), 548);
    EXPECT_EQ(get32(disk, second + kHeadPrev), -1);
    EXPECT_EQ(get32(disk, second + kHeadNext), -1);
}

TEST_F(Insert, ZeroLengthRecordIsABareNode) {
    ASSERT_EQ(vek_insert(&h_, 2, 0, ""), VEK_OK);
    VekImage expect;
    // The inner append runs first and returns the new node's offset, which then becomes the
    // anchor's head_next. The file ends right behind that node, at 548 + 36 = 584 bytes.
    expect.set(kAnchor, kHeadNext, expect.append(2, {}, -1, -1, kAnchor, -1));
    EXPECT_EQ(read_file(kPath), expect.bytes());
}

TEST_F(Insert, RefusedInsertionsLeaveTheFileAlone) {
    ASSERT_EQ(insert(1, fill('x', 3)), VEK_OK);
    const Bytes before = read_file(kPath);
    const char data[4] = "abc";
    EXPECT_EQ(vek_insert(&h_, -1, 3, data), VEK_EINVAL);
    EXPECT_EQ(vek_insert(&h_, 1, 3, nullptr), VEK_EINVAL);
    EXPECT_EQ(vek_insert(&h_, 1, -1, data), VEK_EINVAL);
    // The key is new here, so the length has to be refused before a head is started for group 7.
    EXPECT_EQ(vek_insert(&h_, 7, INT32_MIN, data), VEK_EINVAL);
    vek_close(&h_);
    EXPECT_EQ(vek_insert(&h_, 1, 3, data), VEK_EINVAL);  // not open
    EXPECT_EQ(vek_insert(nullptr, 1, 3, data), VEK_EINVAL);

    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h_), VEK_OK);
    // Key -1 and, below, null data would give VEK_EINVAL on a writable handle. VEK_EREADONLY shows
    // that the mode is checked before the arguments.
    for (int32_t key : {1, 2, -1}) EXPECT_EQ(vek_insert(&h_, key, 3, data), VEK_EREADONLY);
    EXPECT_EQ(vek_insert(&h_, 1, 3, nullptr), VEK_EREADONLY);
    EXPECT_EQ(read_file(kPath), before);
}

TEST_F(Insert, CursorIsNotTouched) {
    ASSERT_EQ(insert(1, fill('x', 3)), VEK_OK);
    ASSERT_EQ(vek_find(&h_, 1), VEK_OK);
    const VekNode before = h_.current;
    ASSERT_EQ(insert(1, fill('y', 3)), VEK_OK);
    EXPECT_TRUE(h_.has_current);
    EXPECT_EQ(std::memcmp(&h_.current, &before, sizeof before), 0);  // the stale copy is kept
    // On disk the record now has a successor, but the cursor's copy still says -1. A caller who
    // wants to step on to the new record has to find the group again.
    EXPECT_EQ(h_.current.group_next, -1);
}

TEST_F(Insert, WorksAcrossReopening) {
    ASSERT_EQ(insert(1, fill('x', 3)), VEK_OK);
    vek_close(&h_);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h_), VEK_OK);
    // The tail is found from the file, not from anything kept in the handle: key 1 must join its
    // old group after reopening, while key 8 starts a new one.
    ASSERT_EQ(insert(1, fill('y', 2)), VEK_OK);
    ASSERT_EQ(insert(8, fill('z', 1)), VEK_OK);
    EXPECT_EQ(group_on_disk(kPath, 1), (std::vector<Bytes>{fill('x', 3), fill('y', 2)}));
    EXPECT_EQ(group_on_disk(kPath, 8), (std::vector<Bytes>{fill('z', 1)}));
}

TEST_F(Insert, RewrittenHeaderKeepsItsReservedBytes) {
    // Closed before the file is replaced, so the handle does not stay open on the earlier
    // contents.
    vek_close(&h_);
    VekImage image = build_store({{1, {fill('x', 3)}}});
    // Marks the eight reserved bytes of the head with 0xA0 to 0xA7. Linking a second record
    // rewrites that head, and the marks must come through unchanged.
    for (int i = 0; i < 8; ++i) image.bytes()[548 + kReserved + i] = static_cast<uint8_t>(0xA0 + i);
    image.save(kPath);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h_), VEK_OK);
    ASSERT_EQ(insert(1, fill('y', 2)), VEK_OK);
    // Left-out links default to -1, so naming the head at 548 as group_prev is enough for a second
    // member.
    const int32_t member = image.append(1, fill('y', 2), 548);
    image.set(548, kGroupNext, member);
    EXPECT_EQ(read_file(kPath), image.bytes());
}

TEST(AppendAfter, WritesWhatAnInsertWritesAndRefusesAnythingButTheTail) {
    TempDir dir;
    std::vector<std::vector<int32_t>> o;
    // o[g][r] is the offset of record r in group g: o[0][1] is the tail of group 1 and o[1][0] the
    // one record of group 2.
    const VekImage base = build_store({{1, {fill('a', 3), fill('b', 4)}}, {2, {fill('c', 5)}}}, &o);
    struct Case {
        const char* name;
        int32_t tail;
        int32_t key;
        int32_t expected;
    };
    // A real node that is not the tail of the named group gives VEK_EINVAL; an offset where no
    // node starts, such as four bytes into one, gives VEK_EIO.
    const Case cases[] = {
        {"tail of a longer group", o[0][1], 1, VEK_OK},
        {"tail of a one-record group", o[1][0], 2, VEK_OK},
        {"a member with a successor", o[0][0], 1, VEK_EINVAL},
        {"the tail of another group", o[1][0], 1, VEK_EINVAL},
        {"the anchor", kAnchor, 1, VEK_EINVAL},
        {"inside a node", o[0][1] + 4, 1, VEK_EIO},
        {"past the end", base.size() + 36, 1, VEK_EIO},
        {"the header", 0, 1, VEK_EIO},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        base.save("insert.vek");
        VekHandle h{};
        ASSERT_EQ(vek_open("insert.vek", VEK_MODE_READWRITE, &h), VEK_OK);
        // Makes the reference file with an ordinary insertion. It is compared only in the cases
        // that should succeed; the others are held against the untouched base.
        ASSERT_EQ(vek_insert(&h, c.key, 3, "new"), VEK_OK);
        vek_close(&h);

        base.save(kPath);
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
        EXPECT_EQ(vek::append_after(&h, c.tail, c.key, 3, "new"), c.expected);
        vek_close(&h);
        EXPECT_EQ(read_file(kPath), c.expected == VEK_OK ? read_file("insert.vek") : base.bytes());
    }

    // A tail since deleted (the last of a group, or a group's only record)
    // still ends its chain in its own bytes, but no walk reaches it: a word
    // put behind it would be lost.
    for (const int32_t key : {1, 2}) {
        SCOPED_TRACE("a deleted tail of group " + std::to_string(key));
        base.save(kPath);
        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
        const int32_t tail = key == 1 ? o[0][1] : o[1][0];
        ASSERT_EQ(vek_find(&h, key), VEK_OK);
        while (h.current.offset != tail) ASSERT_EQ(vek_next(&h), VEK_OK);
        ASSERT_EQ(vek_delete(&h), VEK_OK);
        vek_close(&h);
        // Taken after the deletion, which itself changes links in the file, so that the comparison
        // below sees the refused append alone.
        const Bytes deleted = read_file(kPath);
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
        EXPECT_EQ(vek::append_after(&h, tail, key, 3, "new"), VEK_EINVAL);
        vek_close(&h);
        EXPECT_EQ(read_file(kPath), deleted);
    }

    base.save(kPath);
    VekHandle h{};
    // The arguments would be accepted on an open handle, so the refusal is due to the closed one.
    EXPECT_EQ(vek::append_after(&h, o[0][1], 1, 3, "new"), VEK_EINVAL);  // not open
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    EXPECT_EQ(vek::append_after(&h, o[0][1], -1, 3, "new"), VEK_EINVAL);
    EXPECT_EQ(vek::append_after(&h, o[0][1], 1, 3, nullptr), VEK_EINVAL);
    EXPECT_EQ(vek::append_after(&h, o[0][1], 1, -1, "new"), VEK_EINVAL);
    vek_close(&h);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    EXPECT_EQ(vek::append_after(&h, o[0][1], 1, 3, "new"), VEK_EREADONLY);
    vek_close(&h);
    EXPECT_EQ(read_file(kPath), base.bytes());
}

}  // namespace
