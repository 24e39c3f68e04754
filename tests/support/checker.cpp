/*
 * Checks the raw bytes of a VEK file without opening a store: starting at the anchor, it follows
 * the head chain and, from each head, that group's chain, copying out the records on the way. Each
 * forward link goes through load(), which checks that the node fits in the file, then visit(),
 * which rejects a second arrival. Findings collect in the CheckResult the Walker holds by
 * reference: errors, notes for back links that recovery mode tolerates, and the groups. Overlaps
 * are judged last, once the walk has gathered the extents.
 */
#include "tests/support/checker.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>

namespace testing_support {
namespace {

constexpr int64_t kHeaderSize = 512;
constexpr int64_t kNodeSize = 36;
constexpr int64_t kAnchor = 512;

struct Node {
    int32_t key, length, offset, group_prev, group_next, head_prev, head_next;
};

// Assembles little-endian bytes whatever the host's order. The shifts are done unsigned because a
// set top bit would overflow int; FF FF FF FF becomes -1, the end-of-chain mark.
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

class Walker {
public:
    Walker(const std::vector<uint8_t>& bytes, CheckMode mode, CheckResult& out)
        : bytes_(bytes), size_(static_cast<int64_t>(bytes.size())), mode_(mode), out_(out) {}

    void run() {
        if (size_ < kHeaderSize + kNodeSize) return error("file of " + std::to_string(size_) + " bytes has no anchor");
        if (bytes_[0] != 'V' || bytes_[1] != 'E' || bytes_[2] != 'K' || bytes_[4] != 1 || bytes_[5] != 0)
            return error("not a VEK version 1 header");
        Node anchor;
        if (!load(kAnchor, "anchor", &anchor)) return;
        if (anchor.key != -1) error("anchor key " + std::to_string(anchor.key));
        if (anchor.group_prev != -1 || anchor.group_next != -1) error("anchor has group links");
        if (anchor.head_prev != -1) error("anchor has a head_prev");
        // Entered by hand because the anchor does not go through visit(); a head_next leading back
        // to 512 is then reported as reached twice.
        visited_.insert(kAnchor);
        extents_.push_back({kAnchor, kAnchor + kNodeSize + anchor.length});
        walk_heads(anchor);
        check_overlaps();
    }

private:
    void error(const std::string& text) { out_.errors.push_back(text); }
    void note(const std::string& text) { out_.notes.push_back(text); }
    // A broken back link: fatal in strict mode, a note in recovery mode.
    void back_link(const std::string& text) { mode_ == CheckMode::strict ? error(text) : note(text); }

    // Decodes the header at `offset` after checking it against the file.
    bool load(int64_t offset, const std::string& what, Node* node) {
        const std::string at = what + " at " + std::to_string(offset);
        // The sums are 64-bit: a link of INT32_MAX plus 36 stays positive and is rejected here
        // instead of wrapping.
        if (offset < kAnchor || offset + kNodeSize > size_) {
            error(at + ": outside the file (" + std::to_string(size_) + " bytes)");
            return false;
        }
        const uint8_t* p = bytes_.data() + offset;
        *node = {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16), get32(p + 20), get32(p + 24)};
        // A node stores its own offset, so a link into the middle of a record is rejected unless
        // the bytes there happen to name that position.
        if (node->offset != offset) {
            error(at + ": names offset " + std::to_string(node->offset));
            return false;
        }
        // Data may end exactly at the end of the file: in a 652-byte file a node at 548 may hold
        // up to 68 bytes.
        if (node->length < 0 || offset + kNodeSize + node->length > size_) {
            error(at + ": data of " + std::to_string(node->length) + " bytes does not fit");
            return false;
        }
        return true;
    }

    // Marks a node as reached; false (and an error) when it was reached
    // before, which means a cycle or a node shared by two chains.
    bool visit(const Node& node, const std::string& what) {
        const int64_t offset = node.offset;
        if (visited_.insert(offset).second) {
            extents_.push_back({offset, offset + kNodeSize + node.length});
            return true;
        }
        error(what + " at " + std::to_string(offset) + " reached twice");
        return false;
    }

    // Nodes are laid end to end: no reachable node may lie inside another
    // one's header or data, or a rewrite of one would change the other.
    void check_overlaps() {
        // After sorting by start, comparing neighbours is enough to detect an overlap: if a node
        // starts inside an earlier one, so does that earlier node's direct successor. [512, 548)
        // and [548, 652) only touch and pass; a further node at 600 would be reported.
        std::sort(extents_.begin(), extents_.end());
        for (size_t i = 1; i < extents_.size(); ++i)
            if (extents_[i].first < extents_[i - 1].second)
                error("node at " + std::to_string(extents_[i].first) + " lies inside the node at " +
                      std::to_string(extents_[i - 1].first));
    }

    Record data(const Node& node) const {
        const auto from = bytes_.begin() + node.offset + kNodeSize;
        return Record(from, from + node.length);
    }

    void walk_heads(const Node& anchor) {
        std::set<int32_t> keys;
        Node prev = anchor;
        // visit() already ends a cycle, so this bound can trip only when overlapping nodes put
        // more distinct offsets into the file than size_ / 36.
        const int64_t bound = size_ / kNodeSize;
        for (int64_t steps = 0; prev.head_next != -1; ++steps) {
            if (steps > bound) return error("head chain does not end");
            Node head;
            if (!load(prev.head_next, "head", &head) || !visit(head, "head")) return;
            const std::string at = "head at " + std::to_string(head.offset);
            // A head has group_prev -1; another value means the link led into the middle of a
            // group, so the walk ends before records are filed under a wrong head.
            if (head.group_prev != -1) return error(at + ": in the head chain but has group_prev " +
                                                    std::to_string(head.group_prev));
            if (head.key == -1) error(at + ": key -1 outside the anchor");
            if (!keys.insert(head.key).second) error(at + ": key " + std::to_string(head.key) + " used twice");
            if (head.head_prev != prev.offset)
                back_link(at + ": head_prev " + std::to_string(head.head_prev) + ", expected " +
                          std::to_string(prev.offset));
            walk_group(head);
            prev = head;
        }
    }

    void walk_group(const Node& head) {
        CheckedGroup group;
        group.key = head.key;
        group.head_offset = head.offset;
        group.records.push_back(data(head));
        Node prev = head;
        const int64_t bound = size_ / kNodeSize;
        for (int64_t steps = 0; prev.group_next != -1; ++steps) {
            if (steps > bound) {
                error("group " + std::to_string(head.key) + " does not end");
                break;
            }
            Node member;
            // A break, not a return: the records read before the damage still reach out_.groups.
            if (!load(prev.group_next, "member", &member) || !visit(member, "member")) break;
            const std::string at = "member at " + std::to_string(member.offset);
            if (member.key != head.key)
                error(at + ": key " + std::to_string(member.key) + " in group " + std::to_string(head.key));
            // Back links are checked but not followed, so in recovery mode a wrong one costs only
            // a note and the records are still collected.
            if (member.group_prev == -1) {
                back_link(at + ": looks like a head (group_prev -1)");
            } else if (member.group_prev != prev.offset) {
                back_link(at + ": group_prev " + std::to_string(member.group_prev) + ", expected " +
                          std::to_string(prev.offset));
            }
            if (member.head_prev != -1 || member.head_next != -1) back_link(at + ": has head links");
            group.records.push_back(data(member));
            prev = member;
        }
        out_.groups.push_back(std::move(group));
    }

    const std::vector<uint8_t>& bytes_;
    const int64_t size_;
    const CheckMode mode_;
    CheckResult& out_;
    std::set<int64_t> visited_;
    std::vector<std::pair<int64_t, int64_t>> extents_;  // [start, end) of each reachable node
};

}  // namespace

// The first match wins when a key is used twice. The pointer leads into groups and is invalid once
// that vector reallocates or the result is destroyed.
const CheckedGroup* CheckResult::group(int32_t key) const {
    for (const CheckedGroup& g : groups)
        if (g.key == key) return &g;
    return nullptr;
}

std::vector<Record> CheckResult::records(int32_t key) const {
    const CheckedGroup* g = group(key);
    return g ? g->records : std::vector<Record>{};
}

std::string CheckResult::report() const {
    std::ostringstream out;
    for (const std::string& e : errors) out << "error: " << e << '\n';
    for (const std::string& n : notes) out << "note: " << n << '\n';
    return out.str();
}

CheckResult check_store(const std::vector<uint8_t>& bytes, CheckMode mode) {
    CheckResult result;
    Walker(bytes, mode, result).run();
    return result;
}

// Returns an empty vector when the file cannot be opened, which check_store() then reports as a
// file of 0 bytes without an anchor.
std::vector<uint8_t> read_file_raw(const std::string& path) {
    std::vector<uint8_t> bytes;
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0) return bytes;
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0) break;
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(fd);
    return bytes;
}

CheckResult check_store_file(const std::string& path, CheckMode mode) {
    return check_store(read_file_raw(path), mode);
}

}  // namespace testing_support
