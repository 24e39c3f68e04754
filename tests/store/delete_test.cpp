// Inserting in front of the current record, deleting it and replacing it:
// the exact link rewrites, the cursor afterwards, and the order of groups
// and records.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::fill;
using store_test::group_on_disk;
using store_test::head_keys;
using store_test::read_group;

namespace {

constexpr char kPath[] = "t.vek";
using Offsets = std::vector<std::vector<int32_t>>;

Bytes rec(const char* text) { return text_bytes(text); }

// Groups 1 (three records), 2 (one) and 3 (two), in that head-chain order.
std::vector<GroupContents> three_groups() {
    // The offsets returned by build_store follow this nesting, so o[0] belongs to group 1: o[0][2]
    // is where 1c starts, o[1][0] is 2a and o[2][1] is 3b.
    return {{1, {rec("1a"), rec("1b"), rec("1c")}}, {2, {rec("2a")}}, {3, {rec("3a"), rec("3b")}}};
}

// Decodes the node starting at byte `at` field by field. The result is compared with the cursor's
// copy by memcmp, so a stored field skipped here would stay zero and could show up as a false
// mismatch.
VekNode node_on_disk(const Bytes& file, int32_t at) {
    VekNode n{};
    n.key = get32(file, at + kKey);
    n.length = get32(file, at + kLength);
    n.offset = get32(file, at + kOffset);
    n.group_prev = get32(file, at + kGroupPrev);
    n.group_next = get32(file, at + kGroupNext);
    n.head_prev = get32(file, at + kHeadPrev);
    n.head_next = get32(file, at + kHeadNext);
    std::memcpy(n.reserved, file.data() + at + kReserved, 8);
    return n;
}

// One row of the table below: where to put the cursor, which call to make there, and what the file
// and the groups must look like afterwards.
struct ChangeCase {
    const char* name;
    int32_t key;    // group the cursor is put in
    int32_t steps;  // vek_next calls after vek_find
    enum { kInsertBefore, kDelete, kReplace } op;  // inserted data: "new"
    // Applies the expected rewrites to the image; `fresh` is the offset of
    // the appended node when inserting.
    std::function<void(VekImage&, const Offsets&, int32_t fresh)> expect;
    // Read back through the store, while the keys alone are also compared with the head chain on
    // disk. A group that should vanish is simply left out, as group 2 is when its only record is
    // deleted.
    std::vector<std::pair<int32_t, std::vector<const char*>>> groups;  // head-chain order afterwards
};

// The expected image starts as a copy of the stored file and receives just the rewrites a case
// lists. Comparing whole files therefore catches a missing link change as well as a stray write
// anywhere else.
TEST(Change, EachCaseRewritesExactlyTheLinksItShould) {
    // The link arguments of append are group_prev, group_next, head_prev and head_next, and
    // records that are not the head of their group leave out the last two. A link of -1 ends a
    // chain; the head chain starts at the anchor.
    const std::vector<ChangeCase> cases = {
        {"insert before a member", 1, 1, ChangeCase::kInsertBefore,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // The new node goes between 1a and 1b. Since 1a remains the head, no head link
             // changes.
             im.append(1, rec("new"), o[0][0], o[0][1]);
             im.set(o[0][1], kGroupPrev, f);
             im.set(o[0][0], kGroupNext, f);
         },
         {{1, {"1a", "new", "1b", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"insert before the last member", 1, 2, ChangeCase::kInsertBefore,
         [](VekImage& im, const Offsets& o, int32_t f) {
             im.append(1, rec("new"), o[0][1], o[0][2]);
             im.set(o[0][2], kGroupPrev, f);
             im.set(o[0][1], kGroupNext, f);
         },
         {{1, {"1a", "1b", "new", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"insert before the first head", 1, 0, ChangeCase::kInsertBefore,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // The new node becomes the head of group 1: nothing precedes it in the group, 1a
             // follows it, and it takes over 1a's place between the anchor and 2a.
             im.append(1, rec("new"), -1, o[0][0], kAnchor, o[1][0]);
             im.set(kAnchor, kHeadNext, f);
             im.set(o[1][0], kHeadPrev, f);
             // The old head turns into an ordinary member, so it gains a predecessor and gives up
             // both head links. Its group_next still leads to 1b and is not touched.
             im.set(o[0][0], kGroupPrev, f);
             im.set(o[0][0], kHeadPrev, -1);
             im.set(o[0][0], kHeadNext, -1);
         },
         {{1, {"new", "1a", "1b", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"insert before a middle head", 2, 0, ChangeCase::kInsertBefore,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // Same as before the first head, except that the left neighbour in the head chain is
             // a real head, 1a, instead of the anchor.
             im.append(2, rec("new"), -1, o[1][0], o[0][0], o[2][0]);
             im.set(o[0][0], kHeadNext, f);
             im.set(o[2][0], kHeadPrev, f);
             im.set(o[1][0], kGroupPrev, f);
             im.set(o[1][0], kHeadPrev, -1);
             im.set(o[1][0], kHeadNext, -1);
         },
         {{1, {"1a", "1b", "1c"}}, {2, {"new", "2a"}}, {3, {"3a", "3b"}}}},
        {"insert before the last head", 3, 0, ChangeCase::kInsertBefore,
         [](VekImage& im, const Offsets& o, int32_t f) {
             im.append(3, rec("new"), -1, o[2][0], o[1][0], -1);
             im.set(o[1][0], kHeadNext, f);
             im.set(o[2][0], kGroupPrev, f);
             // Only head_prev needs clearing: 3a was the last head, so its head_next is already
             // -1, and there is no following head to repoint either.
             im.set(o[2][0], kHeadPrev, -1);
         },
         {{1, {"1a", "1b", "1c"}}, {2, {"2a"}}, {3, {"new", "3a", "3b"}}}},
        {"delete a middle member", 1, 1, ChangeCase::kDelete,
         [](VekImage& im, const Offsets& o, int32_t) {
             // Deleting only unlinks: 1a and 1c are joined, while the bytes of 1b, its own links
             // included, stay as they were and the file keeps its size.
             im.set(o[0][0], kGroupNext, o[0][2]);
             im.set(o[0][2], kGroupPrev, o[0][0]);
         },
         {{1, {"1a", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"delete the last member", 1, 2, ChangeCase::kDelete,
         [](VekImage& im, const Offsets& o, int32_t) { im.set(o[0][1], kGroupNext, -1); },
         {{1, {"1a", "1b"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"delete the first head, promoting its member", 1, 0, ChangeCase::kDelete,
         [](VekImage& im, const Offsets& o, int32_t) {
             // 1b takes over as head of group 1. It loses its predecessor, inherits 1a's two head
             // links, and both head-chain neighbours, the anchor and 2a, are turned to it.
             im.set(o[0][1], kGroupPrev, -1);
             im.set(o[0][1], kHeadPrev, kAnchor);
             im.set(o[0][1], kHeadNext, o[1][0]);
             im.set(kAnchor, kHeadNext, o[0][1]);
             im.set(o[1][0], kHeadPrev, o[0][1]);
         },
         {{1, {"1b", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"delete a middle head without members", 2, 0, ChangeCase::kDelete,
         [](VekImage& im, const Offsets& o, int32_t) {
             // With no member to promote the whole group leaves the head chain, so 1a and 3a
             // become neighbours.
             im.set(o[0][0], kHeadNext, o[2][0]);
             im.set(o[2][0], kHeadPrev, o[0][0]);
         },
         {{1, {"1a", "1b", "1c"}}, {3, {"3a", "3b"}}}},
        {"delete the last head, promoting its member", 3, 0, ChangeCase::kDelete,
         [](VekImage& im, const Offsets& o, int32_t) {
             // No head follows group 3, so 3b's head_next is already the right -1 and only the
             // link from 2a has to be turned.
             im.set(o[2][1], kGroupPrev, -1);
             im.set(o[2][1], kHeadPrev, o[1][0]);
             im.set(o[1][0], kHeadNext, o[2][1]);
         },
         {{1, {"1a", "1b", "1c"}}, {2, {"2a"}}, {3, {"3b"}}}},
        {"replace the first head", 1, 0, ChangeCase::kReplace,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // The new node's group_next skips 1a and goes straight to 1b, because the replaced
             // record is out of the chain from the start.
             im.append(1, rec("new"), -1, o[0][1], kAnchor, o[1][0]);
             im.set(o[0][1], kGroupPrev, f);
             im.set(o[1][0], kHeadPrev, f);
             im.set(kAnchor, kHeadNext, f);
             // These rewrites touch the replaced record, which no chain reaches any more. They are
             // what an insert before it would have left there, and they keep the one-step
             // replacement byte-identical to insert followed by delete.
             im.set(o[0][0], kGroupPrev, f);
             im.set(o[0][0], kHeadPrev, -1);
             im.set(o[0][0], kHeadNext, -1);
         },
         {{1, {"new", "1b", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"replace the only record of a middle group", 2, 0, ChangeCase::kReplace,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // The group has a single record, so both group links are -1. Group 2 keeps its place
             // because the new node takes 2a's position between 1a and 3a.
             im.append(2, rec("new"), -1, -1, o[0][0], o[2][0]);
             im.set(o[2][0], kHeadPrev, f);
             im.set(o[0][0], kHeadNext, f);
             im.set(o[1][0], kGroupPrev, f);
             im.set(o[1][0], kHeadPrev, -1);
             im.set(o[1][0], kHeadNext, -1);
         },
         {{1, {"1a", "1b", "1c"}}, {2, {"new"}}, {3, {"3a", "3b"}}}},
        {"replace a middle member", 1, 1, ChangeCase::kReplace,
         [](VekImage& im, const Offsets& o, int32_t f) {
             im.append(1, rec("new"), o[0][0], o[0][2]);
             im.set(o[0][2], kGroupPrev, f);
             im.set(o[0][0], kGroupNext, f);
             // A replaced member has no head links to clear, so its group_prev is the only field
             // of the old record that changes.
             im.set(o[0][1], kGroupPrev, f);
         },
         {{1, {"1a", "new", "1c"}}, {2, {"2a"}}, {3, {"3a", "3b"}}}},
        {"replace the last member", 3, 1, ChangeCase::kReplace,
         [](VekImage& im, const Offsets& o, int32_t f) {
             // 3b was the end of its chain, so the new node ends it now and there is no successor
             // to repoint.
             im.append(3, rec("new"), o[2][0], -1);
             im.set(o[2][0], kGroupNext, f);
             im.set(o[2][1], kGroupPrev, f);
         },
         {{1, {"1a", "1b", "1c"}}, {2, {"2a"}}, {3, {"3a", "new"}}}},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Offsets offsets;
        VekImage expect = build_store(three_groups(), &offsets);
        expect.save(kPath);
        // A new node is appended at the end of the file, so its offset is the size before the
        // change. This must be taken before c.expect runs, as that call grows the image.
        const int32_t fresh = expect.size();
        c.expect(expect, offsets, fresh);

        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
        ASSERT_EQ(vek_find(&h, c.key), VEK_OK);
        for (int32_t i = 0; i < c.steps; ++i) ASSERT_EQ(vek_next(&h), VEK_OK);
        const int32_t cur = h.current.offset;
        const int32_t rc = c.op == ChangeCase::kInsertBefore ? vek_insert_before(&h, 3, "new")
                           : c.op == ChangeCase::kDelete      ? vek_delete(&h)
                                                              : vek::replace_current(&h, 3, "new");
        ASSERT_EQ(rc, VEK_OK);
        const Bytes disk = read_file(kPath);  // before close: the bytes were flushed
        EXPECT_EQ(disk, expect.bytes());
        if (c.op == ChangeCase::kInsertBefore) {
            // The cursor stays on the old record and its copy matches the file.
            ASSERT_TRUE(h.has_current);
            EXPECT_EQ(h.current.offset, cur);
            // Inserting may rewrite links of the very record the cursor holds: before the first
            // head, 1a gets a new group_prev and loses its head links. The copy in the handle has
            // to follow.
            const VekNode on_disk = node_on_disk(disk, cur);
            EXPECT_EQ(std::memcmp(&h.current, &on_disk, sizeof on_disk), 0);
        } else {
            // The record under the cursor is gone, so the handle has no current record, and moving
            // or deleting is refused until a new vek_find.
            EXPECT_FALSE(h.has_current);
            EXPECT_EQ(vek_next(&h), VEK_ENOCURRENT);
            EXPECT_EQ(vek_delete(&h), VEK_ENOCURRENT);
        }
        std::vector<int32_t> keys;
        for (const auto& [key, texts] : c.groups) {
            keys.push_back(key);
            std::vector<Bytes> want;
            for (const char* t : texts) want.push_back(rec(t));
            EXPECT_EQ(read_group(&h, key), want) << "group " << key;
        }
        // Uses the bytes captured right after the change, independent of the handle. A group that
        // wrongly survived would show up here, since the loop above reads only the groups expected
        // to remain.
        EXPECT_EQ(head_keys(disk), keys);
        vek_close(&h);
    }
}

// Each test gets its own three-group store, opened for writing. The file is closed in TearDown,
// before the members and with them the directory are destroyed.
class Replace : public ::testing::Test {
protected:
    void SetUp() override {
        build_store(three_groups()).save(kPath);
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h_), VEK_OK);
    }
    void TearDown() override { vek_close(&h_); }
    // Insert-before then delete of record `index` of group `key`.
    void replace(int32_t key, int32_t index, const char* text) {
        ASSERT_EQ(vek_find(&h_, key), VEK_OK);
        for (int32_t i = 0; i < index; ++i) ASSERT_EQ(vek_next(&h_), VEK_OK);
        // The order matters: the insert leaves the cursor on the old record, which is what the
        // delete then removes. Deleting first would drop the cursor, and a one-record group would
        // vanish from the head chain.
        ASSERT_EQ(vek_insert_before(&h_, static_cast<int32_t>(std::strlen(text)), text), VEK_OK);
        ASSERT_EQ(vek_delete(&h_), VEK_OK);
    }
    std::vector<Bytes> group(int32_t key) { return read_group(&h_, key); }

    TempDir dir_;
    VekHandle h_{};
};

TEST_F(Replace, OnlyRecordOfAGroupKeepsItsPlaceAndKey) {
    const size_t size = read_file(kPath).size();
    replace(2, 0, "2new");
    const Bytes disk = read_file(kPath);
    // Grows by one 36-byte node plus the four bytes of "2new"; the delete neither adds anything
    // nor gives back the space of 2a.
    EXPECT_EQ(disk.size(), size + 36 + 4);
    EXPECT_EQ(head_keys(disk), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(group(2), std::vector<Bytes>{rec("2new")});
}

TEST_F(Replace, HeadOfThreeKeepsTheOthersInOrder) {
    replace(1, 0, "1new");
    EXPECT_EQ(group(1), (std::vector<Bytes>{rec("1new"), rec("1b"), rec("1c")}));
    EXPECT_EQ(head_keys(read_file(kPath)), (std::vector<int32_t>{1, 2, 3}));
    // Twice more, each time on the new head.
    replace(1, 0, "1x");
    // Here the record being replaced is itself a node appended by the previous call, so its
    // freshly written links are put to use.
    replace(1, 0, "1y");
    EXPECT_EQ(group(1), (std::vector<Bytes>{rec("1y"), rec("1b"), rec("1c")}));
    EXPECT_EQ(head_keys(read_file(kPath)), (std::vector<int32_t>{1, 2, 3}));
}

TEST_F(Replace, MiddleAndLastOfThree) {
    replace(1, 1, "1B");
    EXPECT_EQ(group(1), (std::vector<Bytes>{rec("1a"), rec("1B"), rec("1c")}));
    // Reaching record 2 means stepping through the 1B just put in, which proves its forward link
    // before 1c is replaced.
    replace(1, 2, "1C");
    EXPECT_EQ(group(1), (std::vector<Bytes>{rec("1a"), rec("1B"), rec("1C")}));
    EXPECT_EQ(group(3), (std::vector<Bytes>{rec("3a"), rec("3b")}));
}

TEST_F(Replace, EmptyingGroupsFromTheFront) {
    // Takes the first group, then the last, then the only one left, so the head chain shrinks from
    // both ends. Each delete hits the head and promotes the next member, giving three, two and one
    // rounds.
    for (int32_t key : {1, 3, 2}) {
        int deleted = 0;
        while (vek_find(&h_, key) == VEK_OK) {
            ASSERT_EQ(vek_delete(&h_), VEK_OK);
            ++deleted;
            // Stops the loop if a delete reports success but the group never empties.
            ASSERT_LT(deleted, 10);
        }
        EXPECT_EQ(vek_find(&h_, key), VEK_ENOTFOUND);
    }
    const Bytes disk = read_file(kPath);
    EXPECT_EQ(get32(disk, kAnchor + kHeadNext), -1);
    EXPECT_EQ(vek_find(&h_, 1), VEK_ENOTFOUND);
    // The store is usable again.
    ASSERT_EQ(vek_insert(&h_, 4, 1, "x"), VEK_OK);
    EXPECT_EQ(group(4), std::vector<Bytes>{rec("x")});
    EXPECT_EQ(head_keys(read_file(kPath)), std::vector<int32_t>{4});
}

TEST(ReplaceInOneStep, WritesWhatInsertBeforeAndDeleteWrite) {
    // All six records of the store: heads with and without members, a middle member and last
    // members.
    const std::pair<int32_t, int32_t> positions[] = {{1, 0}, {1, 1}, {1, 2}, {2, 0}, {3, 0}, {3, 1}};
    for (const auto& [key, index] : positions) {
        SCOPED_TRACE("group " + std::to_string(key) + " record " + std::to_string(index));
        Bytes results[2];
        // Both ways start from an identical store in a directory of their own, so the results can
        // differ only through the calls made.
        for (int way = 0; way < 2; ++way) {
            TempDir dir;
            VekImage image = build_store(three_groups());
            image.save(kPath);
            VekHandle h{};
            ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
            ASSERT_EQ(vek_find(&h, key), VEK_OK);
            for (int32_t i = 0; i < index; ++i) ASSERT_EQ(vek_next(&h), VEK_OK);
            if (way == 0) {
                ASSERT_EQ(vek_insert_before(&h, 4, "new!"), VEK_OK);
                ASSERT_EQ(vek_delete(&h), VEK_OK);
            } else {
                ASSERT_EQ(vek::replace_current(&h, 4, "new!"), VEK_OK);
                EXPECT_FALSE(h.has_current);
            }
            results[way] = read_file(kPath);
            vek_close(&h);
        }
        EXPECT_EQ(results[1], results[0]);
    }
}

TEST(ReplaceInOneStep, RefusesLikeInsertBefore) {
    TempDir dir;
    build_store(three_groups()).save(kPath);
    const Bytes before = read_file(kPath);
    VekHandle h{};
    // A handle that was never opened is an invalid argument, not a missing cursor.
    EXPECT_EQ(vek::replace_current(&h, 1, "x"), VEK_EINVAL);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    ASSERT_EQ(vek_find(&h, 1), VEK_OK);
    EXPECT_EQ(vek::replace_current(&h, 1, "x"), VEK_EREADONLY);
    vek_close(&h);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    // No vek_find has run on this handle yet, so the result shows that the data pointer is checked
    // ahead of the cursor.
    EXPECT_EQ(vek::replace_current(&h, 1, nullptr), VEK_EINVAL);
    EXPECT_EQ(vek::replace_current(&h, 1, "x"), VEK_ENOCURRENT);
    ASSERT_EQ(vek_find(&h, 1), VEK_OK);
    EXPECT_EQ(vek::replace_current(&h, -1, "x"), VEK_EINVAL);
    // A refused length must not cost the caller the cursor.
    EXPECT_TRUE(h.has_current);
    vek_close(&h);
    EXPECT_EQ(read_file(kPath), before);
}

TEST(DeleteOnly, OnlyRecordOfTheOnlyGroup) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    ASSERT_EQ(vek_insert(&h, 0, 2, "ab"), VEK_OK);
    ASSERT_EQ(vek_find(&h, 0), VEK_OK);
    ASSERT_EQ(vek_delete(&h), VEK_OK);
    // A default image is an empty store. The anchor's link is deliberately not set: after the
    // delete its head_next is back to -1, while the removed node keeps the links it had as sole
    // head, from the anchor to nothing.
    VekImage expect;
    expect.append(0, rec("ab"), -1, -1, kAnchor, -1);  // dead space
    EXPECT_EQ(read_file(kPath), expect.bytes());
    EXPECT_EQ(vek_find(&h, 0), VEK_ENOTFOUND);
    vek_close(&h);
}

TEST(ChangeRefused, ReadOnlyMissingCursorAndBadArguments) {
    TempDir dir;
    build_store(three_groups()).save(kPath);
    const Bytes before = read_file(kPath);
    VekHandle h{};
    EXPECT_EQ(vek_insert_before(&h, 1, "x"), VEK_EINVAL);  // not open
    EXPECT_EQ(vek_delete(&h), VEK_EINVAL);
    EXPECT_EQ(vek_insert_before(nullptr, 1, "x"), VEK_EINVAL);
    EXPECT_EQ(vek_delete(nullptr), VEK_EINVAL);

    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    // There is no cursor yet, so read-only is reported ahead of the missing record; the same
    // answer must come once vek_find has set one.
    EXPECT_EQ(vek_insert_before(&h, 1, "x"), VEK_EREADONLY);
    EXPECT_EQ(vek_delete(&h), VEK_EREADONLY);
    ASSERT_EQ(vek_find(&h, 1), VEK_OK);
    EXPECT_EQ(vek_insert_before(&h, 1, "x"), VEK_EREADONLY);
    EXPECT_EQ(vek_delete(&h), VEK_EREADONLY);
    vek_close(&h);

    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    EXPECT_EQ(vek_insert_before(&h, 1, nullptr), VEK_EINVAL);  // before the cursor
    EXPECT_EQ(vek_insert_before(&h, 1, "x"), VEK_ENOCURRENT);
    EXPECT_EQ(vek_delete(&h), VEK_ENOCURRENT);
    for (int32_t key : {1, 2}) {
        ASSERT_EQ(vek_find(&h, key), VEK_OK);  // a member and a head
        if (key == 1) {
            ASSERT_EQ(vek_next(&h), VEK_OK);
        }
        EXPECT_EQ(vek_insert_before(&h, -1, "x"), VEK_EINVAL);
        // The extreme negative value must be refused like -1, before it can enter any size
        // calculation that changes the file.
        EXPECT_EQ(vek_insert_before(&h, INT32_MIN, "x"), VEK_EINVAL);
        EXPECT_TRUE(h.has_current);
    }
    vek_close(&h);
    // Compared after closing, so it also shows that neither the refusals nor the closes wrote
    // anything.
    EXPECT_EQ(read_file(kPath), before);
}

}  // namespace
