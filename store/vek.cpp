// The public store functions: create, open and close a file, move the
// cursor, read records, and change the chains.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "store/vek_internal.h"

using namespace vek::internal;

namespace {

void reset(VekHandle* handle, int32_t mode) {
    handle->file = nullptr;
    handle->has_current = false;
    handle->mode = mode;
    handle->size = 0;
    handle->steps = 0;
    handle->map = nullptr;
    handle->direct_reads = 0;
}

// Closes the stream after a failed create or open.
int32_t fail_closed(VekHandle* handle, int32_t status) {
    std::fclose(handle->file);
    handle->file = nullptr;
    return status;
}

// Undoes a vek_create that could not complete: a file it made is removed
// (left behind, it would be refused by vek_open and by the next
// vek_create), an empty file it was given is made empty again. Nothing else
// is ever removed or cut.
int32_t fail_created(VekHandle* handle, const char* path, bool created) {
    const int kept = ::dup(::fileno(handle->file));
    fail_closed(handle, VEK_EIO);
    if (kept >= 0) {
        if (created) {
            vek::remove_if_same(path, kept);
        } else if (::ftruncate(kept, 0) != 0) {
            // Nothing more can be done; the caller learns of the failure.
        }
        ::close(kept);
    }
    errno = EIO;
    return VEK_EIO;
}

// A stream over a descriptor from vek::open_regular, with the handle's
// buffer. When no stream can be made, the descriptor is still the caller's.
bool attach_stream(VekHandle* handle, int fd, const char* how) {
    handle->file = ::fdopen(fd, how);
    if (handle->file == nullptr) return false;
    std::setvbuf(handle->file, handle->buffer, _IOFBF, sizeof handle->buffer);
    return true;
}

// Closes a descriptor that no stream took, keeping the errno of the failure.
int32_t close_unattached(int fd, int32_t status) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return status;
}

// Checks of the operations that put a new record where the current one is,
// in their documented order.
int32_t check_before_current(const VekHandle* handle, int32_t length, const void* data) {
    const int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (data == nullptr) return VEK_EINVAL;
    if (!handle->has_current) return VEK_ENOCURRENT;
    if (length < 0) return VEK_EINVAL;
    return VEK_OK;
}

// Reads a neighbour that a link names. A link of -1 means there is none:
// *present is cleared and VEK_OK returned.
int32_t read_link(VekHandle* handle, int32_t link, VekNode* out, bool* present) {
    *present = link != -1;
    return *present ? read_node(handle, link, out) : VEK_OK;
}

// Finds where `cur` sits: the node whose forward link leads to it (the
// preceding head when cur is a head, else the preceding member of its
// group), and cur's header as the file holds it now. Only forward links are
// followed, from the anchor. Back links are not trusted here: a change that
// was cut off between two link writes leaves them naming nodes that are no
// longer in the chain, and relinking from such a node would cut records out
// of the file. VEK_EINVAL when cur is in neither chain.
int32_t locate(VekHandle* handle, const VekNode& cur, VekNode* prev, VekNode* now, bool* cur_is_head) {
    VekNode node;
    int32_t rc = read_anchor(handle, &node);
    if (rc != VEK_OK) return rc;
    const int64_t bound = max_steps(handle);
    for (int64_t steps = 0;; ++steps) {
        if (node.head_next == cur.offset) {
            *cur_is_head = true;
            break;
        }
        if (steps >= bound) return VEK_EIO;
        rc = next_head(handle, &node);
        if (rc == VEK_ENOTFOUND) return VEK_EINVAL;
        if (rc != VEK_OK) return rc;
        if (!is_head(node)) return VEK_EIO;
        if (node.key != cur.key) continue;
        // cur's group: look for the member that leads to cur.
        for (int64_t inner = 0; node.group_next != cur.offset; ++inner) {
            if (inner >= bound) return VEK_EIO;
            rc = next_in_group(handle, &node);
            if (rc == VEK_EEND) return VEK_EINVAL;
            if (rc != VEK_OK) return rc;
        }
        *cur_is_head = false;
        break;
    }
    *prev = node;
    return read_node(handle, cur.offset, now);
}

}  // namespace

int32_t vek_create(const char* path, VekHandle* handle) {
    if (path == nullptr || handle == nullptr) return VEK_EINVAL;
    reset(handle, VEK_MODE_READWRITE);
    bool created = false;
    const int fd = vek::open_regular(path, O_RDWR, true, &created);
    if (fd < 0) return VEK_EINVAL;
    struct stat st{};
    // A file without a single byte holds nothing to lose: a create that was
    // killed before its one write leaves such a file, and refusing it would
    // refuse every later start. It is made a store in place.
    if (!created && (::fstat(fd, &st) != 0 || st.st_size != 0)) {
        ::close(fd);
        errno = EEXIST;
        return VEK_EINVAL;
    }
    if (!attach_stream(handle, fd, "r+b")) {
        if (created) vek::remove_if_same(path, fd);
        return close_unattached(fd, VEK_EINVAL);
    }

    uint8_t header[VEK_HEADER_SIZE] = {'V', 'E', 'K', 0, 1, 0};
    if (write_block(handle, header, sizeof header) != VEK_OK) return fail_created(handle, path, created);
    const int64_t at = tell(handle);
    if (at != VEK_ANCHOR_OFFSET) return fail_created(handle, path, created);
    VekNode anchor = fresh_node(-1, 0);
    anchor.offset = VEK_ANCHOR_OFFSET;
    uint8_t bytes[VEK_NODE_SIZE];
    encode_node(anchor, bytes);
    if (write_block(handle, bytes, sizeof bytes) != VEK_OK) return fail_created(handle, path, created);
    // The new file and its name on the disk before anything is added to it.
    if (sync(handle) != VEK_OK || sync_directory_of(path) != VEK_OK) return fail_created(handle, path, created);
    handle->size = VEK_ANCHOR_OFFSET + VEK_NODE_SIZE;
    return VEK_OK;
}

int32_t vek_open(const char* path, int32_t mode, VekHandle* handle) {
    if (path == nullptr || handle == nullptr) return VEK_EINVAL;
    reset(handle, mode);
    const char* how = mode == VEK_MODE_READWRITE ? "r+b" : mode == VEK_MODE_READONLY ? "rb" : nullptr;
    if (how == nullptr) return VEK_EINVAL;
    const int fd = vek::open_regular(path, mode == VEK_MODE_READWRITE ? O_RDWR : O_RDONLY);
    if (fd < 0) return VEK_EINVAL;
    if (!attach_stream(handle, fd, how)) return close_unattached(fd, VEK_EINVAL);

    // The size first, through the stream like every other access; the seek
    // back to the start then tells the stream its offset (without one, glibc
    // makes a system call for every ftell), and reading the header leaves
    // the anchor behind it in the buffer for the first walk.
    if (seek_end(handle) != VEK_OK) return fail_closed(handle, VEK_EIO);
    handle->size = tell(handle);
    if (std::fseek(handle->file, 0, SEEK_SET) != 0) return fail_closed(handle, VEK_EIO);
    uint8_t header[VEK_HEADER_SIZE];
    if (read_block(handle, header, sizeof header) != VEK_OK) return fail_closed(handle, VEK_EIO);
    if (std::memcmp(header, "VEK", 3) != 0 || header[4] != 1 || header[5] != 0)
        return fail_closed(handle, VEK_EINVAL);
    if (handle->size < VEK_HEADER_SIZE) return fail_closed(handle, VEK_EIO);
    // A walk touches one header per step, anywhere in the file: from a map
    // that is a memory load, through the stream a system call or two.
    if (mode == VEK_MODE_READONLY) handle->map = map_file(fileno(handle->file), handle->size);
    return VEK_OK;
}

int32_t vek_close(VekHandle* handle) {
    if (!is_open(handle)) return 0;
    unmap_file(handle->map, handle->size);
    handle->map = nullptr;
    const int result = std::fclose(handle->file);
    handle->file = nullptr;
    handle->has_current = false;
    return result;
}

int32_t vek_find(VekHandle* handle, int32_t key) {
    if (!is_open(handle)) return VEK_EINVAL;
    VekNode node;
    const int32_t rc = find_head(handle, key, &node);
    if (rc != VEK_OK) return rc;
    handle->current = node;
    handle->has_current = true;
    handle->steps = 0;
    return VEK_OK;
}

// Whether `node` is linked in: the node before it (its group's previous
// node, or for a head the previous head) names it as its next.
static int32_t linked_in(VekHandle* handle, const VekNode& node, bool* linked) {
    *linked = false;
    const bool head = is_head(node);
    const int32_t before = head ? node.head_prev : node.group_prev;
    if (before == -1) return VEK_OK;  // only the anchor has nothing before it
    VekNode prev;
    const int32_t rc = read_node(handle, before, &prev);
    if (rc != VEK_OK) return rc;
    *linked = head ? (is_head(prev) && prev.head_next == node.offset)
                   : (prev.key == node.key && prev.group_next == node.offset);
    return VEK_OK;
}

int32_t vek::seek_node(VekHandle* handle, int32_t node, int32_t key) {
    if (!is_open(handle) || key == -1) return VEK_EINVAL;
    VekNode found;
    int32_t rc = read_node(handle, node, &found);
    if (rc != VEK_OK) return rc;
    if (found.key != key) return VEK_ENOTFOUND;
    bool linked = false;
    if ((rc = linked_in(handle, found, &linked)) != VEK_OK) return rc;
    if (!linked) return VEK_ENOTFOUND;
    handle->current = found;
    handle->has_current = true;
    handle->steps = 0;
    return VEK_OK;
}

int32_t vek::any_key_between(VekHandle* handle, int32_t first, int32_t last, bool* found) {
    if (!is_open(handle) || found == nullptr || first > last) return VEK_EINVAL;
    VekNode head;
    const int32_t rc = find_head_between(handle, first, last, &head);
    if (rc != VEK_OK && rc != VEK_ENOTFOUND) return rc;
    *found = rc == VEK_OK;
    return VEK_OK;
}

int32_t vek_next(VekHandle* handle) {
    if (!is_open(handle)) return VEK_EINVAL;
    if (!handle->has_current) return VEK_ENOCURRENT;
    VekNode node = handle->current;
    const int32_t rc = next_in_group(handle, &node);
    if (rc != VEK_OK) return rc;
    // No group holds more nodes than the file: a longer walk is a loop.
    if (handle->steps >= max_steps(handle)) return VEK_EIO;
    handle->current = node;
    ++handle->steps;
    return VEK_OK;
}

int32_t vek_length(VekHandle* handle) {
    if (!is_open(handle) || !handle->has_current) return -1;
    return handle->current.length;
}

int32_t vek_read(VekHandle* handle, int32_t size, void* buffer) {
    if (!is_open(handle) || buffer == nullptr) return VEK_EINVAL;
    if (!handle->has_current) return VEK_ENOCURRENT;
    if (size < handle->current.length) return VEK_EINVAL;
    // Record data is read where it lies, never from the map: a reader of
    // every record (an export) would otherwise hold the whole file as
    // mapped pages.
    return read_at(handle, static_cast<int64_t>(handle->current.offset) + VEK_NODE_SIZE, buffer,
                   handle->current.length, Via::direct);
}

// Every change below reads all the neighbours it will rewrite before it
// writes anything, appends the new node complete, and then rewrites links
// so that a forward walk from the anchor sees the change only at the last
// link write that matters: back links first, the forward link that makes
// the change visible last. Any prefix of these writes leaves every chain
// walkable and every record that was there before still reachable.
//
// A power cut keeps any part of what was written since the last sync, in
// any order. So the new node is synced before the first link write, links
// that must not reach the disk without one another's support are split by
// a sync, and the last link is synced before the change reports success:
// whatever part of the writes between two syncs survives, a forward walk
// shows the file as before or after.

int32_t vek_insert(VekHandle* handle, int32_t key, int32_t length, const void* data) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (key == -1 || data == nullptr || length < 0) return VEK_EINVAL;

    VekNode pred;
    VekNode fresh = fresh_node(key, length);
    rc = group_tail(handle, key, &pred);
    if (rc == VEK_OK) {
        fresh.group_prev = pred.offset;
        if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
        pred.group_next = fresh.offset;
    } else if (rc == VEK_ENOTFOUND) {
        // pred is the last head: the new group joins the chain behind it.
        fresh.head_prev = pred.offset;
        if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
        pred.head_next = fresh.offset;
    } else {
        return rc;
    }
    if ((rc = sync(handle)) != VEK_OK) return rc;
    if ((rc = write_node(handle, pred)) != VEK_OK) return rc;
    return sync(handle);
}

int32_t vek::append_after(VekHandle* handle, int32_t tail, int32_t key, int32_t length, const void* data) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (key == -1 || data == nullptr || length < 0) return VEK_EINVAL;

    VekNode pred;
    if ((rc = read_node(handle, tail, &pred)) != VEK_OK) return rc;
    if (pred.key != key || pred.group_next != -1) return VEK_EINVAL;
    // A tail since deleted keeps its bytes and its -1: the word would go
    // behind a record no walk reaches, and be lost with it.
    bool linked = false;
    if ((rc = linked_in(handle, pred, &linked)) != VEK_OK) return rc;
    if (!linked) return VEK_EINVAL;
    // From here on exactly what vek_insert writes behind a group's tail.
    VekNode fresh = fresh_node(key, length);
    fresh.group_prev = pred.offset;
    if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
    if ((rc = sync(handle)) != VEK_OK) return rc;
    pred.group_next = fresh.offset;
    if ((rc = write_node(handle, pred)) != VEK_OK) return rc;
    return sync(handle);
}

int32_t vek_insert_before(VekHandle* handle, int32_t length, const void* data) {
    int32_t rc = check_before_current(handle, length, data);
    if (rc != VEK_OK) return rc;

    VekNode cur;
    VekNode prev;
    bool cur_is_head = false;
    if ((rc = locate(handle, handle->current, &prev, &cur, &cur_is_head)) != VEK_OK) return rc;
    VekNode fresh = fresh_node(cur.key, length);
    VekNode next;
    bool has_next = false;

    if (!cur_is_head) {
        fresh.group_prev = prev.offset;
        fresh.group_next = cur.offset;
        if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
        if ((rc = sync(handle)) != VEK_OK) return rc;
        cur.group_prev = fresh.offset;
        cur.head_prev = -1;
        cur.head_next = -1;
        if ((rc = write_node(handle, cur)) != VEK_OK) return rc;
        handle->current = cur;
        prev.group_next = fresh.offset;
        if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
        return sync(handle);
    }

    // In front of a head: fresh takes cur's place in the head chain and
    // cur becomes its first member.
    if ((rc = read_link(handle, cur.head_next, &next, &has_next)) != VEK_OK) return rc;
    fresh.head_prev = prev.offset;
    fresh.head_next = cur.head_next;
    fresh.group_next = cur.offset;
    if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
    if ((rc = sync(handle)) != VEK_OK) return rc;
    if (has_next) {
        next.head_prev = fresh.offset;
        if ((rc = write_node(handle, next)) != VEK_OK) return rc;
    }
    prev.head_next = fresh.offset;
    if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
    // cur stops being a head only once no head link can lead to it.
    if ((rc = sync(handle)) != VEK_OK) return rc;
    cur.head_prev = -1;
    cur.head_next = -1;
    cur.group_prev = fresh.offset;
    if ((rc = write_node(handle, cur)) != VEK_OK) return rc;
    handle->current = cur;
    return sync(handle);
}

int32_t vek::replace_current(VekHandle* handle, int32_t length, const void* data) {
    int32_t rc = check_before_current(handle, length, data);
    if (rc != VEK_OK) return rc;

    VekNode cur;
    VekNode prev;
    bool head = false;
    if ((rc = locate(handle, handle->current, &prev, &cur, &head)) != VEK_OK) return rc;
    VekNode next;
    VekNode first;
    bool has_next = false;
    bool has_first = false;
    if (head && (rc = read_link(handle, cur.head_next, &next, &has_next)) != VEK_OK) return rc;
    if ((rc = read_link(handle, cur.group_next, &first, &has_first)) != VEK_OK) return rc;

    // The replacement takes cur's place in both chains.
    VekNode fresh = fresh_node(cur.key, length);
    fresh.group_prev = head ? -1 : prev.offset;
    fresh.group_next = cur.group_next;
    fresh.head_prev = head ? prev.offset : -1;
    fresh.head_next = head ? cur.head_next : -1;
    if ((rc = append_node(handle, &fresh, data)) != VEK_OK) return rc;
    if ((rc = sync(handle)) != VEK_OK) return rc;
    if (has_first) {
        first.group_prev = fresh.offset;
        if ((rc = write_node(handle, first)) != VEK_OK) return rc;
    }
    if (has_next) {
        next.head_prev = fresh.offset;
        if ((rc = write_node(handle, next)) != VEK_OK) return rc;
    }
    // The one write that swaps cur for fresh in a forward walk.
    if (head) {
        prev.head_next = fresh.offset;
    } else {
        prev.group_next = fresh.offset;
    }
    if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
    // A head stops being one only once no head link can lead to it.
    if (head && (rc = sync(handle)) != VEK_OK) return rc;
    // cur is unreachable now; it is left as a member behind its
    // replacement, as an insert-before and delete would leave it.
    cur.group_prev = fresh.offset;
    cur.head_prev = -1;
    cur.head_next = -1;
    if ((rc = write_node(handle, cur)) != VEK_OK) return rc;
    if ((rc = sync(handle)) != VEK_OK) return rc;
    handle->has_current = false;
    return VEK_OK;
}

int32_t vek_delete(VekHandle* handle) {
    int32_t rc = check_writable(handle);
    if (rc != VEK_OK) return rc;
    if (!handle->has_current) return VEK_ENOCURRENT;

    VekNode cur;
    VekNode prev;
    bool cur_is_head = false;
    if ((rc = locate(handle, handle->current, &prev, &cur, &cur_is_head)) != VEK_OK) return rc;
    VekNode next;
    bool has_next = false;

    if (!cur_is_head) {
        if ((rc = read_link(handle, cur.group_next, &next, &has_next)) != VEK_OK) return rc;
        if (has_next) {
            next.group_prev = prev.offset;
            if ((rc = write_node(handle, next)) != VEK_OK) return rc;
        }
        prev.group_next = cur.group_next;
        if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
    } else {
        if ((rc = read_link(handle, cur.head_next, &next, &has_next)) != VEK_OK) return rc;
        VekNode first;
        bool has_first = false;
        if ((rc = read_link(handle, cur.group_next, &first, &has_first)) != VEK_OK) return rc;

        // The member that takes the head's place is made a head before
        // anything points to it as one.
        const int32_t successor = has_first ? first.offset : cur.head_next;
        if (has_first) {
            first.group_prev = -1;
            first.head_prev = prev.offset;
            first.head_next = cur.head_next;
            if ((rc = write_node(handle, first)) != VEK_OK) return rc;
        }
        if (has_next) {
            next.head_prev = has_first ? first.offset : prev.offset;
            if ((rc = write_node(handle, next)) != VEK_OK) return rc;
        }
        // The promoted member is a head on the disk before a head link
        // leads to it.
        if (has_first && (rc = sync(handle)) != VEK_OK) return rc;
        prev.head_next = successor;
        if ((rc = write_node(handle, prev)) != VEK_OK) return rc;
    }
    if ((rc = sync(handle)) != VEK_OK) return rc;
    handle->has_current = false;
    return VEK_OK;
}
