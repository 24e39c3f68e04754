// Damaged files: every function must end with a status, without crash,
// endless walk or a write anywhere but a link field of a node header that
// is really there (or new bytes at the end of the file).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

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

// What a damaged case changes in the undamaged file: nothing (a field set
// to the value it had), one field of one node header, or the file's end.
struct Change {
    enum Kind { kNone, kField, kCut } kind = kNone;
    int32_t node = 0;
    Field field = kKey;
    int32_t value = 0;
    int32_t cut = 0;
};

Change change_of(const DamageBase& base, const Bytes& file) {
    const Bytes& whole = base.image.bytes();
    Change c;
    if (file.size() < whole.size()) {
        c.kind = Change::kCut;
        c.cut = static_cast<int32_t>(file.size());
        return c;
    }
    size_t first = 0;
    while (first < whole.size() && file[first] == whole[first]) ++first;
    if (first == whole.size()) return c;
    for (const int32_t n : base.nodes)
        if (first >= static_cast<size_t>(n) && first < static_cast<size_t>(n + kReserved)) c.node = n;
    c.kind = Change::kField;
    c.field = static_cast<Field>((static_cast<int32_t>(first) - c.node) / 4 * 4);
    c.value = get32(file, static_cast<size_t>(c.node + c.field));
    return c;
}

// One way a walk of a group may go: vek_find's status, the nodes whose
// records (those of the undamaged file) it yields in order, and the status
// of the step that ends it. A walk into a loop goes round from `loop_from`
// (an index into `nodes`) again and again until the bound on a walk (the
// nodes the file can hold) stops it with VEK_EIO.
struct Outcome {
    int32_t find = VEK_OK;
    std::vector<int32_t> nodes;
    int32_t end = VEK_EEND;
    size_t loop_from = SIZE_MAX;
};

// The outcomes a walk of group `key` may have in the damaged file, found
// from where the damage is against the path the walk takes in the undamaged
// one (the anchor, then the heads in order up to the group's, then the
// group's chain):
// - a node whose header or data does not fit (its offset field disagrees,
//   its length is negative or runs past the end, the file ends inside it)
//   stops the walk with VEK_EIO where the walk comes to it;
// - a forward link the walk follows that names no node of the chain it
//   leads (outside the file, into the header, into a node or its data, a
//   head chain into a member) stops it with VEK_EIO, and so does a link back
//   to a node already walked (a loop), as soon as the bound is reached;
// - a head whose group_prev is set is no head: VEK_EIO at it;
// - a head's key decides which group it heads;
// - a record whose key is not the group's, and a link the forward walk does
//   not follow (a back link, a member's head_next) that no longer fits, may
//   be read on or refused: both outcomes are given, the second stopping
//   with VEK_EIO where the walk comes to the node.
// The first outcome is what the walk gives when nothing but the followed
// links and the fitting of the nodes is looked at.
std::vector<Outcome> expected_walks(const DamageBase& base, const Change& c, int32_t key) {
    const auto& n = base.nodes;
    const VekImage& im = base.image;
    const std::vector<int32_t> heads = {n[0], n[1], n[4]};
    auto changed = [&](int32_t node, Field f) { return c.kind == Change::kField && c.node == node && c.field == f; };
    auto field = [&](int32_t node, Field f) { return changed(node, f) ? c.value : im.get(node, f); };
    auto fits = [&](int32_t node) {
        if (changed(node, kLength) || changed(node, kOffset)) return false;
        return c.kind != Change::kCut || node + kNode + im.get(node, kLength) <= c.cut;
    };
    auto unfollowed_changed = [&](int32_t node) {
        const bool head = im.get(node, kGroupPrev) == -1;
        return changed(node, kHeadPrev) || (!head && (changed(node, kGroupPrev) || changed(node, kHeadNext)));
    };
    Outcome first;
    std::vector<Outcome> others;
    auto done = [&] {
        std::vector<Outcome> all{first};
        all.insert(all.end(), others.begin(), others.end());
        return all;
    };
    if (key == -1) {
        first.find = VEK_EINVAL;
        return done();
    }
    auto refused_here = [&](Outcome o) {
        if (o.nodes.empty())
            o.find = VEK_EIO;
        else
            o.end = VEK_EIO;
        others.push_back(o);
    };
    // The head chain.
    int32_t found = -1;
    for (size_t i = 0; i < heads.size();) {
        const int32_t h = heads[i];
        if (!fits(h) || (i > 0 && changed(h, kGroupPrev))) {
            first.find = VEK_EIO;
            return done();
        }
        if (unfollowed_changed(h)) refused_here(first);
        if (i == 0 && changed(h, kKey)) refused_here(first);  // the anchor's key is -1
        if (field(h, kKey) == key) {
            found = h;
            break;
        }
        // The anchor with group_prev set is no head either: it cannot lead
        // the head chain on.
        if (i == 0 && changed(h, kGroupPrev)) {
            first.find = VEK_EIO;
            return done();
        }
        const int32_t next = field(h, kHeadNext);
        if (!changed(h, kHeadNext)) {
            if (next == -1) {
                first.find = VEK_ENOTFOUND;
                return done();
            }
            ++i;
            continue;
        }
        // Only a later head carries the walk on; anything else is no head
        // or a loop.
        size_t j = i + 1;
        while (j < heads.size() && heads[j] != next) ++j;
        if (j == heads.size()) {
            first.find = VEK_EIO;
            return done();
        }
        i = j;
    }
    // The group chain from the head found.
    int32_t at = found;
    for (;;) {
        if (at != found && unfollowed_changed(at)) refused_here(first);
        if (at != found && field(at, kKey) != key) refused_here(first);
        first.nodes.push_back(at);
        const int32_t next = field(at, kGroupNext);
        if (next == -1) return done();
        if (std::find(n.begin(), n.end(), next) == n.end()) {
            first.end = VEK_EIO;
            return done();
        }
        const auto again = std::find(first.nodes.begin(), first.nodes.end(), next);
        if (again != first.nodes.end()) {
            first.loop_from = static_cast<size_t>(again - first.nodes.begin());
            first.end = VEK_EIO;
            return done();
        }
        if (!fits(next)) {
            first.end = VEK_EIO;
            return done();
        }
        at = next;
    }
}

// What a walk of one group gave: vek_find's status, the records read, the
// status of the step that ended it (VEK_OK when the guard stopped it).
struct Walked {
    int32_t find;
    std::vector<Bytes> records;
    int32_t end = VEK_OK;
};

Walked walk(VekHandle* h, int32_t key) {
    Walked w{vek_find(h, key), {}};
    if (w.find != VEK_OK) return w;
    for (int guard = 0; guard < 10000; ++guard) {
        const int32_t len = vek_length(h);
        if (len < 0) {
            w.end = VEK_EINVAL;
            return w;
        }
        Bytes data(static_cast<size_t>(len));  // exactly len: an overrun shows under ASan
        uint8_t none = 0;
        if ((w.end = vek_read(h, len, len > 0 ? data.data() : &none)) != VEK_OK) return w;
        w.records.push_back(data);
        if ((w.end = vek_next(h)) != VEK_OK) return w;
    }
    return w;
}

bool matches(const DamageBase& base, const Outcome& o, const Walked& w) {
    if (w.find != o.find) return false;
    if (o.find != VEK_OK) return true;
    if (w.end != o.end) return false;
    auto record = [&](int32_t node) {
        const auto at = base.image.bytes().begin() + node + kNode;
        return Bytes(at, at + base.image.get(node, kLength));
    };
    if (o.loop_from == SIZE_MAX) {
        if (w.records.size() != o.nodes.size()) return false;
    } else {
        // Round the loop at least once, and never past the bound.
        const size_t bound = static_cast<size_t>(base.image.size() / kNode) + 1;
        if (w.records.size() < o.nodes.size() || w.records.size() > bound) return false;
    }
    for (size_t i = 0; i < w.records.size(); ++i) {
        size_t k = i;
        if (k >= o.nodes.size()) k = o.loop_from + (k - o.nodes.size()) % (o.nodes.size() - o.loop_from);
        if (w.records[i] != record(o.nodes[k])) return false;
    }
    return true;
}

std::string describe(const Outcome& o) {
    std::string s = "find " + std::to_string(o.find) + ", nodes";
    for (const int32_t node : o.nodes) s += " " + std::to_string(node);
    if (o.loop_from != SIZE_MAX) s += " (looping back to index " + std::to_string(o.loop_from) + ")";
    return s + ", end " + std::to_string(o.end);
}

std::string describe(const Walked& w) {
    std::string s = "find " + std::to_string(w.find) + ", records";
    for (const Bytes& r : w.records) s += " \"" + std::string(r.begin(), r.end()) + "\"";
    return s + ", end " + std::to_string(w.end);
}

// Every group's walk in every damaged file, read-only (from the map) and
// read-write (through the stream), gives exactly one of the outcomes the
// damage leaves, and reading writes nothing.
TEST_F(DamagedFile, ReadingGivesWhatTheDamageLeaves) {
    const DamageBase base;
    for (const Damage& d : files_) {
        SCOPED_TRACE(d.name);
        const Change c = change_of(base, d.file);
        for (const int32_t mode : {VEK_MODE_READONLY, VEK_MODE_READWRITE}) {
            SCOPED_TRACE(mode == VEK_MODE_READONLY ? "read-only" : "read-write");
            write_file(kPath, d.file);
            VekHandle h{};
            const int32_t rc = vek_open(kPath, mode, &h);
            // A file cut inside its header is refused at open, any other
            // damage only by the function that meets it.
            ASSERT_EQ(rc, c.kind == Change::kCut && c.cut < kAnchor ? VEK_EIO : VEK_OK);
            if (rc != VEK_OK) continue;
            for (const int32_t key : {1, 2, 3, 0, -1}) {
                const Walked w = walk(&h, key);
                const std::vector<Outcome> allowed = expected_walks(base, c, key);
                std::string want;
                bool ok = false;
                for (const Outcome& o : allowed) {
                    ok = ok || matches(base, o, w);
                    want += "\n  " + describe(o);
                }
                EXPECT_TRUE(ok) << "group " << key << ": " << describe(w) << "\nwhere one of these was due:" << want;
            }
            vek_close(&h);
            EXPECT_EQ(read_file(kPath), d.file);
        }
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
