// An independent judge of VEK files.
//
// The checker reads a file with plain POSIX reads (never through the store
// and never through stdio, so fault injection does not see it), walks the
// head chain from the anchor and every group chain from its head, and
// returns the records of each group in chain order together with every
// violation it met.
//
// Two modes:
//
//  strict    for a file that only successful operations have touched.
//            Everything must hold: every offset inside the file and naming
//            its own position, every data length inside the file, every
//            walk ending, no node in two chains and none lying inside
//            another (header or data), keys unique among heads and
//            never -1 outside the anchor, every member carrying its group's
//            key, and all links symmetric (group_prev/head_prev pointing at
//            the node the forward walk came from; members with both head
//            links -1 and group_prev set).
//
//  recovery  for a file left by a failed write, a kill or a full disk.
//            The store changes a file by appending a complete node and then
//            rewriting links, back links first and the forward link that
//            makes the change visible last. An interruption between two
//            link writes can therefore leave back links (group_prev,
//            head_prev) and the head fields of a member that is about to
//            become a head out of step with the forward chains. In this mode
//            the forward chains must be sound exactly as in strict mode
//            (offsets, lengths, termination, no sharing or overlapping,
//            unique head keys, member keys); stale back links and members that already look
//            like heads are only listed in `notes`.
#ifndef PELUMO_TESTS_SUPPORT_CHECKER_H
#define PELUMO_TESTS_SUPPORT_CHECKER_H

#include <cstdint>
#include <string>
#include <vector>

namespace testing_support {

enum class CheckMode { strict, recovery };

using Record = std::vector<uint8_t>;

struct CheckedGroup {
    int32_t key = 0;
    int32_t head_offset = 0;
    std::vector<Record> records;  // chain order, head first
    bool operator==(const CheckedGroup&) const = default;
};

struct CheckResult {
    std::vector<std::string> errors;  // empty when the file passes
    std::vector<std::string> notes;   // tolerated findings (recovery mode)
    std::vector<CheckedGroup> groups; // head chain order, anchor excluded

    bool ok() const { return errors.empty(); }
    // The group with `key`, or null.
    const CheckedGroup* group(int32_t key) const;
    // The records of group `key`; empty when there is no such group.
    std::vector<Record> records(int32_t key) const;
    // Errors and notes, one a line, for test failure messages.
    std::string report() const;
};

CheckResult check_store(const std::vector<uint8_t>& bytes, CheckMode mode);
CheckResult check_store_file(const std::string& path, CheckMode mode);

// Reads a whole file with POSIX calls (empty when it cannot be read).
std::vector<uint8_t> read_file_raw(const std::string& path);

}  // namespace testing_support

#endif
