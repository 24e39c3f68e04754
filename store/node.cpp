// Node-level steps: byte conversion, checked stream access and the walks
// along the head chain and the group chains.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "store/vek_internal.h"

namespace vek::internal {

namespace {

void put32(uint8_t* p, int32_t v) {
    const auto u = static_cast<uint32_t>(v);
    p[0] = static_cast<uint8_t>(u);
    p[1] = static_cast<uint8_t>(u >> 8);
    p[2] = static_cast<uint8_t>(u >> 16);
    p[3] = static_cast<uint8_t>(u >> 24);
}

int32_t get32(const uint8_t* p) {
    const uint32_t u = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                       (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
    return static_cast<int32_t>(u);
}

}  // namespace

void encode_node(const VekNode& node, uint8_t out[VEK_NODE_SIZE]) {
    put32(out + 0, node.key);
    put32(out + 4, node.length);
    put32(out + 8, node.offset);
    put32(out + 12, node.group_prev);
    put32(out + 16, node.group_next);
    put32(out + 20, node.head_prev);
    put32(out + 24, node.head_next);
    std::memcpy(out + 28, node.reserved, sizeof node.reserved);
}

VekNode decode_node(const uint8_t in[VEK_NODE_SIZE]) {
    VekNode node{};
    node.key = get32(in + 0);
    node.length = get32(in + 4);
    node.offset = get32(in + 8);
    node.group_prev = get32(in + 12);
    node.group_next = get32(in + 16);
    node.head_prev = get32(in + 20);
    node.head_next = get32(in + 24);
    std::memcpy(node.reserved, in + 28, sizeof node.reserved);
    return node;
}

VekNode fresh_node(int32_t key, int32_t length) {
    VekNode node{};
    node.key = key;
    node.length = length;
    node.offset = -1;
    node.group_prev = node.group_next = node.head_prev = node.head_next = -1;
    return node;
}

bool is_open(const VekHandle* handle) { return handle != nullptr && handle->file != nullptr; }

// How far a read-only stream moves forward by reading instead of seeking:
// one buffer of the handle's stream (VEK_STREAM_BUFFER bytes), so that such
// a step costs at most one refill.
constexpr int64_t kReadAhead = VEK_STREAM_BUFFER;

int32_t seek_to(VekHandle* handle, int64_t offset) {
    if (!is_open(handle) || offset < 0) return VEK_EIO;
    // glibc's fseek makes a system call even when the target lies in the
    // buffer (it re-syncs the descriptor's offset), and a miss adds a read.
    // A read-only stream never writes, so it may move forward by reading
    // instead: nothing at all when it is already there, a copy from the
    // buffer for a short step, a plain refill (no lseek) otherwise. ftell
    // makes no system call once the stream knows its offset (vek_open
    // seeks first so that it does).
    if (handle->mode == VEK_MODE_READONLY && !std::feof(handle->file)) {
        const int64_t at = tell(handle);
        if (at < 0) return VEK_EIO;
        if (offset >= at && offset - at <= kReadAhead) {
            uint8_t skipped[kReadAhead];
            return read_block(handle, skipped, offset - at);
        }
    }
    return std::fseek(handle->file, static_cast<long>(offset), SEEK_SET) == 0 ? VEK_OK : VEK_EIO;
}

int32_t seek_end(VekHandle* handle) {
    if (!is_open(handle)) return VEK_EIO;
    return std::fseek(handle->file, 0, SEEK_END) == 0 ? VEK_OK : VEK_EIO;
}

int64_t tell(VekHandle* handle) {
    if (!is_open(handle)) return -1;
    return std::ftell(handle->file);
}

int32_t read_block(VekHandle* handle, void* buffer, int64_t n) {
    if (!is_open(handle) || n < 0) return VEK_EIO;
    if (n == 0) return VEK_OK;
    const size_t want = static_cast<size_t>(n);
    return std::fread(buffer, 1, want, handle->file) == want ? VEK_OK : VEK_EIO;
}

int32_t write_block(VekHandle* handle, const void* data, int64_t n) {
    if (!is_open(handle) || n < 0) return VEK_EIO;
    if (n == 0) return VEK_OK;
    const size_t want = static_cast<size_t>(n);
    return std::fwrite(data, 1, want, handle->file) == want ? VEK_OK : VEK_EIO;
}

int32_t check_writable(const VekHandle* handle) {
    if (!is_open(handle)) return VEK_EINVAL;
    if (handle->mode == VEK_MODE_READONLY) return VEK_EREADONLY;
    return VEK_OK;
}

int32_t flush(VekHandle* handle) {
    if (!is_open(handle)) return VEK_EIO;
    return std::fflush(handle->file) == 0 ? VEK_OK : VEK_EIO;
}

int32_t sync(VekHandle* handle) {
    if (flush(handle) != VEK_OK) return VEK_EIO;
    int rc;
    while ((rc = ::fdatasync(::fileno(handle->file))) != 0 && errno == EINTR) {
    }
    return rc == 0 ? VEK_OK : VEK_EIO;
}

int32_t sync_directory_of(const char* path) {
    const std::string name(path);
    const size_t slash = name.rfind('/');
    const std::string directory = slash == std::string::npos ? "." : slash == 0 ? "/" : name.substr(0, slash);
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return VEK_EIO;
    int rc;
    while ((rc = ::fsync(fd)) != 0 && errno == EINTR) {
    }
    ::close(fd);
    return rc == 0 ? VEK_OK : VEK_EIO;
}

bool pread_all(int fd, void* out, int64_t n, int64_t offset) {
    auto* p = static_cast<uint8_t*>(out);
    while (n > 0) {
        const ssize_t got = ::pread(fd, p, static_cast<size_t>(n), static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= got;
        offset += got;
    }
    return true;
}

bool reaches(VekHandle* handle, int64_t end) {
    if (end <= handle->size) return true;
    // A writer's own appends keep its size up to date, and the write lock
    // keeps every other writer out while it works.
    if (handle->mode != VEK_MODE_READONLY) return false;
    struct stat st{};
    if (::fstat(::fileno(handle->file), &st) != 0) return false;
    const int64_t now = st.st_size;
    if (now < end) return false;
    if (handle->map != nullptr) {
        handle->map = remap_file(handle->map, handle->size, now);
        // Without a wider map the stream reads on; its buffer may hold bytes
        // from before the writer's change, so it starts afresh.
        if (handle->map == nullptr && std::fseek(handle->file, 0, SEEK_SET) != 0) return false;
    }
    handle->size = now;
    return true;
}

int64_t max_steps(const VekHandle* handle) { return handle->size / VEK_NODE_SIZE; }

int32_t read_at(VekHandle* handle, int64_t offset, void* out, int64_t n, Via via) {
    if (!is_open(handle) || offset < 0 || n < 0) return VEK_EIO;
    if (handle->map != nullptr) {
        // The map holds exactly the first `size` bytes of the file.
        if (offset + n > handle->size) return VEK_EIO;
        if (via == Via::direct) return pread_all(::fileno(handle->file), out, n, offset) ? VEK_OK : VEK_EIO;
        // The first touch of a page of the map costs more than a pread of a
        // header (the kernel maps the pages around it too), every later one
        // almost nothing. A walk that touches few headers of a large file
        // (the chain of one category among many) is cheapest in preads; one
        // that comes back to the same pages (a long chain, end to end or
        // spread through the file) in the map. So the first reads of a
        // handle are preads, and once their number reaches half the file's
        // pages, the map's one-time cost, the rest go through the map: never
        // much more than the cheaper of the two ways.
        if (handle->direct_reads < handle->size / kPageSize / 2) {
            ++handle->direct_reads;
            return pread_all(::fileno(handle->file), out, n, offset) ? VEK_OK : VEK_EIO;
        }
        return copy_mapped(out, handle->map + offset, static_cast<size_t>(n)) ? VEK_OK : VEK_EIO;
    }
    const int32_t rc = seek_to(handle, offset);
    if (rc != VEK_OK) return rc;
    return read_block(handle, out, n);
}

int32_t read_node(VekHandle* handle, int64_t offset, VekNode* out, Via via) {
    if (!is_open(handle)) return VEK_EIO;
    // A header lies wholly after the file header and inside the file.
    if (offset < VEK_ANCHOR_OFFSET || !reaches(handle, offset + VEK_NODE_SIZE)) return VEK_EIO;
    // The header is copied before it is checked: a map shows what another
    // program writes meanwhile, and the checks must hold for the bytes used.
    uint8_t bytes[VEK_NODE_SIZE];
    const int32_t rc = read_at(handle, offset, bytes, VEK_NODE_SIZE, via);
    if (rc != VEK_OK) return rc;
    const VekNode node = decode_node(bytes);
    if (node.offset != offset) return VEK_EIO;
    if (node.length < 0 || !reaches(handle, offset + VEK_NODE_SIZE + node.length)) return VEK_EIO;
    *out = node;
    return VEK_OK;
}

int32_t write_node(VekHandle* handle, const VekNode& node) {
    int32_t rc = seek_to(handle, node.offset);
    if (rc != VEK_OK) return rc;
    uint8_t bytes[VEK_NODE_SIZE];
    encode_node(node, bytes);
    return write_block(handle, bytes, VEK_NODE_SIZE);
}

int32_t append_node(VekHandle* handle, VekNode* node, const void* data) {
    int32_t rc = seek_end(handle);
    if (rc != VEK_OK) return rc;
    const int64_t at = tell(handle);
    if (at < VEK_ANCHOR_OFFSET) return VEK_EIO;
    // Offsets are 32-bit on disk: the whole node must end within reach.
    if (at + VEK_NODE_SIZE + node->length > INT32_MAX) {
        errno = EFBIG;  // the cause the caller reports
        return VEK_EIO;
    }
    node->offset = static_cast<int32_t>(at);
    uint8_t bytes[VEK_NODE_SIZE];
    encode_node(*node, bytes);
    rc = write_block(handle, bytes, VEK_NODE_SIZE);
    if (rc != VEK_OK) return rc;
    rc = write_block(handle, data, node->length);
    if (rc != VEK_OK) return rc;
    handle->size = at + VEK_NODE_SIZE + node->length;
    return VEK_OK;
}

int32_t next_head(VekHandle* handle, VekNode* node) {
    // Every caller steps from the anchor or from a node it has checked to
    // be a head: a node that is none here is an anchor with a group_prev,
    // which only damage gives it.
    if (!is_head(*node)) return VEK_EIO;
    if (node->head_next == -1) return VEK_ENOTFOUND;
    return read_node(handle, node->head_next, node);
}

int32_t next_in_group(VekHandle* handle, VekNode* node) {
    if (node->group_next == -1) return VEK_EEND;
    return read_node(handle, node->group_next, node);
}

int32_t read_anchor(VekHandle* handle, VekNode* out) {
    if (!is_open(handle)) return VEK_EINVAL;
    return read_node(handle, VEK_ANCHOR_OFFSET, out);
}

int32_t find_head(VekHandle* handle, int32_t key, VekNode* out) {
    if (!is_open(handle) || key == -1) return VEK_EINVAL;
    return walk_heads(handle, [key](const VekNode& head) { return head.key == key; }, out);
}

int32_t find_head_between(VekHandle* handle, int32_t first, int32_t last, VekNode* out) {
    if (!is_open(handle) || first > last) return VEK_EINVAL;
    return walk_heads(
        handle,
        [first, last](const VekNode& head) {
            return head.offset != VEK_ANCHOR_OFFSET && head.key >= first && head.key <= last;
        },
        out);
}

int32_t group_tail(VekHandle* handle, int32_t key, VekNode* out) {
    VekNode node;
    int32_t rc = find_head(handle, key, &node);
    if (rc == VEK_ENOTFOUND) *out = node;  // the last head, where a new group goes
    if (rc != VEK_OK) return rc;
    for (int64_t steps = 0; node.group_next != -1; ++steps) {
        if (steps >= max_steps(handle)) return VEK_EIO;
        rc = next_in_group(handle, &node);
        if (rc != VEK_OK) return rc;
    }
    *out = node;
    return VEK_OK;
}

}  // namespace vek::internal
