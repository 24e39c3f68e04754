// Appending many records at once: the nodes land end to end exactly as a
// file built record by record in that order would hold them, one walk
// finds where they go, and a refused call writes nothing.
#include <gtest/gtest.h>

#include "tests/store/store_util.h"
#include "tests/support/checker.h"

using namespace testing_support;
using store_test::group_on_disk;

namespace {

constexpr char kPath[] = "t.vek";

// The slices point at the bytes held by `records` and copy nothing, so they can be used only while
// those records live unchanged.
std::vector<vek::Slice> slices(const std::vector<Bytes>& records) {
    std::vector<vek::Slice> out;
    // An empty vector may give a null data(), so an empty record points at "" instead: a length of
    // 0 with a pointer that is not null.
    for (const Bytes& r : records) out.push_back({r.empty() ? static_cast<const void*>("") : r.data(), static_cast<int32_t>(r.size())});
    return out;
}

class Bulk : public ::testing::Test {
protected:
    // The framework builds a new fixture for each test, so no test finds the t.vek of another.
    TempDir dir_;
};

TEST_F(Bulk, NewGroupsInANewFileAreLaidOutAsTheBuilderLaysThem) {
    // The keys have gaps and the middle group holds a record of no bytes, so a node that is a
    // header alone must also be placed right, with the next one directly behind it.
    const std::vector<GroupContents> contents = {
        {0, {text_bytes("c1"), text_bytes("c2")}},
        {3, {text_bytes("first"), Bytes{}, text_bytes("third record")}},
        {7, {text_bytes("only")}},
    };
    // Each entry of `groups` points into the vectors held here, so `s` has to live until
    // append_groups has returned.
    std::vector<std::vector<vek::Slice>> s;
    std::vector<vek::NewGroup> groups;
    for (const GroupContents& g : contents) s.push_back(slices(g.records));
    for (size_t i = 0; i < contents.size(); ++i)
        groups.push_back({contents[i].key, static_cast<int32_t>(s[i].size()), s[i].data()});
    VekHandle h{};
    ASSERT_EQ(vek_create(kPath, &h), VEK_OK);
    ASSERT_EQ(vek::append_groups(&h, static_cast<int32_t>(groups.size()), groups.data()), VEK_OK);
    // The handle knows the new size: a record appended after them lands behind them.
    ASSERT_EQ(vek_insert(&h, 7, 4, "more"), VEK_OK);
    vek_close(&h);

    std::vector<GroupContents> expected = contents;
    expected[2].records.push_back(text_bytes("more"));
    VekImage image = build_store(contents);
    // What vek_insert adds to the built image.
    const int32_t tail = image.size() - kNode - 4;
    const int32_t more = image.append(7, text_bytes("more"), tail);
    image.set(tail, kGroupNext, more);
    // Compared byte for byte, so offsets and links must agree too, not just the records a reader
    // would see.
    EXPECT_EQ(read_file(kPath), image.bytes());
    const auto check = check_store_file(kPath, CheckMode::strict);
    EXPECT_TRUE(check.ok()) << check.report();
}

TEST_F(Bulk, RecordsGoBehindTheTailOfAGroupOrFoundIt) {
    build_store({{0, {text_bytes("a")}}, {5, {text_bytes("w1"), text_bytes("w2")}}}).save(kPath);
    const std::vector<Bytes> more = {text_bytes("w3"), text_bytes("w4"), text_bytes("w5")};
    const auto s = slices(more);
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    ASSERT_EQ(vek::append_records(&h, 5, 3, s.data()), VEK_OK);
    // Key 6 is not in the file yet, so this call has to found the group; the count of 2 takes just
    // w3 and w4 from the same array.
    ASSERT_EQ(vek::append_records(&h, 6, 2, s.data()), VEK_OK);
    // A count of 0 succeeds even with a null array and adds nothing: group 5 must still hold
    // exactly five records below.
    ASSERT_EQ(vek::append_records(&h, 5, 0, nullptr), VEK_OK);
    vek_close(&h);
    const auto check = check_store_file(kPath, CheckMode::strict);
    ASSERT_TRUE(check.ok()) << check.report();
    EXPECT_EQ(check.records(5), (std::vector<Bytes>{text_bytes("w1"), text_bytes("w2"), more[0], more[1], more[2]}));
    EXPECT_EQ(check.records(6), (std::vector<Bytes>{more[0], more[1]}));
    EXPECT_EQ(group_on_disk(kPath, 6), check.records(6));
    // Groups 0 and 5 were there and only 6 is new; it comes last, behind the existing heads.
    ASSERT_EQ(check.groups.size(), 3u);
    EXPECT_EQ(check.groups[2].key, 6);
}

TEST_F(Bulk, RefusedCallsWriteNothing) {
    build_store({{0, {text_bytes("a")}}, {5, {text_bytes("w1")}}}).save(kPath);
    const Bytes before = read_file(kPath);
    const auto s = slices({text_bytes("x")});
    const vek::Slice bad_data[] = {{nullptr, 1}};
    const vek::Slice bad_length[] = {{"x", -1}};
    struct Case {
        const char* name;
        std::vector<vek::NewGroup> groups;
    };
    // In the first two cases a good group 9 precedes or repeats in the list, so all groups have to
    // be checked before the first byte is written.
    const Case cases[] = {
        {"a key already in the file", {{9, 1, s.data()}, {5, 1, s.data()}}},
        {"a key twice", {{9, 1, s.data()}, {9, 1, s.data()}}},
        {"the anchor's key", {{-1, 1, s.data()}}},
        {"a group without records", {{9, 0, s.data()}}},
        {"a record without data", {{9, 1, bad_data}}},
        {"a negative length", {{9, 1, bad_length}}},
    };
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(vek::append_groups(&h, static_cast<int32_t>(c.groups.size()), c.groups.data()), VEK_EINVAL);
    }
    EXPECT_EQ(vek::append_records(&h, -1, 1, s.data()), VEK_EINVAL);
    EXPECT_EQ(vek::append_records(&h, 5, 1, bad_data), VEK_EINVAL);
    EXPECT_EQ(vek::append_records(&h, 5, -1, s.data()), VEK_EINVAL);
    vek_close(&h);
    // One comparison covers all nine refused calls, made after the close so that output still
    // buffered in the handle would show as well.
    EXPECT_EQ(read_file(kPath), before);
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    EXPECT_EQ(vek::append_records(&h, 5, 1, s.data()), VEK_EREADONLY);
    vek_close(&h);
}

}  // namespace
