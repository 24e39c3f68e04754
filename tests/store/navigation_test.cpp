// Finding groups, stepping through them and reading records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::fill;
using store_test::read_group;

namespace {

// Follows the cursor through a store with known contents. vek_find puts it on a group's head,
// vek_next moves it along the group, and vek_length and vek_read work on the record it stands on.
// The fixture builds the file with VekImage and opens it read-only, keeping the offsets so tests
// can check positions as well as data. Failed calls must leave the cursor where it was. The last
// test covers vek::seek_node, which goes straight to a known offset but accepts it only while the
// node is still linked in its group.
constexpr char kPath[] = "t.vek";

// Three groups: 5 with records of lengths 3, 0 and 10; 3 with one record;
// 9 with two.
class Navigation : public ::testing::Test {
protected:
    void SetUp() override {
        // The keys are deliberately out of numeric order, so a chain sorted by key would not pass
        // for one in order of insertion.
        image_ = build_store({{5, {text_bytes("abc"), {}, fill('z', 10)}},
                              {3, {text_bytes("three")}},
                              {9, {text_bytes("n1"), text_bytes("n2")}}},
                             &offsets_);
        image_.save(kPath);
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h_), VEK_OK);
    }
    void TearDown() override { vek_close(&h_); }

    TempDir dir_;
    VekImage image_;
    std::vector<std::vector<int32_t>> offsets_;
    VekHandle h_{};
};

TEST_F(Navigation, FindPutsTheCursorOnTheHeadWithItsHeader) {
    for (size_t g = 0; g < 3; ++g) {
        const int32_t key = image_.get(offsets_[g][0], kKey);
        ASSERT_EQ(vek_find(&h_, key), VEK_OK);
        EXPECT_TRUE(h_.has_current);
        EXPECT_EQ(h_.current.offset, offsets_[g][0]);
        EXPECT_EQ(h_.current.key, key);
        EXPECT_EQ(h_.current.group_prev, -1);
        // The heads form one chain: anchor, 5, 3, 9, then -1. For group 3 the neighbours are
        // therefore the heads of 5 and 9.
        EXPECT_EQ(h_.current.head_prev, g == 0 ? kAnchor : offsets_[g - 1][0]);
        EXPECT_EQ(h_.current.head_next, g == 2 ? -1 : offsets_[g + 1][0]);
    }
}

TEST_F(Navigation, FindFailuresLeaveTheCursor) {
    ASSERT_EQ(vek_find(&h_, 3), VEK_OK);
    const VekNode before = h_.current;
    // A negative key is a bad argument, while 4 and 0 are proper keys that have no group; the two
    // get different codes.
    EXPECT_EQ(vek_find(&h_, -1), VEK_EINVAL);  // the anchor's key is not a group
    EXPECT_EQ(vek_find(&h_, 4), VEK_ENOTFOUND);
    EXPECT_EQ(vek_find(&h_, 0), VEK_ENOTFOUND);
    EXPECT_TRUE(h_.has_current);
    EXPECT_EQ(std::memcmp(&h_.current, &before, sizeof before), 0);
}

TEST_F(Navigation, EnumeratesInChainOrderAndStopsAtTheEnd) {
    EXPECT_EQ(read_group(&h_, 5), (std::vector<Bytes>{text_bytes("abc"), {}, fill('z', 10)}));
    EXPECT_EQ(read_group(&h_, 9), (std::vector<Bytes>{text_bytes("n1"), text_bytes("n2")}));
    // read_group ended on the last record: it stays current.
    EXPECT_EQ(vek_next(&h_), VEK_EEND);
    // Reaching the end does not drop the cursor, so the last record can still be measured and read
    // after VEK_EEND.
    EXPECT_EQ(vek_length(&h_), 2);
    EXPECT_EQ(h_.current.offset, offsets_[2][1]);
    char buf[2];
    ASSERT_EQ(vek_read(&h_, 2, buf), VEK_OK);
    EXPECT_EQ(std::memcmp(buf, "n2", 2), 0);
}

TEST_F(Navigation, ReadChecksBufferThenCursorThenSize) {
    char buf[16];
    EXPECT_EQ(vek_length(&h_), -1);
    // No cursor is set yet, so VEK_EINVAL here and not VEK_ENOCURRENT shows that the buffer is
    // checked first.
    EXPECT_EQ(vek_read(&h_, 16, nullptr), VEK_EINVAL);
    EXPECT_EQ(vek_read(&h_, 16, buf), VEK_ENOCURRENT);
    EXPECT_EQ(vek_next(&h_), VEK_ENOCURRENT);

    ASSERT_EQ(vek_find(&h_, 3), VEK_OK);
    EXPECT_EQ(vek_length(&h_), 5);
    std::memset(buf, '#', sizeof buf);
    // The size is the room in the buffer. Four bytes cannot hold the five of "three", and the call
    // refuses instead of reading part of the record.
    EXPECT_EQ(vek_read(&h_, 4, buf), VEK_EINVAL);
    EXPECT_EQ(buf[0], '#');  // nothing read
    EXPECT_EQ(vek_read(&h_, 16, buf), VEK_OK);
    // Five bytes are copied and the sixth keeps its '#': the store adds no terminating zero, so
    // callers must take the length from vek_length.
    EXPECT_EQ(std::string(buf, 6), std::string("three#"));  // nothing added
}

TEST_F(Navigation, ZeroLengthRecordIsARecord) {
    ASSERT_EQ(vek_find(&h_, 5), VEK_OK);
    ASSERT_EQ(vek_next(&h_), VEK_OK);
    // 0 is the length of a real, empty record; -1 is the answer when there is no current record.
    EXPECT_EQ(vek_length(&h_), 0);
    char buf[1] = {'#'};
    // Zero room is enough for zero bytes, but the buffer pointer still has to be non-null.
    EXPECT_EQ(vek_read(&h_, 0, buf), VEK_OK);
    EXPECT_EQ(buf[0], '#');
}

// A closed handle gives VEK_EINVAL where an open one without a cursor gives VEK_ENOCURRENT.
// vek_length answers -1 in both states, so it cannot tell them apart.
TEST(NavigationClosed, EveryCallOnAClosedHandleIsRefused) {
    VekHandle h{};
    char buf[4];
    EXPECT_EQ(vek_find(&h, 1), VEK_EINVAL);
    EXPECT_EQ(vek_next(&h), VEK_EINVAL);
    EXPECT_EQ(vek_length(&h), -1);
    EXPECT_EQ(vek_read(&h, 4, buf), VEK_EINVAL);
    EXPECT_EQ(vek_find(nullptr, 1), VEK_EINVAL);
    EXPECT_EQ(vek_next(nullptr), VEK_EINVAL);
    EXPECT_EQ(vek_length(nullptr), -1);
}

TEST(NavigationNew, NewFileHasNoGroup) {
    TempDir dir;
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    // The anchor is the sole node in a new file, and a search must not offer it as a group, not
    // even when asked for its own key.
    EXPECT_EQ(vek_find(&h, 0), VEK_ENOTFOUND);
    EXPECT_EQ(vek_find(&h, -1), VEK_EINVAL);
    vek_close(&h);
}

}  // namespace

namespace {

// A known node is found in one step while it is still in its place; a
// record deleted or replaced since keeps its bytes and its key in the file,
// and is refused all the same.
TEST(SeekNode, FindsALiveNodeAndRefusesOneNoLongerInItsPlace) {
    TempDir dir;
    std::vector<std::vector<int32_t>> o;
    // Group 5: a, b, c, d; group 3: one record; group 9: one record.
    build_store({{5, {text_bytes("a"), text_bytes("b"), text_bytes("c"), text_bytes("d")}},
                 {3, {text_bytes("only")}},
                 {9, {text_bytes("nine")}}},
                &o)
        .save(kPath);
    VekHandle w{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &w), VEK_OK);
    // b deleted, c replaced, the head of group 3 (its only record) deleted.
    ASSERT_EQ(vek_find(&w, 5), VEK_OK);
    // One step from the head reaches b. Once b is deleted, the same find and step reach c.
    ASSERT_EQ(vek_next(&w), VEK_OK);
    ASSERT_EQ(vek_delete(&w), VEK_OK);
    ASSERT_EQ(vek_find(&w, 5), VEK_OK);
    ASSERT_EQ(vek_next(&w), VEK_OK);
    // The new text goes into a node of its own, so the old offset of c no longer belongs to the
    // group. The chain is now a, c2, d.
    ASSERT_EQ(vek::replace_current(&w, 2, "c2"), VEK_OK);
    ASSERT_EQ(vek_find(&w, 3), VEK_OK);
    // Deleting a group's one record takes the group out of the head chain, which then runs from 5
    // to 9.
    ASSERT_EQ(vek_delete(&w), VEK_OK);
    vek_close(&w);

    struct Case {
        const char* name;
        int32_t node;
        int32_t key;
        int32_t expected;
        const char* record;  // read at the node on success
    };
    // Nodes that exist but are not live in the named group give VEK_ENOTFOUND, including d when
    // asked for under key 9. An offset inside a node gives VEK_EIO, and the anchor's key is
    // refused as an argument.
    const Case cases[] = {
        {"a head", o[0][0], 5, VEK_OK, "a"},
        {"a member after a deleted one", o[0][3], 5, VEK_OK, "d"},
        {"the head of the last group", o[2][0], 9, VEK_OK, "nine"},
        {"a deleted member", o[0][1], 5, VEK_ENOTFOUND, nullptr},
        {"a replaced member", o[0][2], 5, VEK_ENOTFOUND, nullptr},
        {"a deleted head", o[1][0], 3, VEK_ENOTFOUND, nullptr},
        {"another group's node", o[0][3], 9, VEK_ENOTFOUND, nullptr},
        {"inside a node", o[0][0] + 4, 5, VEK_EIO, nullptr},
        {"the anchor's key", kAnchor, -1, VEK_EINVAL, nullptr},
    };
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the head of group 9, so a refused seek that moved the cursor would
        // be noticed.
        ASSERT_EQ(vek_find(&h, 9), VEK_OK);
        const VekNode before = h.current;
        EXPECT_EQ(vek::seek_node(&h, c.node, c.key), c.expected);
        if (c.record == nullptr) {
            EXPECT_EQ(h.current.offset, before.offset);  // the cursor stays
            continue;
        }
        EXPECT_EQ(h.current.offset, c.node);
        // Sized from the node that was reached, so a seek that landed on another record would
        // differ in length or in text.
        std::string read(static_cast<size_t>(vek_length(&h)), '\0');
        ASSERT_EQ(vek_read(&h, static_cast<int32_t>(read.size()), read.data()), VEK_OK);
        EXPECT_EQ(read, c.record);
    }
    vek_close(&h);
}

}  // namespace
