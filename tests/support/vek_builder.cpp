/*
 * Builds store files in memory. VekImage starts as 512 header bytes and an anchor node, append
 * adds nodes at the end, and build_store then joins them by patching their link fields through
 * set. Integers pass through put32 and get32, whose checked access throws on a position past the
 * end.
 */
#include "tests/support/vek_builder.h"

#include "tests/support/temp_dir.h"

namespace testing_support {

int32_t get32(const Bytes& bytes, size_t pos) {
    const uint32_t u = static_cast<uint32_t>(bytes.at(pos)) | (static_cast<uint32_t>(bytes.at(pos + 1)) << 8) |
                       (static_cast<uint32_t>(bytes.at(pos + 2)) << 16) |
                       (static_cast<uint32_t>(bytes.at(pos + 3)) << 24);
    return static_cast<int32_t>(u);
}

void put32(Bytes& bytes, size_t pos, int32_t value) {
    const auto u = static_cast<uint32_t>(value);
    for (size_t i = 0; i < 4; ++i) bytes.at(pos + i) = static_cast<uint8_t>(u >> (8 * i));
}

Bytes text_bytes(std::string_view text) { return Bytes(text.begin(), text.end()); }

VekImage::VekImage() : bytes_(kAnchor, 0) {
    bytes_[0] = 'V';
    bytes_[1] = 'E';
    bytes_[2] = 'K';
    bytes_[4] = 1;
    // Lands at offset 512, which is kAnchor, because bytes_ is exactly that long here; a new image
    // is 548 bytes.
    append(-1, {});
}

int32_t VekImage::append(int32_t key, const Bytes& data, int32_t group_prev, int32_t group_next, int32_t head_prev,
                         int32_t head_next) {
    // The old end is the new node's offset, so it is read before the resize.
    const int32_t at = size();
    bytes_.resize(bytes_.size() + kNode, 0);
    set(at, kKey, key);
    set(at, kLength, static_cast<int32_t>(data.size()));
    set(at, kOffset, at);
    set(at, kGroupPrev, group_prev);
    set(at, kGroupNext, group_next);
    set(at, kHeadPrev, head_prev);
    set(at, kHeadNext, head_next);
    bytes_.insert(bytes_.end(), data.begin(), data.end());
    return at;
}

void VekImage::save(const std::string& path) const { write_file(path, bytes_); }

VekImage build_store(const std::vector<GroupContents>& groups, std::vector<std::vector<int32_t>>* offsets) {
    VekImage image;
    std::vector<std::vector<int32_t>> at;
    for (const GroupContents& group : groups) {
        at.emplace_back();
        for (const Bytes& record : group.records) at.back().push_back(image.append(group.key, record));
    }
    // Only the first node of a group joins the head chain. With one-byte records in groups of two
    // and one, the nodes lie at 548, 585 and 622: the heads run 512, 548, 622, and 585 hangs off
    // 548.
    int32_t prev_head = kAnchor;
    for (const auto& nodes : at) {
        // An empty group has no node to link, but its empty entry stays in `at`, so offsets still
        // match the groups by index.
        if (nodes.empty()) continue;
        image.set(prev_head, kHeadNext, nodes.front());
        image.set(nodes.front(), kHeadPrev, prev_head);
        prev_head = nodes.front();
        for (size_t i = 1; i < nodes.size(); ++i) {
            image.set(nodes[i - 1], kGroupNext, nodes[i]);
            image.set(nodes[i], kGroupPrev, nodes[i - 1]);
        }
    }
    if (offsets != nullptr) *offsets = at;
    return image;
}

}  // namespace testing_support
