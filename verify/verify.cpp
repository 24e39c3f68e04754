/*
 * Checks the bytes of a store by walking its linked nodes from the anchor at offset 512: along the
 * chain of heads, and from each head through its group. The walk follows forward links only and
 * copies out the records it reaches. Back links are compared with the path taken but do not steer
 * it. A break ends only the chain it is in, so what came before it is still returned. The
 * functions at the end read a file into memory, run the walk over it and answer questions about
 * the result.
 */
#include "verify/verify.h"

#include "store/vek.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>
#include <sstream>

namespace verify {
namespace {

// The same number as kAnchor in another role: this one is a length, the other the position of the
// first node, which starts right behind the header.
constexpr int64_t kHeaderSize = 512;
constexpr int64_t kNodeSize = 36;
constexpr int64_t kAnchor = 512;

// The first 28 of a node's 36 bytes, as seven 32-bit fields; the other 8 are not read here. A link
// of -1 means there is no neighbour on that side.
struct Node {
    int32_t key, length, offset, group_prev, group_next, head_prev, head_next;
};

// Puts the value together byte by byte, low byte first, so neither the host's byte order nor the
// alignment of p matters. Four bytes of FF give -1. The casts to unsigned come before the shifts
// because a high byte moved up 24 bits could overflow an int.
int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::string num(int64_t v) { return std::to_string(v); }

// Good for one run: the counts and lists in out_ are added to, not reset. It holds references to
// the bytes and the result, so both must outlive it.
class Walker {
public:
    Walker(const std::vector<uint8_t>& bytes, CheckMode mode, CheckResult& out)
        : bytes_(bytes), size_(static_cast<int64_t>(bytes.size())), mode_(mode), out_(out) {}

    void run() {
        out_.file_bytes = size_;
        if (size_ < kHeaderSize) {
            // Where the walk cannot start, the whole file counts as reachable, so a caller
            // comparing this with file_bytes sees no gap.
            out_.reachable_bytes = size_;
            return error(0, "the file header is cut off: the file has " + num(size_) + " bytes, a store at least 548");
        }
        // What opening a store checks: "VEK" and version 1 at offset 4; the
        // byte between them is not examined.
        if (bytes_[0] != 'V' || bytes_[1] != 'E' || bytes_[2] != 'K' || bytes_[4] != 1 || bytes_[5] != 0) {
            out_.reachable_bytes = size_;
            return error(0, "not a VEK version 1 file header");
        }
        out_.reachable_bytes = kHeaderSize;
        if (size_ < kHeaderSize + kNodeSize) {
            out_.reachable_bytes = size_;
            return error(kAnchor, "the anchor node is cut off: the file ends " + num(size_ - kHeaderSize) +
                                      " bytes after the header");
        }
        // No link leads to the anchor, so it is named as its own source. The size was checked
        // above, which leaves a wrong offset field or a bad length as the ways this load can fail.
        Node anchor;
        if (!load(kAnchor, kAnchor, "the anchor", &anchor)) {
            out_.reachable_bytes = size_;
            return;
        }
        // Wrong fields in the anchor are reported but do not stop the walk, which needs only its
        // head_next.
        if (anchor.key != -1) error(kAnchor, "the anchor has key " + num(anchor.key) + " instead of -1");
        if (anchor.group_prev != -1 || anchor.group_next != -1)
            error(kAnchor, "the anchor has group links (group_prev " + num(anchor.group_prev) + ", group_next " +
                               num(anchor.group_next) + "); it never has group members");
        if (anchor.head_prev != -1)
            error(kAnchor, "the anchor has head_prev " + num(anchor.head_prev) + "; it is the first head");
        // The anchor is marked before the walk, so a head_next or group_next of 512 is caught as a
        // node reached before.
        visit(anchor);
        walk_heads(anchor);
        check_overlaps();
        // Added to the 512 header bytes already counted: a store with nothing but an empty anchor
        // comes to 512 + 36 = 548.
        for (const auto& [from, to] : extents_) out_.reachable_bytes += to - from;
        for (const CheckedGroup& g : out_.groups) out_.record_count += static_cast<int64_t>(g.records.size());
    }

private:
    // forward_errors counts what is reported here. Broken back links go through back_link and stay
    // out of that count even in strict mode, where they are listed as errors.
    void error(int64_t offset, const std::string& text) {
        out_.errors.push_back({offset, text});
        ++out_.forward_errors;
    }
    // A broken back link: an error in strict mode, a note in recovery mode.
    void back_link(int64_t offset, const std::string& text) {
        if (mode_ == CheckMode::strict)
            out_.errors.push_back({offset, text, true});
        else
            out_.notes.push_back({offset, text, true});
    }

    // Follows link `field` of the node at `from` to `offset`, checking the
    // header there against the file. False (and an error) when it cannot be
    // read as a node.
    bool load(int64_t offset, int64_t from, const std::string& field, Node* node) {
        // The first test also refuses negative links. In a file of 1000 bytes the last offset that
        // passes is 964, since 964 + 36 = 1000.
        if (offset < kAnchor || offset + kNodeSize > size_) {
            error(from, field + " " + num(offset) + " points outside the file (" + num(size_) + " bytes)" +
                            (offset >= kAnchor && offset < size_ ? ": the node there is cut off" : ""));
            return false;
        }
        const uint8_t* p = bytes_.data() + offset;
        *node = {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16), get32(p + 20), get32(p + 24)};
        // The check that tells a node from arbitrary bytes: a link to 600 holds only if the header
        // at 600 names 600. The error is charged to the node holding the link.
        if (node->offset != offset) {
            error(from, field + " " + num(offset) + " points at no node: the header there names offset " +
                            num(node->offset));
            return false;
        }
        // The header has named itself by now, so a bad length is charged to the node, not to the
        // link. The sum is done in 64 bits and cannot wrap. At offset 900 in a file of 1000 bytes,
        // the length may be at most 64.
        if (node->length < 0 || offset + kNodeSize + node->length > size_) {
            error(offset, "record data of " + num(node->length) + " bytes does not fit in the file (" + num(size_) +
                              " bytes)");
            return false;
        }
        return true;
    }

    // Marks a node as reached; false when it was reached before, which means
    // a cycle or a node shared by two chains.
    bool visit(const Node& node) {
        const int64_t offset = node.offset;
        if (!visited_.insert(offset).second) return false;
        extents_.push_back({offset, offset + kNodeSize + node.length});
        return true;
    }

    // Nodes are laid end to end: no reachable node may lie inside another
    // one's header or data, or a rewrite of one would change the other.
    void check_overlaps() {
        // Once sorted by start, comparing neighbours is enough to notice an overlap: a node that
        // runs into a later one also runs into the one right after it. Ends are exclusive, so 512
        // to 548 followed by a node at 548 is no overlap.
        std::sort(extents_.begin(), extents_.end());
        for (size_t i = 1; i < extents_.size(); ++i)
            if (extents_[i].first < extents_[i - 1].second)
                error(extents_[i].first, "the node lies inside the node at " + num(extents_[i - 1].first));
    }

    Record data(const Node& node) const {
        const auto from = bytes_.begin() + node.offset + kNodeSize;
        return Record(from, from + node.length);
    }

    // Records that the head chain broke at the node `at`, after `kept` groups had been kept.
    void lose_heads(int64_t at, int64_t kept) { out_.lost.push_back({true, 0, kept, at}); }

    void walk_heads(const Node& anchor) {
        std::set<int32_t> keys;
        Node prev = anchor;
        // A second stop beside visit(): nodes laid end to end take at least 36 bytes each, so a
        // sound chain cannot have more steps than this.
        const int64_t bound = size_ / kNodeSize;
        int64_t kept = 0;
        for (int64_t steps = 0; prev.head_next != -1; ++steps) {
            if (steps > bound) {
                error(prev.offset, "the head chain does not end");
                return lose_heads(prev.offset, kept);
            }
            Node head;
            if (!load(prev.head_next, prev.offset, "head_next", &head)) return lose_heads(prev.offset, kept);
            if (!visit(head)) {
                error(prev.offset, "head_next " + num(head.offset) + " leads to a node reached before (a cycle or a "
                                   "node in two chains)");
                return lose_heads(prev.offset, kept);
            }
            // A head is known by its group_prev of -1. Going on from a member would take the
            // middle of a group for a group of its own.
            if (head.group_prev != -1) {
                error(prev.offset, "head_next " + num(head.offset) + " leads to a group member (its group_prev is " +
                                       num(head.group_prev) + ")");
                return lose_heads(prev.offset, kept);
            }
            // A head with an unusable key is still walked with its whole group, so that its nodes
            // count as reached and the heads behind it are found; only its records are left out.
            bool keep = true;
            if (head.key == -1) {
                error(head.offset, "a group head with key -1, which only the anchor has");
                keep = false;
            } else if (!keys.insert(head.key).second) {
                error(head.offset, "a second head with key " + num(head.key));
                keep = false;
            }
            if (head.head_prev != prev.offset)
                back_link(head.offset, "head_prev " + num(head.head_prev) + ", expected " + num(prev.offset));
            walk_group(head, keep);
            if (keep) ++kept;
            prev = head;
        }
    }

    // Collects the head's record and then each member's, in chain order. A break keeps the records
    // gathered so far, and `keep` decides whether they go into the result or only the key goes
    // into dropped.
    void walk_group(const Node& head, bool keep) {
        CheckedGroup group;
        group.key = head.key;
        group.head_offset = head.offset;
        group.records.push_back(data(head));
        Node prev = head;
        const int64_t bound = size_ / kNodeSize;
        // Captures by reference, so it reports the record count and last good node at the moment
        // of the call. The count includes the head's record and is therefore at least 1.
        const auto lose = [&] { out_.lost.push_back({false, head.key, static_cast<int64_t>(group.records.size()), prev.offset}); };
        for (int64_t steps = 0; prev.group_next != -1; ++steps) {
            if (steps > bound) {
                error(prev.offset, "group " + num(head.key) + " does not end");
                lose();
                break;
            }
            Node member;
            if (!load(prev.group_next, prev.offset, "group_next", &member)) {
                lose();
                break;
            }
            if (!visit(member)) {
                error(prev.offset, "group_next " + num(member.offset) +
                                       " leads to a node reached before (a cycle or a node in two chains)");
                lose();
                break;
            }
            // A differing key is an error, but the member stays in the group: the links decide
            // where a record belongs, and the head's key names the group.
            if (member.key != head.key)
                error(member.offset, "a member with key " + num(member.key) + " in group " + num(head.key));
            if (member.group_prev == -1) {
                back_link(member.offset, "a member that looks like a head (group_prev -1)");
            } else if (member.group_prev != prev.offset) {
                back_link(member.offset, "group_prev " + num(member.group_prev) + ", expected " + num(prev.offset));
            }
            if (member.head_prev != -1 || member.head_next != -1)
                back_link(member.offset, "a member with head links (head_prev " + num(member.head_prev) +
                                             ", head_next " + num(member.head_next) + ")");
            group.records.push_back(data(member));
            prev = member;
        }
        if (keep)
            out_.groups.push_back(std::move(group));
        else
            out_.dropped.push_back(head.key);
    }

    const std::vector<uint8_t>& bytes_;
    const int64_t size_;
    const CheckMode mode_;
    CheckResult& out_;
    // Shared by the head walk and all group walks, so a node claimed by one chain is refused to
    // every other.
    std::set<int64_t> visited_;
    std::vector<std::pair<int64_t, int64_t>> extents_;  // [start, end) of each reachable node
};

}  // namespace

// Keys are unique in groups, as a second head with the same key is dropped. The pointer leads into
// this result and is null for an unknown key.
const CheckedGroup* CheckResult::group(int32_t key) const {
    for (const CheckedGroup& g : groups)
        if (g.key == key) return &g;
    return nullptr;
}

// Returns a copy; an unknown key gives an empty list.
std::vector<Record> CheckResult::records(int32_t key) const {
    const CheckedGroup* g = group(key);
    return g ? g->records : std::vector<Record>{};
}

std::string CheckResult::report() const {
    std::ostringstream out;
    for (const Finding& e : errors) out << "error: offset " << e.offset << ": " << e.what << '\n';
    for (const Finding& n : notes) out << "note: offset " << n.offset << ": " << n.what << '\n';
    return out.str();
}

CheckResult check_store(const std::vector<uint8_t>& bytes, CheckMode mode) {
    CheckResult result;
    Walker(bytes, mode, result).run();
    return result;
}

bool read_whole_file(const std::string& path, std::vector<uint8_t>* out) {
    out->clear();
    // The one way a data file is opened: never blocking, regular files only.
    const int fd = vek::open_regular(path.c_str(), O_RDONLY);
    if (fd < 0) return false;
    struct stat st;
    // The size only serves to reserve memory. The loop below reads until the end of the file, so a
    // failed fstat or a file that changes size does no harm here.
    if (::fstat(fd, &st) == 0 && st.st_size > 0) out->reserve(static_cast<size_t>(st.st_size));
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n == 0) break;
        if (n < 0) {
            // A read interrupted by a signal is tried again. Any other failure discards what was
            // read, so a caller never gets part of a file along with false.
            if (errno == EINTR) continue;
            ::close(fd);
            out->clear();
            return false;
        }
        out->insert(out->end(), chunk, chunk + n);
    }
    ::close(fd);
    return true;
}

// Drops the success flag: an unreadable file comes back as no bytes, just as an empty one does,
// and check_store then reports a header cut off at 0 bytes. Call read_whole_file where the two
// must be told apart.
std::vector<uint8_t> read_file_raw(const std::string& path) {
    std::vector<uint8_t> bytes;
    read_whole_file(path, &bytes);
    return bytes;
}

CheckResult check_store_file(const std::string& path, CheckMode mode) {
    return check_store(read_file_raw(path), mode);
}

}  // namespace verify
