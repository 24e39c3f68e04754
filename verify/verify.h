// The checker of VEK files: the one set of rules by which `pelumo-cli check`
// and the tests judge a data file.
//
// It reads the file with plain POSIX reads (never through the store and
// never through stdio, so that fault injection in the tests does not see
// it), walks the head chain from the anchor and every group chain from its
// head, each walk bounded by the number of nodes the file can hold, and
// returns the records of each group in chain order together with every
// finding, each with the offset where it was seen.
//
// Two modes:
//
//  strict    for a file that only successful operations have touched.
//            Everything must hold: every offset inside the file and naming
//            its own position, every data length inside the file, every
//            walk ending, no node in two chains and none lying inside
//            another (header or data), keys unique among heads and never -1
//            outside the anchor, every member carrying its group's key, and
//            all links symmetric (group_prev/head_prev pointing at the node
//            the forward walk came from; members with both head links -1 and
//            group_prev set).
//
//  recovery  for a file left by a failed write, a kill or a full disk. The
//            store changes a file by appending a complete node and then
//            rewriting links, back links first and the forward link that
//            makes the change visible last. An interruption between two
//            link writes can therefore leave back links (group_prev,
//            head_prev) and the head fields of a member that is about to
//            become a head out of step with the forward chains. In this
//            mode the forward chains must be sound exactly as in strict mode
//            (offsets, lengths, termination, no sharing or overlapping,
//            unique head keys, member keys); stale back links and members
//            that already look like heads are only listed in `notes`.
//
// Findings that break a forward walk (a link outside the file, a header that
// does not name its position, data that does not fit, a node reached twice,
// a walk that does not end) end that walk there: the records before it are
// in `groups`, and `lost` says where the rest of the chain became
// unreachable.
#ifndef PELUMO_VERIFY_VERIFY_H
#define PELUMO_VERIFY_VERIFY_H

#include <cstdint>
#include <string>
#include <vector>

namespace verify {

enum class CheckMode { strict, recovery };

using Record = std::vector<uint8_t>;

// One finding: the file offset where it was seen (0 for the file header, a
// node's offset for anything in or about that node) and what it means.
struct Finding {
    int64_t offset = 0;
    std::string what;
    bool back_link = false;  // only a back link or a member's head fields are out of step
    bool operator==(const Finding&) const = default;
};

struct CheckedGroup {
    int32_t key = 0;
    int32_t head_offset = 0;
    std::vector<Record> records;  // chain order, head first
    bool operator==(const CheckedGroup&) const = default;
};

// Where a forward walk was broken: in group `key` after `kept` records
// (kept == 0 and key unset for the head chain), so that everything behind
// the break is unreachable.
struct Break {
    bool in_head_chain = false;
    int32_t key = 0;       // the group, when !in_head_chain
    int64_t kept = 0;      // records (group) or groups (head chain) reached
    int64_t offset = 0;    // the node whose forward link could not be followed
};

struct CheckResult {
    std::vector<Finding> errors;       // empty when the file passes
    std::vector<Finding> notes;        // tolerated findings (recovery mode)
    std::vector<CheckedGroup> groups;  // head chain order, anchor excluded
    std::vector<Break> lost;           // forward walks that ended at damage
    std::vector<int32_t> dropped;      // keys of heads left out of `groups`
                                       // (a second head with a key, key -1)
    int64_t file_bytes = 0;
    int64_t reachable_bytes = 0;       // file header, anchor and every node reached
    int64_t record_count = 0;          // records in `groups`

    bool ok() const { return errors.empty(); }
    // Bytes that no walk reaches: replaced and deleted records, and what
    // damage made unreachable.
    int64_t dead_bytes() const { return file_bytes - reachable_bytes; }
    // Whether every error is one a recovery walk tolerates: the forward
    // chains are whole and only back links or head fields of members are
    // out of step, so that every record is still reached.
    bool forward_chains_sound() const { return forward_errors == 0; }
    // The group with `key`, or null.
    const CheckedGroup* group(int32_t key) const;
    // The records of group `key`; empty when there is no such group.
    std::vector<Record> records(int32_t key) const;
    // Errors and notes, one a line ("error: offset N: ..."), for messages.
    std::string report() const;

    int64_t forward_errors = 0;        // errors that recovery mode reports too
};

CheckResult check_store(const std::vector<uint8_t>& bytes, CheckMode mode);
CheckResult check_store_file(const std::string& path, CheckMode mode);

// Reads a whole file with POSIX calls. Returns false (and leaves `out`
// empty) when the file cannot be opened or read; only a regular file is
// opened (vek::open_regular), errno says why not.
bool read_whole_file(const std::string& path, std::vector<uint8_t>* out);
// The same, empty when the file cannot be read.
std::vector<uint8_t> read_file_raw(const std::string& path);

}  // namespace verify

#endif
