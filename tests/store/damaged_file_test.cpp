// Damaged files: every function must end with a status, without crash,
// endless walk or a write anywhere but a link field of a node header that
// is really there (or new bytes at the end of the file).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/store/store_util.h"

using namespace testing_support;
using store_test::read_group;

namespace {

constexpr char kPath[] = "t.vek";

// Group 1 with three records, group 2 with two; 4 data bytes each.
struct Base {
    VekImage image;
    std::vector<int32_t> nodes;  // anchor, 1a, 1b, 1c, 2a, 2b
    Base() {
        std::vector<std::vector<int32_t>> o;
        image = build_store({{1, {text_bytes("1aaa"), text_bytes("1bbb"), text_bytes("1ccc")}},
                             {2, {text_bytes("2aaa"), text_bytes("2bbb")}}},
                            &o);
        nodes = {kAnchor, o[0][0], o[0][1], o[0][2], o[1][0], o[1][1]};
    }
};

struct Damage {
    std::string name;
    Bytes file;
};

bool is_status(int32_t rc) { return rc <= 0 && rc >= -6; }

std::vector<Damage> damaged_files() {
    const Base base;
    const int32_t size = base.image.size();
    const auto& n = base.nodes;
    std::vector<Damage> out;
    auto add = [&](std::string name, const std::function<void(VekImage&)>& change) {
        VekImage im = base.image;
        change(im);
        out.push_back({std::move(name), im.bytes()});
    };
    const std::pair<Field, const char*> links[] = {
        {kGroupPrev, "group_prev"}, {kGroupNext, "group_next"}, {kHeadPrev, "head_prev"}, {kHeadNext, "head_next"}};
    for (size_t i = 0; i < n.size(); ++i) {
        const int32_t at = n[i];
        const std::string who = "node " + std::to_string(at) + " ";
        for (const auto& [field, fname] : links) {
            const std::pair<int32_t, const char*> targets[] = {
                {size, "at the end"},           {size + 40, "past the end"}, {INT32_MAX, "far past the end"},
                {INT32_MIN, "negative"},        {0, "to 0"},                 {100, "into the header"},
                {size - 20, "into the last data"}, {n[1] + 8, "into a node"}, {at, "to itself"},
                {kAnchor, "to the anchor"},
            };
            for (const auto& [target, tname] : targets) {
                add(who + fname + " " + tname, [&, f = field, t = target](VekImage& im) { im.set(at, f, t); });
            }
        }
        add(who + "offset disagrees", [&](VekImage& im) { im.set(at, kOffset, at + 40); });
        for (int32_t len : {INT32_MAX, size, size - at - 35, -1, INT32_MIN}) {
            add(who + "length " + std::to_string(len), [&, len](VekImage& im) { im.set(at, kLength, len); });
        }
        add(who + "key 2", [&](VekImage& im) { im.set(at, kKey, 2); });
        add(who + "key -1", [&](VekImage& im) { im.set(at, kKey, -1); });
    }
    // Cycles of two nodes, forward and back, in each chain.
    add("head chain 2a -> 1a", [&](VekImage& im) { im.set(n[4], kHeadNext, n[1]); });
    add("head chain 1a -> anchor", [&](VekImage& im) { im.set(n[1], kHeadNext, kAnchor); });
    add("head chain back 1a <- 2a <- 1a", [&](VekImage& im) { im.set(n[1], kHeadPrev, n[4]); });
    add("group chain 1b -> 1a", [&](VekImage& im) { im.set(n[2], kGroupNext, n[1]); });
    add("group chain 1c -> 1b", [&](VekImage& im) { im.set(n[3], kGroupNext, n[2]); });
    add("group chain 2b -> 2a", [&](VekImage& im) { im.set(n[5], kGroupNext, n[4]); });
    add("group chain back 1b <-> 1c", [&](VekImage& im) { im.set(n[2], kGroupPrev, n[3]); });
    add("group chain 1c -> 2a", [&](VekImage& im) { im.set(n[3], kGroupNext, n[4]); });
    add("head chain into a member", [&](VekImage& im) { im.set(kAnchor, kHeadNext, n[2]); });
    add("two heads with key 1", [&](VekImage& im) { im.set(n[4], kKey, 1); });
    // Every truncation of the valid file.
    for (int32_t len = 0; len < size; ++len) {
        out.push_back({"truncated to " + std::to_string(len),
                       Bytes(base.image.bytes().begin(), base.image.bytes().begin() + len)});
    }
    return out;
}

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

}  // namespace
