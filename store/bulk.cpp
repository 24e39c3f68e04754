// Appending many records with one pass of writes and one link write.
#include <cerrno>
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

// A refusal of records that would end past the reach of 32-bit offsets.
int32_t too_large() {
    errno = EFBIG;  // the cause the caller reports
    return VEK_EINVAL;
}

// The position where appended nodes start, after checking that `bytes` more
// stay within the reach of 32-bit offsets.
int32_t end_of_file(VekHandle* handle, int64_t bytes, int64_t* at) {
    int32_t rc = seek_end(handle);
    if (rc != VEK_OK) return rc;
    *at = tell(handle);
    if (*at < VEK_ANCHOR_OFFSET + VEK_NODE_SIZE) return VEK_EIO;
    if (*at + bytes > INT32_MAX) return too_large();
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
    if (span(count, records) > INT32_MAX) return too_large();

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
    if ((rc = sync(handle)) != VEK_OK) return rc;
    if (founding)
        pred.head_next = static_cast<int32_t>(at);
    else
        pred.group_next = static_cast<int32_t>(at);
    if ((rc = write_node(handle, pred)) != VEK_OK) return rc;
    return sync(handle);
}

namespace {

// Checks new groups: each has records, a key that is not -1 and not
// `other`, and no two share a key. Adds the bytes they take to *bytes.
int32_t check_groups(int32_t count, const vek::NewGroup* groups, int32_t other, std::set<int32_t>* keys,
                     int64_t* bytes) {
    if (count < 0 || (count > 0 && groups == nullptr)) return VEK_EINVAL;
    for (int32_t g = 0; g < count; ++g) {
        const vek::NewGroup& group = groups[g];
        if (group.key == -1 || group.key == other || group.count < 1 || !keys->insert(group.key).second)
            return VEK_EINVAL;
        const int32_t rc = check_records(group.count, group.records);
        if (rc != VEK_OK) return rc;
        *bytes += span(group.count, group.records);
        if (*bytes > INT32_MAX) return too_large();
    }
    return VEK_OK;
}

// One walk of the head chain to its last head, checking on the way that no
// key in `keys` is taken; the head with key `wanted` (when not -1) is kept
// in *found and *has_found set.
int32_t walk_to_last_head(VekHandle* handle, const std::set<int32_t>& keys, int32_t wanted, VekNode* last,
                          VekNode* found, bool* has_found) {
    *has_found = false;
    int32_t rc = read_anchor(handle, last);
    if (rc != VEK_OK) return rc;
    for (int64_t steps = 0; last->head_next != -1; ++steps) {
        if (steps >= max_steps(handle)) return VEK_EIO;
        if ((rc = next_head(handle, last)) != VEK_OK) return rc;
        if (!is_head(*last)) return VEK_EIO;
        if (keys.count(last->key) != 0) return VEK_EINVAL;
        if (wanted != -1 && last->key == wanted) {
            *found = *last;
            *has_found = true;
        }
    }
    return VEK_OK;
}

// Writes new groups as heads chained one after another from `at`, the
// first one's head_prev being `prev_head`. Returns the offset after them.
int32_t stage_groups(Stager& out, int64_t* at, int32_t prev_head, int32_t count, const vek::NewGroup* groups) {
    for (int32_t g = 0; g < count; ++g) {
        const vek::NewGroup& group = groups[g];
        const int64_t size = span(group.count, group.records);
        VekNode head = fresh_node(group.key, group.records[0].length);
        head.head_prev = prev_head;
        head.head_next = g + 1 < count ? static_cast<int32_t>(*at + size) : -1;
        const int32_t rc = stage_chain(out, head, *at, group.key, group.count, group.records);
        if (rc != VEK_OK) return rc;
        prev_head = static_cast<int32_t>(*at);
        *at += size;
    }
    return VEK_OK;
}

// The tail of the group whose head is `head`.
int32_t tail_of(VekHandle* handle, VekNode head, VekNode* tail) {
    for (int64_t steps = 0; head.group_next != -1; ++steps) {
        if (steps >= max_steps(handle)) return VEK_EIO;
        const int32_t rc = next_in_group(handle, &head);
        if (rc != VEK_OK) return rc;
    }
    *tail = head;
    return VEK_OK;
}

}  // namespace

int32_t vek::append_groups(VekHandle* handle, int32_t count, const NewGroup* groups) {
    return append_with_groups(handle, -1, 0, nullptr, count, groups);
}

int32_t vek::append_with_groups(VekHandle* handle, int32_t key, int32_t count, const Slice* records,
                                int32_t group_count, const NewGroup* groups) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (key == -1 && count != 0) return VEK_EINVAL;
    if ((rc = check_records(count, records)) != VEK_OK) return rc;
    std::set<int32_t> keys;
    int64_t bytes = span(count, records);
    if (bytes > INT32_MAX) return too_large();
    if ((rc = check_groups(group_count, groups, key, &keys, &bytes)) != VEK_OK) return rc;
    if (count == 0 && group_count == 0) return VEK_OK;

    VekNode last;
    VekNode head;
    bool has_head = false;
    if ((rc = walk_to_last_head(handle, keys, count > 0 ? key : -1, &last, &head, &has_head)) != VEK_OK) return rc;
    // Records for a group that does not exist yet found it, as the first of
    // the new groups: then everything hangs from the last head, one link.
    std::vector<NewGroup> all;
    if (count > 0 && !has_head) all.push_back({key, count, records});
    all.insert(all.end(), groups, groups + group_count);
    VekNode tail;
    if (has_head && (rc = tail_of(handle, head, &tail)) != VEK_OK) return rc;
    int64_t at = 0;
    if ((rc = end_of_file(handle, bytes, &at)) != VEK_OK) return rc;

    Stager out(handle);
    const int64_t records_at = at;
    if (has_head) {
        VekNode first = fresh_node(key, records[0].length);
        first.group_prev = tail.offset;
        if ((rc = stage_chain(out, first, at, key, count, records)) != VEK_OK) return rc;
        at += span(count, records);
    }
    const int64_t groups_at = at;
    if ((rc = stage_groups(out, &at, last.offset, static_cast<int32_t>(all.size()), all.data())) != VEK_OK)
        return rc;
    if ((rc = out.finish()) != VEK_OK) return rc;
    handle->size = at;
    if ((rc = sync(handle)) != VEK_OK) return rc;
    if (!all.empty()) {
        // The new groups first: no category names their keys yet, so no
        // reader that goes by the categories sees them.
        last.head_next = static_cast<int32_t>(groups_at);
        if ((rc = write_node(handle, last)) != VEK_OK) return rc;
        if ((rc = sync(handle)) != VEK_OK) return rc;
        if (tail.offset == last.offset && has_head) tail.head_next = last.head_next;
    }
    if (has_head) {
        // The one write that shows the records, and with them the groups.
        tail.group_next = static_cast<int32_t>(records_at);
        if ((rc = write_node(handle, tail)) != VEK_OK) return rc;
        if ((rc = sync(handle)) != VEK_OK) return rc;
    }
    return VEK_OK;
}

int32_t vek::unlink_group(VekHandle* handle, int32_t key) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (key == -1) return VEK_EINVAL;
    VekNode prev;
    if ((rc = read_anchor(handle, &prev)) != VEK_OK) return rc;
    VekNode head = prev;
    for (int64_t steps = 0;; ++steps) {
        if (head.head_next == -1) return VEK_ENOTFOUND;
        if (steps >= max_steps(handle)) return VEK_EIO;
        prev = head;
        if ((rc = next_head(handle, &head)) != VEK_OK) return rc;
        if (!is_head(head)) return VEK_EIO;
        if (head.key == key) break;
    }
    VekNode next;
    const bool has_next = head.head_next != -1;
    if (has_next && (rc = read_node(handle, head.head_next, &next)) != VEK_OK) return rc;
    if (has_next) {
        next.head_prev = prev.offset;
        if ((rc = write_node(handle, next)) != VEK_OK) return rc;
    }
    // The one write that takes the whole group out of the head chain.
    prev.head_next = head.head_next;
    if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
    return sync(handle);
}
