#include "verify/salvage.h"

#include <algorithm>
#include <map>
#include <set>

namespace verify {
namespace {

constexpr int64_t kNodeSize = 36;
constexpr int64_t kAnchor = 512;
constexpr int64_t kFirstNode = kAnchor + kNodeSize;

struct Node {
    int32_t key, length, offset, group_prev, group_next, head_prev, head_next;
    bool is_head() const { return group_prev == -1; }
};

int32_t get32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                                (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24));
}

std::string num(int64_t v) { return std::to_string(v); }

class Salvager {
public:
    Salvager(const std::vector<uint8_t>& bytes, Salvage& out)
        : bytes_(bytes), size_(static_cast<int64_t>(bytes.size())), out_(out) {}

    void run() {
        scan();
        drop_overlapping();
        follow_head_chain();
        take_up_orphans();
        name_what_is_left();
        for (const CheckedGroup& g : out_.groups) out_.record_count += static_cast<int64_t>(g.records.size());
    }

private:
    Node at(int64_t q) const {
        const uint8_t* p = bytes_.data() + q;
        return {get32(p), get32(p + 4), get32(p + 8), get32(p + 12), get32(p + 16), get32(p + 20), get32(p + 24)};
    }

    // Every position whose 36 bytes read as a node that names it.
    void scan() {
        for (int64_t q = kFirstNode; q + kNodeSize <= size_; ++q) {
            if (get32(bytes_.data() + q + 8) != q) continue;
            const Node n = at(q);
            if (n.length < 0 || q + kNodeSize + n.length > size_ || n.key == -1) continue;
            nodes_.push_back(n);
        }
        if (size_ >= kFirstNode) {
            const Node anchor = at(kAnchor);
            anchor_ok_ = anchor.offset == kAnchor && anchor.key == -1 && anchor.length == 0;
            if (anchor_ok_) anchor_ = anchor;
        }
    }

    const Node* find(int64_t offset) const {
        const auto it = std::lower_bound(nodes_.begin(), nodes_.end(), offset,
                                         [](const Node& n, int64_t o) { return n.offset < o; });
        return it == nodes_.end() || it->offset != offset ? nullptr : &*it;
    }
    bool used(const Node* n) const { return used_[static_cast<size_t>(n - nodes_.data())] != 0; }
    void use(const Node* n, bool on = true) { used_[static_cast<size_t>(n - nodes_.data())] = on ? 1 : 0; }

    // Whether a node's forward link and the next node's back link name each
    // other.
    bool agrees(const Node& n) const {
        if (const Node* next = find(n.group_next); next && next->group_prev == n.offset) return true;
        if (const Node* prev = find(n.group_prev); prev && prev->group_next == n.offset) return true;
        if (const Node* next = find(n.head_next); next && next->head_prev == n.offset) return true;
        if (const Node* prev = find(n.head_prev); prev && prev->head_next == n.offset) return true;
        return n.is_head() && n.head_prev == kAnchor && anchor_ok_ && anchor_.head_next == n.offset;
    }

    // A node whose data runs over a node that agreeing links place in a
    // chain has a damaged length: its data is not its own.
    void drop_overlapping() {
        std::vector<int64_t> placed;  // ascending, as nodes_ is
        for (const Node& n : nodes_)
            if (agrees(n)) placed.push_back(n.offset);
        std::vector<Node> kept;
        for (const Node& n : nodes_) {
            const auto inside = std::upper_bound(placed.begin(), placed.end(), static_cast<int64_t>(n.offset));
            if (inside != placed.end() && *inside < n.offset + kNodeSize + n.length) {
                out_.lost.push_back("the node at offset " + num(n.offset) + ": its length " + num(n.length) +
                                    " runs over the node at offset " + num(*inside) + "; not kept");
                continue;
            }
            kept.push_back(n);
        }
        nodes_ = std::move(kept);
        used_.assign(nodes_.size(), 0);
    }

    Record data(const Node& n) const {
        const auto from = bytes_.begin() + n.offset + kNodeSize;
        return Record(from, from + n.length);
    }

    // Whether the forward link of `n` agrees with the node it leads to (or
    // ends the chain). A record deleted behind a node keeps its back link to
    // it, as the record that followed it does; only the live one still has
    // a forward link that its successor confirms.
    bool leads_on(const Node& n, int32_t link, bool heads) const {
        if (link == -1) return true;
        const Node* next = find(link);
        return next && (heads ? next->head_prev : next->group_prev) == n.offset;
    }

    // The one unused node that `pick` accepts, or null when there is none or
    // more than one.
    template <class Pick>
    const Node* only_unused(Pick pick) const {
        const Node* found = nullptr;
        for (const Node& n : nodes_) {
            if (used(&n) || !pick(n)) continue;
            if (found) return nullptr;
            found = &n;
        }
        return found;
    }

    // The node after `from` in its group: by its forward link when that
    // leads to an unused member of the group (or one whose back link
    // confirms it), else by the back link of the one member that names
    // `from`. Null at the end of the group or where nothing agrees; *broken
    // tells the second.
    const Node* next_member(const Node& from, int32_t key, bool* broken) {
        *broken = false;
        if (from.group_next == -1) return nullptr;
        const Node* next = find(from.group_next);
        if (next && !used(next) && !next->is_head() && (next->key == key || next->group_prev == from.offset)) {
            if (next->key != key)
                out_.repaired.push_back("offset " + num(next->offset) + ": a member with key " + num(next->key) +
                                        " in group " + num(key) + ", kept where its links place it");
            return next;
        }
        const Node* bridge = only_unused([&](const Node& n) {
            return !n.is_head() && n.group_prev == from.offset && n.key == key && leads_on(n, n.group_next, false);
        });
        if (bridge) {
            out_.repaired.push_back("offset " + num(from.offset) + ": group_next " + num(from.group_next) +
                                    " is broken; the chain goes on at offset " + num(bridge->offset) +
                                    ", whose group_prev names it");
            return bridge;
        }
        *broken = true;
        return nullptr;
    }

    // The head after `from` (the anchor when null).
    const Node* next_head(const Node* from, bool* broken) {
        *broken = false;
        const int64_t from_offset = from ? from->offset : kAnchor;
        const bool known = from != nullptr || anchor_ok_;
        const int32_t link = from ? from->head_next : anchor_.head_next;
        if (known && link == -1) return nullptr;
        if (known) {
            const Node* next = find(link);
            if (next && !used(next) && next->is_head()) return next;
        }
        const Node* bridge = only_unused(
            [&](const Node& n) { return n.is_head() && n.head_prev == from_offset && leads_on(n, n.head_next, true); });
        if (bridge) {
            out_.repaired.push_back("offset " + num(from_offset) + ": " +
                                    (known ? "head_next " + num(link) + " is broken" : std::string("the anchor is damaged")) +
                                    "; the head chain goes on at offset " + num(bridge->offset) +
                                    ", whose head_prev names it");
            return bridge;
        }
        *broken = true;
        return nullptr;
    }

    struct Chain {
        CheckedGroup group;
        std::vector<const Node*> nodes;
        bool broken_end = false;
    };

    // A group from `first` on, its key the one most of its nodes carry (a
    // damaged key in one node, the head's among them, is outvoted).
    Chain follow_group(const Node& first) {
        Chain c;
        const Node* n = &first;
        const int64_t bound = size_ / kNodeSize + 1;
        for (int64_t steps = 0; n && steps < bound; ++steps) {
            use(n);
            c.nodes.push_back(n);
            c.group.records.push_back(data(*n));
            n = next_member(*n, n->key, &c.broken_end);
        }
        std::map<int32_t, int> votes;
        for (const Node* m : c.nodes) ++votes[m->key];
        int32_t key = first.key;
        for (const auto& [k, count] : votes)
            if (count > votes[key]) key = k;
        if (key != first.key)
            out_.repaired.push_back("offset " + num(first.offset) + ": key " + num(first.key) + ", while the group's " +
                                    "other records carry " + num(key) + "; kept as group " + num(key));
        c.group.key = key;
        c.group.head_offset = first.offset;
        return c;
    }

    void keep(Chain chain, size_t where) {
        if (!keys_.insert(chain.group.key).second) {
            // A group whose key is taken by a kept one: both cannot be kept.
            for (const Node* n : chain.nodes) use(n, false);
            return;
        }
        broken_end_[chain.group.key] = chain.broken_end;
        out_.groups.insert(out_.groups.begin() + static_cast<std::ptrdiff_t>(where), std::move(chain.group));
    }

    // Heads from `first` (or the anchor's successor) on, each with its group.
    void follow_heads(const Node* first) {
        const Node* head = first;
        bool broken = false;
        if (!head) head = next_head(nullptr, &broken);
        const int64_t bound = size_ / kNodeSize + 1;
        for (int64_t steps = 0; head && steps < bound; ++steps) {
            keep(follow_group(*head), out_.groups.size());
            head = next_head(head, &broken);
        }
    }

    void follow_head_chain() { follow_heads(nullptr); }

    // Runs of nodes whose first node's back link names no node at all: what
    // a damaged node cut off from the chains it was in. A replaced or
    // deleted record can name the damaged node too; its forward link is
    // not confirmed by the node it leads to, which tells it apart.
    void take_up_orphans() {
        // Heads first, so that a run of members can be placed in front of
        // the heads that followed its lost head.
        for (const Node& n : nodes_) {
            const int64_t q = n.offset;
            if (used(&n) || !n.is_head() || n.head_prev == -1 || find(n.head_prev) || n.head_prev == kAnchor ||
                !leads_on(n, n.head_next, true))
                continue;
            out_.repaired.push_back("offset " + num(q) + ": head_prev " + num(n.head_prev) +
                                    " names no node; the heads from here on are kept after the others");
            follow_heads(&n);
        }
        for (const Node& n : nodes_) {
            const int64_t q = n.offset;
            if (used(&n) || n.is_head() || find(n.group_prev) || !leads_on(n, n.group_next, false)) continue;
            Chain chain = follow_group(n);
            const int32_t key = chain.group.key;
            auto same = std::find_if(out_.groups.begin(), out_.groups.end(),
                                     [&](const CheckedGroup& g) { return g.key == key; });
            if (same != out_.groups.end()) {
                if (!broken_end_[key]) {
                    for (const Node* m : chain.nodes) use(m, false);
                    continue;
                }
                out_.repaired.push_back("offset " + num(q) + ": group_prev " + num(n.group_prev) +
                                        " names no node; its records are kept at the end of group " + num(key));
                same->records.insert(same->records.end(), chain.group.records.begin(), chain.group.records.end());
                broken_end_[key] = chain.broken_end;
                continue;
            }
            // Its head is lost: the group stands where the head stood, in
            // front of the head whose head_prev names the same lost node.
            size_t where = out_.groups.size();
            for (size_t g = 0; g < out_.groups.size(); ++g) {
                const Node* head = find(out_.groups[g].head_offset);
                if (head && head->is_head() && head->head_prev == n.group_prev) where = g;
            }
            out_.repaired.push_back("offset " + num(q) + ": group_prev " + num(n.group_prev) +
                                    " names no node (a lost head); its records are kept as group " + num(key));
            keep(std::move(chain), where);
        }
    }

    void name_what_is_left() {
        for (const Node& n : nodes_) {
            if (used(&n)) continue;
            out_.lost.push_back("the record at offset " + num(n.offset) + " (group " + num(n.key) + ", " + num(n.length) +
                                " bytes): no chain leads to it (replaced, deleted or cut off); not kept");
        }
        // Stretches of the file that no node accounts for.
        std::vector<std::pair<int64_t, int64_t>> extents;
        for (const Node& n : nodes_) extents.push_back({n.offset, n.offset + kNodeSize + n.length});
        std::sort(extents.begin(), extents.end());
        int64_t covered = size_ >= kFirstNode ? kFirstNode : size_;
        if (!anchor_ok_ && size_ >= kAnchor) covered = kAnchor;
        for (const auto& [from, to] : extents) {
            if (from > covered) out_.lost.push_back("bytes " + num(covered) + " to " + num(from - 1) + ": no node");
            covered = std::max(covered, to);
        }
        if (covered < size_) out_.lost.push_back("bytes " + num(covered) + " to " + num(size_ - 1) + ": no node");
    }

    const std::vector<uint8_t>& bytes_;
    const int64_t size_;
    Salvage& out_;
    std::vector<Node> nodes_;  // every node found, by ascending offset
    std::vector<char> used_;   // per node of nodes_: taken by a chain
    std::set<int32_t> keys_;
    std::map<int32_t, bool> broken_end_;
    bool anchor_ok_ = false;
    Node anchor_{};
};

}  // namespace

Salvage salvage_store(const std::vector<uint8_t>& bytes) {
    Salvage out;
    Salvager(bytes, out).run();
    return out;
}

}  // namespace verify
