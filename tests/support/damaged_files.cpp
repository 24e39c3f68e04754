/*
 * Builds one small valid store and derives many altered copies from it: link fields set to a range
 * of wrong targets, changed offsets, lengths and keys, hand-made cycles and cross-links, and each
 * shorter length of the file. Each copy carries a name and the offsets its change involves, which
 * for most cases involving() collects from the altered node and the nodes linking to it.
 */
#include "tests/support/damaged_files.h"

#include <functional>

namespace testing_support {
namespace {

constexpr Field kLinks[] = {kGroupPrev, kGroupNext, kHeadPrev, kHeadNext};

// The nodes of `base` whose links name `node`.
std::vector<int32_t> linking_to(const DamageBase& base, int32_t node) {
    std::vector<int32_t> out;
    for (int32_t n : base.nodes)
        for (Field f : kLinks)
            if (base.image.get(n, f) == node) out.push_back(n);
    return out;
}

// For 1b in the base store this yields 1b, then 1a and 1c, whose links name it; offsets in `also`
// come first, and a node may appear twice.
std::vector<int32_t> involving(const DamageBase& base, int32_t node, std::vector<int32_t> also = {}) {
    also.push_back(node);
    for (int32_t n : linking_to(base, node)) also.push_back(n);
    return also;
}

}  // namespace

DamageBase::DamageBase() {
    std::vector<std::vector<int32_t>> o;
    image = build_store({{1, {text_bytes("1aaa"), text_bytes("1bbb"), text_bytes("1ccc")}},
                         {2, {text_bytes("2aaa"), text_bytes("2bbb")}}},
                        &o);
    // The order matters: n[0] is the anchor, n[1] to n[3] are 1a, 1b and 1c, n[4] and n[5] are 2a
    // and 2b; the cases below index by it.
    nodes = {kAnchor, o[0][0], o[0][1], o[0][2], o[1][0], o[1][1]};
}

std::vector<Damage> damaged_files() {
    const DamageBase base;
    const int32_t size = base.image.size();
    const auto& n = base.nodes;
    std::vector<Damage> out;
    // Each change works on a fresh copy, so damages do not add up. It runs before add returns,
    // which is why the lambdas may capture loop variables by reference.
    auto add = [&](std::string name, std::vector<int32_t> involved, const std::function<void(VekImage&)>& change) {
        VekImage im = base.image;
        change(im);
        out.push_back({std::move(name), im.bytes(), std::move(involved)});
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
                add(who + fname + " " + tname, involving(base, at, {target}),
                    [&, f = field, t = target](VekImage& im) { im.set(at, f, t); });
            }
        }
        add(who + "offset disagrees", involving(base, at), [&](VekImage& im) { im.set(at, kOffset, at + 40); });
        // size - at - 35 is the smallest length that does not fit: at + 36 + length comes to size
        // + 1.
        for (int32_t len : {INT32_MAX, size, size - at - 35, -1, INT32_MIN}) {
            add(who + "length " + std::to_string(len), involving(base, at),
                [&, len](VekImage& im) { im.set(at, kLength, len); });
        }
        // 2a and 2b already have key 2, so for them the copy equals the base.
        add(who + "key 2", involving(base, at), [&](VekImage& im) { im.set(at, kKey, 2); });
        add(who + "key -1", involving(base, at), [&](VekImage& im) { im.set(at, kKey, -1); });
    }
    // Cycles of two nodes, forward and back, in each chain.
    add("head chain 2a -> 1a", {n[4], n[1]}, [&](VekImage& im) { im.set(n[4], kHeadNext, n[1]); });
    add("head chain 1a -> anchor", {n[1], kAnchor}, [&](VekImage& im) { im.set(n[1], kHeadNext, kAnchor); });
    add("head chain back 1a <- 2a <- 1a", {n[1], n[4]}, [&](VekImage& im) { im.set(n[1], kHeadPrev, n[4]); });
    add("group chain 1b -> 1a", {n[2], n[1]}, [&](VekImage& im) { im.set(n[2], kGroupNext, n[1]); });
    add("group chain 1c -> 1b", {n[3], n[2]}, [&](VekImage& im) { im.set(n[3], kGroupNext, n[2]); });
    add("group chain 2b -> 2a", {n[5], n[4]}, [&](VekImage& im) { im.set(n[5], kGroupNext, n[4]); });
    add("group chain back 1b <-> 1c", {n[2], n[3]}, [&](VekImage& im) { im.set(n[2], kGroupPrev, n[3]); });
    add("group chain 1c -> 2a", {n[3], n[4]}, [&](VekImage& im) { im.set(n[3], kGroupNext, n[4]); });
    add("head chain into a member", {kAnchor, n[2]}, [&](VekImage& im) { im.set(kAnchor, kHeadNext, n[2]); });
    add("two heads with key 1", {n[4]}, [&](VekImage& im) { im.set(n[4], kKey, 1); });
    // Every truncation of the valid file.
    for (int32_t len = 0; len < size; ++len) {
        std::vector<int32_t> involved;
        if (len < kAnchor) {
            involved = {0};
        } else {
            int32_t cut = kAnchor;
            // The last node starting at or before the cut wins, which relies on n ascending; a cut
            // exactly at a node's start picks that node, though none of its bytes remain.
            for (int32_t node : n)
                if (node <= len) cut = node;
            involved = involving(base, cut);
        }
        out.push_back({"truncated to " + std::to_string(len),
                       Bytes(base.image.bytes().begin(), base.image.bytes().begin() + len), std::move(involved)});
    }
    return out;
}

}  // namespace testing_support
