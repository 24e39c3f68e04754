// Appending many records with one pass of writes and one link write.
#include <cstring>
#include <set>
#include <vector>

#include "store/vek_internal.h"

using namespace vek::internal;

namespace {

// Collects node bytes and hands them to the stream in large blocks.
class Stager {
public:
    explicit Stager(VekHandle* handle) : handle_(handle) { buffer_.reserve(kBlock); }

    int32_t node(const VekNode& node, const void* data) {
        uint8_t header[VEK_NODE_SIZE];
        encode_node(node, header);
        int32_t rc = put(header, VEK_NODE_SIZE);
        return rc == VEK_OK ? put(data, node.length) : rc;
    }

    int32_t finish() { return drain(); }

private:
    static constexpr size_t kBlock = 64 * 1024;

    int32_t put(const void* data, int64_t n) {
        const auto* p = static_cast<const uint8_t*>(data);
        while (n > 0) {
            const size_t room = kBlock - buffer_.size();
            const size_t take = static_cast<size_t>(n) < room ? static_cast<size_t>(n) : room;
            buffer_.insert(buffer_.end(), p, p + take);
            p += take;
            n -= static_cast<int64_t>(take);
            if (buffer_.size() == kBlock) {
                const int32_t rc = drain();
                if (rc != VEK_OK) return rc;
            }
        }
        return VEK_OK;
    }

    int32_t drain() {
        const int32_t rc = write_block(handle_, buffer_.data(), static_cast<int64_t>(buffer_.size()));
        buffer_.clear();
        return rc;
    }

    VekHandle* handle_;
    std::vector<uint8_t> buffer_;
};

int32_t check_records(int32_t count, const vek::Slice* records) {
    if (count < 0 || (count > 0 && records == nullptr)) return VEK_EINVAL;
    for (int32_t i = 0; i < count; ++i)
        if (records[i].data == nullptr || records[i].length < 0) return VEK_EINVAL;
    return VEK_OK;
}

// Bytes the records take as nodes.
int64_t span(int32_t count, const vek::Slice* records) {
    int64_t bytes = 0;
    for (int32_t i = 0; i < count; ++i) bytes += VEK_NODE_SIZE + records[i].length;
    return bytes;
}

// The position where appended nodes start, after checking that `bytes` more
// stay within the reach of 32-bit offsets.
int32_t end_of_file(VekHandle* handle, int64_t bytes, int64_t* at) {
    int32_t rc = seek_end(handle);
    if (rc != VEK_OK) return rc;
    *at = tell(handle);
    if (*at < VEK_ANCHOR_OFFSET + VEK_NODE_SIZE) return VEK_EIO;
    if (*at + bytes > INT32_MAX) return VEK_EINVAL;
    return VEK_OK;
}

// Writes the records of one group as a chain starting at `at`. The first
// node takes `first` as it is given (links to the outside already set),
// apart from its offset and group_next.
int32_t stage_chain(Stager& out, VekNode first, int64_t at, int32_t key, int32_t count, const vek::Slice* records) {
    VekNode node = first;
    for (int32_t i = 0; i < count; ++i) {
        if (i > 0) {
            const int32_t prev = node.offset;
            node = fresh_node(key, records[i].length);
            node.group_prev = prev;
        }
        node.length = records[i].length;
        node.offset = static_cast<int32_t>(at);
        at += VEK_NODE_SIZE + records[i].length;
        node.group_next = i + 1 < count ? static_cast<int32_t>(at) : -1;
        const int32_t rc = out.node(node, records[i].data);
        if (rc != VEK_OK) return rc;
    }
    return VEK_OK;
}

}  // namespace

int32_t vek::append_records(VekHandle* handle, int32_t key, int32_t count, const Slice* records) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (key == -1) return VEK_EINVAL;
    if ((rc = check_records(count, records)) != VEK_OK) return rc;
    if (count == 0) return VEK_OK;
    if (span(count, records) > INT32_MAX) return VEK_EINVAL;

    VekNode pred;
    rc = group_tail(handle, key, &pred);
    const bool founding = rc == VEK_ENOTFOUND;  // pred is then the last head
    if (rc != VEK_OK && !founding) return rc;
    int64_t at = 0;
    if ((rc = end_of_file(handle, span(count, records), &at)) != VEK_OK) return rc;

    VekNode first = fresh_node(key, records[0].length);
    if (founding)
        first.head_prev = pred.offset;
    else
        first.group_prev = pred.offset;
    Stager out(handle);
    if ((rc = stage_chain(out, first, at, key, count, records)) != VEK_OK) return rc;
    if ((rc = out.finish()) != VEK_OK) return rc;
    handle->size = at + span(count, records);
    if (founding)
        pred.head_next = static_cast<int32_t>(at);
    else
        pred.group_next = static_cast<int32_t>(at);
    if ((rc = write_node(handle, pred)) != VEK_OK) return rc;
    return flush(handle);
}

int32_t vek::append_groups(VekHandle* handle, int32_t count, const NewGroup* groups) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (count < 0 || (count > 0 && groups == nullptr)) return VEK_EINVAL;
    std::set<int32_t> keys;
    int64_t bytes = 0;
    for (int32_t g = 0; g < count; ++g) {
        const NewGroup& group = groups[g];
        if (group.key == -1 || group.count < 1 || !keys.insert(group.key).second) return VEK_EINVAL;
        if ((rc = check_records(group.count, group.records)) != VEK_OK) return rc;
        bytes += span(group.count, group.records);
        if (bytes > INT32_MAX) return VEK_EINVAL;
    }
    if (count == 0) return VEK_OK;

    // One walk to the last head, checking on the way that no new key is
    // taken.
    VekNode last;
    if ((rc = read_anchor(handle, &last)) != VEK_OK) return rc;
    for (int64_t steps = 0; last.head_next != -1; ++steps) {
        if (steps >= max_steps(handle)) return VEK_EIO;
        if ((rc = next_head(handle, &last)) != VEK_OK) return rc;
        if (!is_head(last)) return VEK_EIO;
        if (keys.count(last.key) != 0) return VEK_EINVAL;
    }
    int64_t at = 0;
    if ((rc = end_of_file(handle, bytes, &at)) != VEK_OK) return rc;

    Stager out(handle);
    const int64_t start = at;
    int32_t prev_head = last.offset;
    for (int32_t g = 0; g < count; ++g) {
        const NewGroup& group = groups[g];
        const int64_t size = span(group.count, group.records);
        VekNode head = fresh_node(group.key, group.records[0].length);
        head.head_prev = prev_head;
        head.head_next = g + 1 < count ? static_cast<int32_t>(at + size) : -1;
        if ((rc = stage_chain(out, head, at, group.key, group.count, group.records)) != VEK_OK) return rc;
        prev_head = static_cast<int32_t>(at);
        at += size;
    }
    if ((rc = out.finish()) != VEK_OK) return rc;
    handle->size = at;
    last.head_next = static_cast<int32_t>(start);
    if ((rc = write_node(handle, last)) != VEK_OK) return rc;
    return flush(handle);
}
