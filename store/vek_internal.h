// Node-level steps shared by the store's operations. Not part of the public
// interface: the catalogue and the program use only store/vek.h.
#ifndef PELUMO_STORE_VEK_INTERNAL_H
#define PELUMO_STORE_VEK_INTERNAL_H

#include <cstddef>
#include <cstdint>

#include "store/vek.h"

namespace vek::internal {

// The size of a page of memory, the unit a map or a pass over the file is
// measured in.
inline constexpr int64_t kPageSize = 4096;

// How a read reaches the file. A read-only handle reads its first headers
// with pread and, once a walk has read many, the rest from its map (see
// read_at in node.cpp): `Via::walk`. `Via::direct` always reads with pread
// (through the stream when the handle has no map), never from the map: for
// record data and for the walks that read the file once instead (scan.cpp),
// so that what they read is never held in the process as mapped pages.
enum class Via { walk, direct };

// Byte conversion of the 36-byte node header (little-endian on disk).
void encode_node(const VekNode& node, uint8_t out[VEK_NODE_SIZE]);
VekNode decode_node(const uint8_t in[VEK_NODE_SIZE]);

// A node with the given key and length, all four links -1, reserved zero.
VekNode fresh_node(int32_t key, int32_t length);

// Whether a node is a group head (the anchor counts as the first head).
inline bool is_head(const VekNode& node) { return node.group_prev == -1; }

// True when handle and its stream are non-null.
bool is_open(const VekHandle* handle);
// The checks every changing operation starts with, in their documented
// order: VEK_EINVAL for a closed handle, VEK_EREADONLY for a read-only one.
int32_t check_writable(const VekHandle* handle);

// Stream access. Each returns VEK_EIO when the handle is not open or the
// call fails, else VEK_OK.
int32_t seek_to(VekHandle* handle, int64_t offset);
int32_t seek_end(VekHandle* handle);
int32_t read_block(VekHandle* handle, void* buffer, int64_t n);
int32_t write_block(VekHandle* handle, const void* data, int64_t n);
int32_t flush(VekHandle* handle);
// Flushes the stream and waits until its data is on the disk (fdatasync):
// the barrier between the bytes a change adds and the write that links them
// in, and between that link and the report of success. VEK_EIO when either
// step fails.
int32_t sync(VekHandle* handle);
// Syncs the directory that holds `path`, so that a file just created under
// it is still there after a power cut. VEK_EIO when it cannot be synced.
int32_t sync_directory_of(const char* path);

// Whether the file reaches byte `end` (exclusive). A read-only handle knows
// the size the file had at open; a writer may have appended since and
// linked what it appended in, so before a link that points further is
// called damage, the handle looks at the file's size again and, when the
// file has grown, widens its view to the new size. Only a link past the
// file's real end is damage.
bool reaches(VekHandle* handle, int64_t end);

// Current stream position, or -1 when not open or the call fails.
int64_t tell(VekHandle* handle);

// Reads the header at `offset` into `out` after checking that the offset
// lies inside the file, that the header names its own position and that
// its data fits in the file. VEK_EIO for any violation.
int32_t read_node(VekHandle* handle, int64_t offset, VekNode* out, Via via = Via::walk);

// Reads exactly `n` bytes at `offset` of descriptor `fd`; false on an error
// or a short file.
bool pread_all(int fd, void* out, int64_t n, int64_t offset);

// Rewrites the 36-byte header at node.offset.
int32_t write_node(VekHandle* handle, const VekNode& node);

// Appends `node` and its data at the end of the file, setting node->offset
// to the position it was written at.
int32_t append_node(VekHandle* handle, VekNode* node, const void* data);

// Upper bound on the steps of any walk: no chain can hold more nodes than
// fit in the file.
int64_t max_steps(const VekHandle* handle);

// Neighbour steps: each replaces *node by the neighbour's header.
int32_t next_head(VekHandle* handle, VekNode* node);     // EIO not a head, ENOTFOUND at end
int32_t next_in_group(VekHandle* handle, VekNode* node); // EEND at the group's end

int32_t read_anchor(VekHandle* handle, VekNode* out);

// The one walk along the head chain: from the anchor to the first head
// that `wanted` accepts (VEK_OK), or, without such a head, to the last head
// (VEK_ENOTFOUND). Either way *out holds the head where the walk stopped.
template <typename Wanted>
int32_t walk_heads(VekHandle* handle, Wanted wanted, VekNode* out) {
    int32_t rc = read_anchor(handle, out);
    if (rc != VEK_OK) return rc;
    for (int64_t steps = 0;; ++steps) {
        if (wanted(*out)) return VEK_OK;
        if (out->head_next == -1) return VEK_ENOTFOUND;
        if (steps >= max_steps(handle)) return VEK_EIO;  // a cycle
        if ((rc = next_head(handle, out)) != VEK_OK) return rc;
        if (!is_head(*out)) return VEK_EIO;  // the head chain leads into a group
    }
}
// On VEK_ENOTFOUND, find_head and group_tail leave the last head of the
// chain in *out, so that a caller about to found the group need not walk the
// chain a second time.
int32_t find_head(VekHandle* handle, int32_t key, VekNode* out);
// The first head (the anchor left out) whose key lies in [first, last].
int32_t find_head_between(VekHandle* handle, int32_t first, int32_t last, VekNode* out);
int32_t group_tail(VekHandle* handle, int32_t key, VekNode* out);

// Read-only maps of the file (map.cpp). map_file maps the first `size`
// bytes of `fd`, or returns null when it cannot (the handle then reads
// through its stream). copy_mapped copies `n` bytes from a map and returns
// false, instead of raising SIGBUS, when the file no longer holds them.
const uint8_t* map_file(int fd, int64_t size);
void unmap_file(const uint8_t* map, int64_t size);
// Widens a map of `old_size` bytes to `new_size`; null when it cannot (the
// old map is then released).
const uint8_t* remap_file(const uint8_t* map, int64_t old_size, int64_t new_size);
bool copy_mapped(void* out, const uint8_t* from, size_t n);


// Copies `n` bytes at `offset` of the file into `out`: from the map of a
// read-only handle or by pread (see Via), else through the stream. The
// caller has checked that they lie inside the file.
int32_t read_at(VekHandle* handle, int64_t offset, void* out, int64_t n, Via via = Via::walk);


}  // namespace vek::internal

#endif
