// I/O faults: every changing operation is run with its Nth stdio call
// failing, for N = 1, 2, ... until it completes without a failure. A failed
// run must report VEK_EIO, write nothing after the failure, and leave a file
// whose chains walk forward from the anchor and show either every record
// as before the operation or the result of the operation.
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "catalogue/catalogue.h"
#include "tests/store/store_util.h"
#include "tests/support/fault_io.h"

using namespace testing_support;
using store_test::read_group;

namespace {

constexpr char kPath[] = "t.vek";

using Groups = std::vector<std::pair<int32_t, std::vector<Bytes>>>;

bool node_fits(const Bytes& f, int32_t at) {
    if (at < kAnchor || static_cast<int64_t>(at) + kNode > static_cast<int64_t>(f.size())) return false;
    const int32_t len = get32(f, at + kLength);
    return get32(f, at + kOffset) == at && len >= 0 &&
           static_cast<int64_t>(at) + kNode + len <= static_cast<int64_t>(f.size());
}

// Walks the head chain and each group chain forward from the anchor over
// the raw bytes. Returns an empty string and the groups in head-chain
// order, or what is wrong.
std::string forward_walk(const Bytes& f, Groups* out) {
    out->clear();
    if (f.size() < 548 || f[0] != 'V' || f[1] != 'E' || f[2] != 'K') return "no header";
    if (!node_fits(f, kAnchor) || get32(f, kAnchor + kKey) != -1) return "bad anchor";
    const size_t bound = f.size() / kNode;
    std::set<int32_t> seen = {kAnchor};
    std::set<int32_t> keys;
    for (int32_t head = get32(f, kAnchor + kHeadNext); head != -1; head = get32(f, head + kHeadNext)) {
        if (seen.size() > bound || !seen.insert(head).second) return "head chain loops";
        if (!node_fits(f, head)) return "head link " + std::to_string(head) + " leaves the nodes";
        if (get32(f, head + kGroupPrev) != -1) return "head chain reaches a member";
        const int32_t key = get32(f, head + kKey);
        if (key == -1 || !keys.insert(key).second) return "bad or repeated head key";
        out->push_back({key, {}});
        for (int32_t at = head; at != -1; at = get32(f, at + kGroupNext)) {
            if (at != head && (seen.size() > bound || !seen.insert(at).second)) return "group chain loops";
            if (!node_fits(f, at)) return "group link " + std::to_string(at) + " leaves the nodes";
            if (get32(f, at + kKey) != key) return "group chain changes key";
            const auto data = f.begin() + at + kNode;
            out->back().second.emplace_back(data, data + get32(f, at + kLength));
        }
    }
    return "";
}

// The groups as the store itself reads them.
Groups through_store(const Groups& shape) {
    Groups got;
    VekHandle h{};
    if (vek_open(kPath, VEK_MODE_READONLY, &h) != VEK_OK) return got;
    for (const auto& [key, records] : shape) got.push_back({key, read_group(&h, key)});
    vek_close(&h);
    return got;
}

struct Operation {
    const char* name;
    int32_t key;    // group to put the cursor in; -1 for none
    int32_t steps;  // vek_next calls after vek_find
    std::function<int32_t(VekHandle*)> change;
};

int32_t insert(VekHandle* h, int32_t key) { return vek_insert(h, key, 5, "fresh"); }
int32_t insert_before(VekHandle* h) { return vek_insert_before(h, 5, "fresh"); }
int32_t rewrite(VekHandle* h) { return rewrite_current(h, "fresh", 5); }

const vek::Slice kMany[] = {{"one", 3}, {"two", 3}, {"three", 5}};
int32_t append_many(VekHandle* h, int32_t key) { return vek::append_records(h, key, 3, kMany); }
int32_t found_groups(VekHandle* h) {
    const vek::NewGroup groups[] = {{8, 3, kMany}, {9, 1, kMany}};
    return vek::append_groups(h, 2, groups);
}

Bytes base_file();

// The offset of the last record of group `key` in the base file.
int32_t last_of(int32_t key) {
    const Bytes f = base_file();
    for (int32_t head = get32(f, kAnchor + kHeadNext); head != -1; head = get32(f, static_cast<size_t>(head) + kHeadNext)) {
        if (get32(f, static_cast<size_t>(head) + kKey) != key) continue;
        int32_t at = head;
        while (get32(f, static_cast<size_t>(at) + kGroupNext) != -1) at = get32(f, static_cast<size_t>(at) + kGroupNext);
        return at;
    }
    return -1;
}

const std::vector<Operation>& operations() {
    static const std::vector<Operation> ops = {
        {"new group", -1, 0, [](VekHandle* h) { return insert(h, 9); }},
        {"append to a group", -1, 0, [](VekHandle* h) { return insert(h, 0); }},
        {"append to a one-record group", -1, 0, [](VekHandle* h) { return insert(h, 5); }},
        {"append behind a known tail", -1, 0, [](VekHandle* h) { return vek::append_after(h, last_of(0), 0, 5, "fresh"); }},
        {"insert before a head", 0, 0, insert_before},
        {"insert before the last head", 7, 0, insert_before},
        {"insert before a member", 0, 1, insert_before},
        {"delete a head with members", 0, 0, vek_delete},
        {"delete a head without members", 5, 0, vek_delete},
        {"delete the last head with members", 7, 0, vek_delete},
        {"delete a member", 0, 1, vek_delete},
        {"delete the last member", 0, 2, vek_delete},
        {"rewrite a head", 0, 0, rewrite},
        {"rewrite a member", 0, 1, rewrite},
        {"rewrite the only record", 5, 0, rewrite},
        {"append many to a group", -1, 0, [](VekHandle* h) { return append_many(h, 0); }},
        {"found a group with many", -1, 0, [](VekHandle* h) { return append_many(h, 9); }},
        {"found several groups", -1, 0, found_groups},
    };
    return ops;
}

// Positions the cursor and makes the change: the whole action under test.
int32_t run(const Operation& op, VekHandle* h) {
    if (op.key != -1) {
        int32_t rc = vek_find(h, op.key);
        for (int32_t i = 0; rc == VEK_OK && i < op.steps; ++i) rc = vek_next(h);
        if (rc != VEK_OK) return rc;
    }
    return op.change(h);
}

Bytes base_file() {
    return build_store({{0, {text_bytes("c1"), text_bytes("c2"), text_bytes("c3")}},
                        {5, {text_bytes("w1")}},
                        {7, {text_bytes("x1"), text_bytes("x2")}}})
        .bytes();
}

class Fault : public ::testing::Test {
protected:
    void TearDown() override { fault_io::disarm(); }
    TempDir dir_;
};

TEST_F(Fault, EveryFailingCallLeavesTheStateBeforeOrAfter) {
    const Bytes base = base_file();
    Groups before;
    ASSERT_EQ(forward_walk(base, &before), "");

    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        // The clean run gives the state after.
        write_file(kPath, base);
        VekHandle h{};
        ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
        fault_io::arm(0);
        ASSERT_EQ(run(op, &h), VEK_OK);
        const long flushes = fault_io::calls(fault_io::Call::fflush);
        fault_io::disarm();
        vek_close(&h);
        EXPECT_GE(flushes, 1);
        const Bytes after_bytes = read_file(kPath);
        Groups after;
        ASSERT_EQ(forward_walk(after_bytes, &after), "");
        ASSERT_NE(after, before);

        for (bool persistent : {false, true}) {
            SCOPED_TRACE(persistent ? "every call from the Nth on fails" : "only the Nth call fails");
            bool completed = false;
            for (long n = 1; n < 1000 && !completed; ++n) {
                SCOPED_TRACE("failing call " + std::to_string(n));
                write_file(kPath, base);
                ASSERT_EQ(vek_open(kPath, VEK_MODE_READWRITE, &h), VEK_OK);
                fault_io::arm(n, persistent);
                const int32_t rc = run(op, &h);
                const bool fired = fault_io::fired();
                const long late_writes = fault_io::writes_after_failure();
                fault_io::disarm();
                if (!fired) {
                    completed = true;
                    EXPECT_EQ(rc, VEK_OK);
                    EXPECT_EQ(read_file(kPath), after_bytes);  // handed to the OS before returning
                    vek_close(&h);
                    continue;
                }
                EXPECT_EQ(rc, VEK_EIO);
                EXPECT_EQ(late_writes, 0);
                vek_close(&h);

                Groups shown;
                const std::string walk = forward_walk(read_file(kPath), &shown);
                ASSERT_EQ(walk, "");
                EXPECT_TRUE(shown == before || shown == after);
                EXPECT_EQ(through_store(shown), shown);
            }
            EXPECT_TRUE(completed);
        }
    }
}

TEST_F(Fault, FailedReadsChangeNothing) {
    // Reading operations on a failing disk report a status and leave the
    // cursor where it was. The handle reads through its stream: its map is
    // refused at open, as on a file system that cannot map files.
    const Bytes base = base_file();
    for (long n = 1; n < 100; ++n) {
        write_file(kPath, base);
        VekHandle h{};
        {
            const fault_io::MapsRefused maps(true);
            ASSERT_EQ(vek_open(kPath, VEK_MODE_READONLY, &h), VEK_OK);
        }
        ASSERT_EQ(h.map, nullptr);
        ASSERT_EQ(vek_find(&h, 0), VEK_OK);
        const int32_t head = h.current.offset;
        fault_io::arm(n);
        const int32_t found = vek_find(&h, 7);
        const int32_t moved = vek_next(&h);
        char buf[8];
        const int32_t read = vek_read(&h, sizeof buf, buf);
        const bool fired = fault_io::fired();
        fault_io::disarm();
        EXPECT_TRUE(h.has_current);
        if (found != VEK_OK) {
            EXPECT_EQ(found, VEK_EIO);
            EXPECT_EQ(h.current.offset, moved == VEK_OK ? get32(base, head + kGroupNext) : head);
        }
        if (!fired) {
            EXPECT_EQ(found, VEK_OK);
            EXPECT_EQ(moved, VEK_OK);
            EXPECT_EQ(read, VEK_OK);
            vek_close(&h);
            break;
        }
        EXPECT_TRUE(found == VEK_EIO || moved == VEK_EIO || read == VEK_EIO);
        vek_close(&h);
        EXPECT_EQ(read_file(kPath), base);
    }
}

TEST_F(Fault, FailedCreateLeavesTheHandleClosedAndOnlyItsOwnFileRemoved) {
    const Bytes fresh = VekImage().bytes();
    // A missing file: what a failed create made goes again. An empty file
    // that was there before: it stays, and stays empty.
    for (const bool existed : {false, true}) {
        for (long n = 1; n < 100; ++n) {
            SCOPED_TRACE(std::string(existed ? "empty file" : "no file") + ", failing call " + std::to_string(n));
            TempDir dir;
            if (existed) write_file(kPath, {});
            VekHandle h{};
            fault_io::arm(n);
            const int32_t rc = vek_create(kPath, &h);
            const bool fired = fault_io::fired();
            const long late_writes = fault_io::writes_after_failure();
            fault_io::disarm();
            if (rc == VEK_OK) {
                EXPECT_EQ(read_file(kPath), fresh);
                vek_close(&h);
            } else {
                EXPECT_TRUE(rc == VEK_EINVAL || rc == VEK_EIO);
                EXPECT_EQ(h.file, nullptr);
                EXPECT_EQ(late_writes, 0);
                EXPECT_EQ(testing_support::file_exists(kPath), existed);
                if (existed) {
                    EXPECT_EQ(read_file(kPath), Bytes{});
                }
            }
            if (!fired) {
                EXPECT_EQ(rc, VEK_OK);
                break;
            }
        }
    }
}

}  // namespace
