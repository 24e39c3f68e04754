// Hand-built VEK file images for tests: node bytes written field by field,
// independently of the store's own encoder, so that tests can check the
// store's bytes against them and can build damaged files.
#ifndef PELUMO_TESTS_SUPPORT_VEK_BUILDER_H
#define PELUMO_TESTS_SUPPORT_VEK_BUILDER_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace testing_support {

using Bytes = std::vector<uint8_t>;

// Byte position of each field inside a 36-byte node header.
enum Field : int32_t {
    kKey = 0,
    kLength = 4,
    kOffset = 8,
    kGroupPrev = 12,
    kGroupNext = 16,
    kHeadPrev = 20,
    kHeadNext = 24,
    kReserved = 28,
};

inline constexpr int32_t kAnchor = 512;
inline constexpr int32_t kNode = 36;

// Little-endian 32-bit access at a byte position.
int32_t get32(const Bytes& bytes, size_t pos);
void put32(Bytes& bytes, size_t pos, int32_t value);

// The bytes of a text, without terminator.
Bytes text_bytes(std::string_view text);

// A VEK file image. The default one is a new file: header and anchor.
class VekImage {
public:
    VekImage();
    explicit VekImage(Bytes bytes) : bytes_(std::move(bytes)) {}

    // Appends a node with its data; returns the node's offset.
    int32_t append(int32_t key, const Bytes& data, int32_t group_prev = -1, int32_t group_next = -1,
                   int32_t head_prev = -1, int32_t head_next = -1);

    int32_t get(int32_t node, Field field) const { return get32(bytes_, static_cast<size_t>(node + field)); }
    void set(int32_t node, Field field, int32_t value) { put32(bytes_, static_cast<size_t>(node + field), value); }

    int32_t size() const { return static_cast<int32_t>(bytes_.size()); }
    const Bytes& bytes() const { return bytes_; }
    Bytes& bytes() { return bytes_; }
    void save(const std::string& path) const;

private:
    Bytes bytes_;
};

// A well-formed store holding `groups` in head-chain order, each group's
// records in chain order. The nodes lie in the file in that same order.
// When `offsets` is given it receives each record's node offset, group by
// group.
struct GroupContents {
    int32_t key;
    std::vector<Bytes> records;
};
VekImage build_store(const std::vector<GroupContents>& groups, std::vector<std::vector<int32_t>>* offsets = nullptr);

}  // namespace testing_support

#endif
