// Whole-group walks (vek::walk_group): link by link, through the links one
// pass over the file noted, or from a head vek::group_heads found, a walk
// reaches the nodes that vek_find and vek_next reach and ends with the same
// status, on sound files, damaged ones and files with dead space in them;
// and notes taken before a writer changed the file never show a record of
// neither state.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "store/vek.h"
#include "tests/store/store_util.h"
#include "tests/support/damaged_files.h"
#include "tests/support/temp_dir.h"
#include "tests/support/vek_builder.h"

using namespace testing_support;
using store_test::fill;

namespace {

constexpr char kPath[] = "t.vek";

// The nodes vek_find and vek_next reach, and the status the walk ends with
// as walk_group reports it (the group's end is VEK_OK, no group
// VEK_ENOTFOUND).
struct Reached {
    std::vector<int32_t> nodes;
    int32_t status = VEK_OK;
    bool operator==(const Reached&) const = default;
};

std::string describe(const Reached& r) {
    std::string s = "status " + std::to_string(r.status) + ", nodes";
    for (const int32_t n : r.nodes) s += " " + std::to_string(n);
    return s;
}

Reached by_cursor(VekHandle* h, int32_t key) {
    Reached r;
    int32_t rc = vek_find(h, key);
    // A loop is followed as far as the file can hold nodes, by both ways.
    for (; rc == VEK_OK; rc = vek_next(h)) r.nodes.push_back(h->current.offset);
    r.status = rc == VEK_EEND ? VEK_OK : rc;
    return r;
}

Reached by_walk(VekHandle* h, int32_t key, const vek::Walk& how) {
    Reached r;
    r.status = vek::walk_group(
        h, key,
        [&](int32_t node) {
            if (how.cursor && (!h->has_current || h->current.offset != node)) ADD_FAILURE() << "cursor not on " << node;
            r.nodes.push_back(node);
            return true;
        },
        how);
    return r;
}

// Every way of walking, against the cursor's walk, for every group of the
// file at kPath.
void expect_walks_agree(const std::vector<int32_t>& keys) {
    VekHandle h{};
    ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
    vek::Notes every;
    const bool noted = every.take(&h, vek::Notes::kEveryGroup) == VEK_OK;
    ASSERT_TRUE(noted);
    std::vector<vek::GroupHead> heads;
    const int32_t heads_rc = vek::group_heads(&h, &heads);
    for (const int32_t key : keys) {
        SCOPED_TRACE("group " + std::to_string(key));
        const Reached want = by_cursor(&h, key);
        vek::Walk how;
        EXPECT_EQ(by_walk(&h, key, how), want) << "own notes: " << describe(by_walk(&h, key, how)) << "\nwant " << describe(want);
        how.cursor = true;
        EXPECT_EQ(by_walk(&h, key, how), want) << "cursor";
        how.cursor = false;
        how.notes = &every;
        EXPECT_EQ(by_walk(&h, key, how), want) << "every group's notes";
        // From the head the head chain leads to (when the head chain reads).
        if (heads_rc == VEK_OK && want.status != VEK_ENOTFOUND && want.status != VEK_EINVAL) {
            for (const vek::GroupHead& head : heads)
                if (head.key == key) {
                    how.head = head.offset;
                    EXPECT_EQ(by_walk(&h, key, how), want) << "from the noted head";
                    break;
                }
        }
    }
    vek_close(&h);
}

// The damaged files: a small file, so the walk notes the group at its
// first step and follows its links through the notes from there.
TEST(WalkGroup, EveryDamagedFileWalksAsTheCursorDoes) {
    TempDir dir;
    for (const Damage& d : damaged_files()) {
        SCOPED_TRACE(d.name);
        write_file(kPath, d.file);
        VekHandle h{};
        if (vek_open(kPath, VEK_MODE_READONLY, &h) != VEK_OK) continue;
        vek_close(&h);
        expect_walks_agree({1, 2, 3, 0, -1});
    }
}

// A long group, edited: records replaced (the chain jumps to the end of the
// file and back), deleted, inserted in front; another group in between; and
// dead space in the middle of the file, as a failed append leaves it (a
// header whose data never came, and a header cut short). A walk goes link
// by link first, notes the rest in one pass, and still reads every node.
TEST(WalkGroup, ALongEditedGroupWithDeadSpaceWalksAsTheCursorDoes) {
    TempDir dir;
    std::vector<Bytes> first;
    for (int i = 0; i < 400; ++i) first.push_back(fill(static_cast<uint8_t>('a' + i % 26), 100));
    const VekImage base = build_store({{1, first}, {2, {fill('z', 50)}}});
    const int32_t at = base.size();
    // A header that names its own offset, whose 500 bytes of data never came.
    Bytes whole_header(VEK_NODE_SIZE, 0);
    put32(whole_header, kKey, 1);
    put32(whole_header, kLength, 500);
    put32(whole_header, kOffset, at);
    Bytes with_some_data = whole_header;
    with_some_data.insert(with_some_data.end(), 20, 'q');
    struct Dead {
        const char* name;
        Bytes bytes;
    };
    for (const Dead& dead : {Dead{"a header whose data never came", with_some_data},
                             Dead{"a header cut short", Bytes(whole_header.begin(), whole_header.begin() + 20)}}) {
        SCOPED_TRACE(dead.name);
        VekImage image = base;
        image.bytes().insert(image.bytes().end(), dead.bytes.begin(), dead.bytes.end());
        image.save(kPath);
        VekHandle w{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &w), VEK_OK);
        for (int i = 0; i < 300; ++i) ASSERT_EQ(vek_insert(&w, i % 3 == 0 ? 2 : 1, 100, fill('n', 100).data()), VEK_OK);
        // Edits along group 1: every 7th record replaced, every 11th
        // deleted, a record in front of every 13th.
        ASSERT_EQ(vek_find(&w, 1), VEK_OK);
        for (int i = 0; i < 600; ++i) {
            int32_t rc = VEK_OK;
            if (i % 7 == 3) rc = vek::replace_current(&w, 100, fill('r', 100).data());
            else if (i % 11 == 5) rc = vek_delete(&w);
            else if (i % 13 == 6) rc = vek_insert_before(&w, 100, fill('b', 100).data());
            ASSERT_EQ(rc, VEK_OK);
            if (!w.has_current) {
                // A replace or delete leaves no cursor: on from the head.
                ASSERT_EQ(vek_find(&w, 1), VEK_OK);
                for (int k = 0; k < i / 2; ++k) ASSERT_EQ(vek_next(&w), VEK_OK);
            }
            if (vek_next(&w) != VEK_OK) break;
        }
        vek_close(&w);

        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
        // The pass finds its way past the dead space: a node behind it is noted.
        vek::Notes notes;
        ASSERT_EQ(notes.take(&h, 1), VEK_OK);
        const Reached group = by_cursor(&h, 1);
        ASSERT_EQ(group.status, VEK_OK);
        size_t behind = 0;
        for (const int32_t node : group.nodes)
            if (node > at) {
                ++behind;
                EXPECT_NE(notes.at(node), nullptr) << "node " << node << " behind the dead space not noted";
            }
        EXPECT_GT(behind, 100u);
        EXPECT_EQ(notes.at(at), nullptr) << "the dead header is no node";
        vek_close(&h);
        expect_walks_agree({1, 2, 3});
    }
}

// Notes taken, then one change by a writer, then walks through the old
// notes: each shows the group exactly as before the change or exactly as
// after it.
TEST(WalkGroup, NotesFromBeforeAChangeShowTheGroupBeforeOrAfterIt) {
    TempDir dir;
    std::vector<Bytes> records;
    for (int i = 0; i < 6; ++i) records.push_back(fill(static_cast<uint8_t>('a' + i), 10 + i));
    struct Step {
        const char* name;
        int position;  // where the cursor goes first
        int32_t (*change)(VekHandle*);
    };
    const Step steps[] = {
        {"the head deleted", 0, [](VekHandle* w) { return vek_delete(w); }},
        {"a middle record deleted", 2, [](VekHandle* w) { return vek_delete(w); }},
        {"the last record deleted", 5, [](VekHandle* w) { return vek_delete(w); }},
        {"the head replaced", 0, [](VekHandle* w) { return vek::replace_current(w, 3, "new"); }},
        {"a middle record replaced", 3, [](VekHandle* w) { return vek::replace_current(w, 3, "new"); }},
        {"a record in front of the head", 0, [](VekHandle* w) { return vek_insert_before(w, 3, "new"); }},
        {"a record in front of a middle one", 4, [](VekHandle* w) { return vek_insert_before(w, 3, "new"); }},
        {"a record appended", 0, [](VekHandle* w) { return vek_insert(w, 1, 3, "new"); }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        build_store({{1, records}, {2, {fill('z', 5)}}}).save(kPath);
        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
        const Reached before = by_cursor(&h, 1);
        vek::Notes notes;
        ASSERT_EQ(notes.take(&h, vek::Notes::kEveryGroup), VEK_OK);
        VekHandle w{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &w), VEK_OK);
        ASSERT_EQ(vek_find(&w, 1), VEK_OK);
        for (int i = 0; i < step.position; ++i) ASSERT_EQ(vek_next(&w), VEK_OK);
        ASSERT_EQ(step.change(&w), VEK_OK);
        vek_close(&w);
        const Reached after = by_cursor(&h, 1);
        ASSERT_NE(after, before);
        vek::Walk how;
        how.notes = &notes;
        const Reached got = by_walk(&h, 1, how);
        EXPECT_TRUE(got == before || got == after)
            << describe(got) << "\nbefore: " << describe(before) << "\nafter:  " << describe(after);
        vek_close(&h);
    }
}

}  // namespace
