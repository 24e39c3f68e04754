// Power cuts: every changing procedure runs once with its writes, syncs and
// renames recorded. From the record, every file a power cut may leave is
// built: the data file as synced last, plus any subset of the writes made
// since, each cut into the 512-byte sectors it touches and any subset of
// those sectors kept (a disk may keep them in any order and tear a write
// between sectors); a rename counts from the moment it is made. Each such
// file must pass the checker in recovery mode and show, through the
// program's own readers, the collection as before the procedure or as
// after it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "catalogue/bulk.h"
#include "catalogue/collection.h"
#include "tests/reliability/actions.h"
#include "tests/support/checker.h"
#include "tests/support/crash_io.h"
#include "tests/support/records.h"
#include "tests/support/temp_dir.h"

namespace {

using collection::Status;
using testing_support::category_bytes;
using testing_support::CheckMode;
using testing_support::word_bytes;
using testing_support::word_record;
using Bytes = std::vector<uint8_t>;

constexpr int64_t kSector = 512;
const char* const kPath = kDataFileName;
const char* const kState = "state.vek";

// What the program's readers show, or that they cannot read it.
struct Shown {
    bool readable = false;
    std::vector<std::string> lines;
    bool operator==(const Shown&) const = default;
};

Shown shown(const char* path) {
    Shown out;
    out.lines = reliability::shown_collection(path, &out.readable);
    return out;
}

// A piece of a write that lies within one sector.
struct Piece {
    int64_t offset;
    Bytes bytes;
};

void apply(Bytes& file, const Piece& p) {
    const auto end = static_cast<size_t>(p.offset) + p.bytes.size();
    if (file.size() < end) file.resize(end, 0);
    std::copy(p.bytes.begin(), p.bytes.end(), file.begin() + p.offset);
}

void cut_into_sectors(const crash_io::Op& op, std::vector<Piece>* out) {
    int64_t at = op.offset;
    size_t from = 0;
    while (from < op.bytes.size()) {
        const int64_t room = kSector - at % kSector;
        const size_t take = std::min(static_cast<size_t>(room), op.bytes.size() - from);
        out->push_back({at, Bytes(op.bytes.begin() + static_cast<long>(from), op.bytes.begin() + static_cast<long>(from + take))});
        at += static_cast<int64_t>(take);
        from += take;
    }
}

struct FileState {
    Bytes durable;
    std::vector<Piece> pending;
};

// Every file the data file's name may show after a power cut at any point
// of `ops`, deduplicated. `initial` is the data file before the procedure.
// The files a cut may leave, each once. Ordered by size and then by
// their bytes: GCC 12 takes the vectors' own ordering, once optimised, for
// a memcmp of any length and warns.
struct BytesOrder {
    bool operator()(const Bytes& a, const Bytes& b) const {
        if (a.size() != b.size()) return a.size() < b.size();
        return !a.empty() && std::memcmp(a.data(), b.data(), a.size()) < 0;
    }
};
using States = std::set<Bytes, BytesOrder>;

States crash_states(const Bytes& initial, uint64_t data_inode, const std::vector<crash_io::Op>& ops,
                             size_t* most_pending) {
    std::map<uint64_t, FileState> files;
    files[data_inode].durable = initial;
    std::vector<uint64_t> named = {data_inode};  // what the name may hold
    States states;
    *most_pending = 0;
    const auto emit = [&] {
        for (const uint64_t inode : named) {
            const FileState& f = files[inode];
            *most_pending = std::max(*most_pending, f.pending.size());
            // More than 2^16 subsets would make the run too long: keep the
            // procedures' fixtures small instead.
            ASSERT_LE(f.pending.size(), 16u) << "too many sectors written between two syncs";
            for (uint32_t mask = 0; mask < (1u << f.pending.size()); ++mask) {
                Bytes file = f.durable;
                for (size_t i = 0; i < f.pending.size(); ++i)
                    if ((mask >> i) & 1u) apply(file, f.pending[i]);
                states.insert(std::move(file));
            }
        }
    };
    emit();
    for (const crash_io::Op& op : ops) {
        switch (op.kind) {
        case crash_io::Op::Kind::Write:
            cut_into_sectors(op, &files[op.inode].pending);
            break;
        case crash_io::Op::Kind::Sync: {
            const auto it = files.find(op.inode);
            if (it == files.end()) {
                // A synced directory: the last rename into it is durable.
                named = {named.back()};
                break;
            }
            // Just before the sync every subset of what is pending may be
            // on the disk; after it, all of it is.
            emit();
            for (const Piece& p : it->second.pending) apply(it->second.durable, p);
            it->second.pending.clear();
            break;
        }
        case crash_io::Op::Kind::Rename:
            if (std::filesystem::path(op.to).filename() == kPath) {
                emit();
                // Until the directory is synced the name may hold either.
                named.push_back(op.inode);
            }
            break;
        }
    }
    emit();
    return states;
}

// Two categories with words, the first with three (a head and members),
// and a third without words, renamed once.
void make_collection() {
    ASSERT_EQ(collection::add_category(kPath, "one"), Status::Ok);
    ASSERT_EQ(collection::add_category(kPath, "two"), Status::Ok);
    ASSERT_EQ(collection::add_category(kPath, "three"), Status::Ok);
    for (const char* t : {"a", "b", "c"})
        ASSERT_EQ(collection::add_word(kPath, {0, 1}, word_record(t, "body")), Status::Ok);
    ASSERT_EQ(collection::add_word(kPath, {1, 2}, word_record("x", "body x")), Status::Ok);
    // A replaced record, so that a compaction has dead space to drop.
    ASSERT_EQ(collection::rename_category(kPath, {2, 3}, "third"), Status::Ok);
}

collection::NewCategory new_category(const std::string& name, std::vector<std::string> titles) {
    collection::NewCategory c;
    c.name = name;
    for (const std::string& t : titles) c.words.push_back(word_record(t, "imported"));
    return c;
}

struct Procedure {
    const char* name;
    std::function<bool()> run;
};

const Procedure kProcedures[] = {
    {"add category", [] { return collection::add_category(kPath, "new") == Status::Ok; }},
    {"add word to a group", [] { return collection::add_word(kPath, {0, 1}, word_record("d", "new")) == Status::Ok; }},
    {"add a category's first word", [] { return collection::add_word(kPath, {2, 3}, word_record("e", "new")) == Status::Ok; }},
    {"rename the head category", [] { return collection::rename_category(kPath, {0, 1}, "renamed") == Status::Ok; }},
    {"rename a member category", [] { return collection::rename_category(kPath, {1, 2}, "renamed") == Status::Ok; }},
    {"edit the head word", [] { return collection::replace_word(kPath, {1, 0, collection::kAnyNode}, word_record("A", "edited")) == Status::Ok; }},
    {"edit a member word", [] { return collection::replace_word(kPath, {1, 1, collection::kAnyNode}, word_record("B", "edited")) == Status::Ok; }},
    {"delete the head word", [] { return collection::delete_word(kPath, {1, 0, collection::kAnyNode}) == Status::Ok; }},
    {"delete a member word", [] { return collection::delete_word(kPath, {1, 2, collection::kAnyNode}) == Status::Ok; }},
    {"delete the head category with its words", [] { return collection::delete_category(kPath, {0, 1}) == Status::Ok; }},
    {"delete a member category with its word", [] { return collection::delete_category(kPath, {1, 2}) == Status::Ok; }},
    {"import into the file", [] {
         return collection::add_categories(kPath, {new_category("i1", {"p", "q", "s"}), new_category("i2", {}),
                                                   new_category("i3", {"r", "t"})}) == Status::Ok;
     }},
    {"compact", [] {
         collection::CompactReport report;
         return collection::compact(kPath, false, &report) == collection::CompactResult::Ok;
     }},
};

TEST(CrashStateTest, EveryFileAPowerCutMayLeaveShowsBeforeOrAfter) {
    for (const Procedure& p : kProcedures) {
        SCOPED_TRACE(p.name);
        testing_support::TempDir dir;
        make_collection();
        const Bytes initial = testing_support::read_file_raw(kPath);
        const Shown before = shown(kPath);
        ASSERT_TRUE(before.readable);
        const uint64_t inode = crash_io::inode_of(kPath);

        crash_io::start();
        const bool done = p.run();
        const std::vector<crash_io::Op> ops = crash_io::stop();
        ASSERT_TRUE(done);
        const Shown after = shown(kPath);
        const Bytes final_bytes = testing_support::read_file_raw(kPath);
        ASSERT_NE(final_bytes, initial);
        // The procedure's last act on the file is a sync: nothing it
        // reported done is left to chance.
        ASSERT_FALSE(ops.empty());
        const auto last_write = std::find_if(ops.rbegin(), ops.rend(),
                                             [](const crash_io::Op& op) { return op.kind == crash_io::Op::Kind::Write; });
        ASSERT_NE(last_write, ops.rend());
        EXPECT_TRUE(std::any_of(ops.rbegin(), last_write, [&](const crash_io::Op& op) {
            return op.kind == crash_io::Op::Kind::Sync && op.inode == last_write->inode;
        })) << "the last write is not synced";

        size_t most_pending = 0;
        const States states = crash_states(initial, inode, ops, &most_pending);
        size_t as_before = 0, as_after = 0;
        for (const Bytes& state : states) {
            testing_support::write_file(kState, state);
            const auto check = testing_support::check_store(state, CheckMode::recovery);
            ASSERT_TRUE(check.ok()) << check.report();
            const Shown now = shown(kState);
            ASSERT_TRUE(now == before || now == after) << "a file that shows neither before nor after";
            (now == after && after != before ? as_after : as_before) += 1;
        }
        // The file as before and the file as the procedure left it are both
        // among the states: the cut can come before the change and after.
        EXPECT_EQ(states.count(initial), 1u);
        EXPECT_EQ(states.count(final_bytes), 1u);
        std::printf("[ crash    ] %s: %zu files explored (%zu as before, %zu as after), at most %zu sectors unsynced\n",
                    p.name, states.size(), as_before, as_after, most_pending);
    }
}

}  // namespace
