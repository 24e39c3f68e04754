/*
 * vek.h - the VEK record-chain store.
 *
 * A VEK file holds variable-length records arranged in groups. Every record
 * belongs to exactly one group, identified by a 32-bit key, and the records
 * of a group keep the order in which they were added. The file is
 * append-only: new nodes go to the end, and changing or removing a record
 * only rewrites the link fields of existing node headers.
 *
 * Layout (all integers little-endian on disk, whatever the host):
 *   offset 0    512-byte file header: "VEK", 0, version 1 (uint16), zeros
 *   offset 512  the anchor node (key -1, length 0), start of the head chain
 *   then        nodes end to end: a 36-byte header followed by `length`
 *               bytes of record data
 *
 * The store is a set of plain functions over a caller-owned VekHandle. No
 * function keeps global state, shows or logs anything, or locks the file;
 * several handles may have one file open at once (one of them read-write).
 * The one exception to the first: a read-only handle reads the headers of
 * a long vek_next walk from a map of the file (widened when a link leads
 * past what it maps and the file has grown that far meanwhile; record data
 * and vek::walk_group never read through it), and the first such open
 * installs a SIGBUS
 * handler for the process, so that a file cut by another program while it
 * is mapped reads as damaged (VEK_EIO) instead of ending the process. The
 * handler passes every other SIGBUS to the disposition it found.
 *
 * Every byte read from the file is treated as untrusted: each offset is
 * checked against the file before it is followed, each length before data
 * is read, and every walk is bounded by the number of nodes the file can
 * hold. A damaged file yields VEK_EIO, never a crash, a hang or a write
 * outside a node that was read and checked.
 *
 * A changing function (vek_create, vek_insert, vek_insert_before,
 * vek::replace_current, vek_delete and the vek:: functions below) appends
 * what it adds before it links it in, checks every seek, write, flush and
 * sync, syncs what it appended (fdatasync) before the write that links it
 * in, and returns VEK_OK only once that link is synced too. After a failure
 * at any single write, a kill at any moment, or a power cut that keeps any
 * part of the writes since the last sync, a forward walk from the anchor
 * shows either every record that was there before or the state after the
 * operation, and no link points outside the file.
 *
 * A reader needs no lock: node bytes never change once written except for
 * their links, and every change becomes visible at one link write, made
 * after the bytes it leads to. A read-only handle that meets a link past
 * the size it knows looks at the file again and reads on when the file has
 * grown that far; only a link past the file's real end is damage.
 */
#ifndef PELUMO_STORE_VEK_H
#define PELUMO_STORE_VEK_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <vector>

/* Status codes. Every function returns one of these unless its comment says
 * otherwise. */
enum : int32_t {
    VEK_OK = 0,          /* success */
    VEK_EINVAL = -1,     /* bad argument, handle not open, file cannot be
                            opened or already exists on create, header not
                            recognised, buffer too small, or a neighbour node
                            that must exist is missing */
    VEK_EIO = -2,        /* a seek, read, write or flush failed, or the file
                            is damaged (a link or length that does not fit) */
    VEK_ENOCURRENT = -3, /* the operation needs a current record */
    VEK_EEND = -4,       /* no further node in the group in that direction */
    VEK_ENOTFOUND = -5,  /* no group with that key, or no further head */
    VEK_EREADONLY = -6,  /* a changing operation on a read-only handle */
};

/* Access modes for vek_open. */
enum : int32_t {
    VEK_MODE_READWRITE = 0,
    VEK_MODE_READONLY = 1,
};

/* Sizes fixed by the file format. */
enum : int32_t {
    VEK_HEADER_SIZE = 512,  /* file header */
    VEK_NODE_SIZE = 36,     /* node header */
    VEK_ANCHOR_OFFSET = 512, /* the anchor node */
    VEK_STREAM_BUFFER = 1024 /* bytes of the stream's buffer in a handle */
};

/* In-memory copy of a 36-byte node header. The fields are decoded from and
 * encoded to little-endian bytes on every read and write, so the struct's
 * own layout never reaches the disk except through that conversion. */
struct VekNode {
    int32_t key;        /* group key; -1 only in the anchor */
    int32_t length;     /* record data bytes that follow the header */
    int32_t offset;     /* file offset of this header itself */
    int32_t group_prev; /* previous node of the group; -1 for a head */
    int32_t group_next; /* next node of the group; -1 for the last */
    int32_t head_prev;  /* heads only: previous head; -1 otherwise */
    int32_t head_next;  /* heads and anchor: next head; -1 otherwise */
    uint8_t reserved[8];/* kept as read; zero in new nodes */
};
static_assert(sizeof(VekNode) == 36, "VekNode must match the 36-byte node header");

/* Caller-owned handle, usually a local variable. Initialise it with
 * VekHandle h{}; a handle is closed when `file` is null.
 *
 * `size` is the store's own record of how long the file is, taken at open
 * and kept up to date by the changes made through this handle (and, for a
 * read-only handle, by what other writers appended and linked in); every
 * offset read from the file is checked against it. `steps` counts the vek_next
 * moves since vek_find set the cursor, so that a group chain that loops on
 * itself ends in VEK_EIO instead of an endless walk. */
struct VekHandle {
    FILE* file;       /* open stream, or null */
    VekNode current;  /* copy of the current node's header */
    bool has_current; /* whether `current` is valid */
    int32_t mode;     /* VEK_MODE_READWRITE or VEK_MODE_READONLY */
    int64_t size;     /* bytes in the file as this handle knows it */
    int64_t steps;    /* vek_next moves since the last vek_find */
    /* Read-only handles: the first `size` bytes of the file, mapped at open
     * and widened with `size`, or null when reads go through the stream (the
     * map could not be made). Nothing past `size` is ever read through it. */
    const uint8_t* map;
    /* Header reads a mapped handle has made with pread instead of through
     * its map (see read_at in the store's sources): a short walk reads its
     * headers one system call each, a long one goes on through the map.
     * Record data is always read with pread. */
    int64_t direct_reads;
    /* The stream's buffer while the file is open. Smaller than stdio's own
     * (a disk block), because a walk jumps between nodes scattered through
     * the file: each miss refills the whole buffer, and most of a large one
     * would go unread. A handle must therefore not be copied or moved while
     * its file is open. A mapped read-only handle uses it only at open. */
    char buffer[VEK_STREAM_BUFFER];
};

/*
 * vek_create - create a new, empty VEK file (header and anchor, 548 bytes)
 * and leave it open read-write in `handle`, positioned after the anchor.
 * A new file gets mode 0600 (the collection is private); the file and its
 * directory entry are synced before VEK_OK.
 *
 * Never replaces an existing file that holds anything, valid or not; an
 * existing regular file of no bytes at all (what a create killed before its
 * one write leaves) is made a store in place. The path is opened by
 * vek::open_regular: no other kind of file is touched, and nothing is
 * created through a dangling link.
 * Returns VEK_OK; VEK_EINVAL for a null argument, an existing file or a file
 * that cannot be created (errno says why, EEXIST for a file with bytes in
 * it); VEK_EIO when writing or flushing the new file fails (the stream is
 * then closed; a file this call created is removed, so that a later
 * vek_create can succeed, and an empty file it was given is left empty).
 * On any failure the handle is left closed. On success the caller owns the
 * open stream and must release it with vek_close.
 */
int32_t vek_create(const char* path, VekHandle* handle);

/*
 * vek_open - open an existing VEK file. `mode` is VEK_MODE_READWRITE or
 * VEK_MODE_READONLY.
 *
 * Only the magic "VEK" and the version 1 are checked here; damage beyond
 * the header shows up as VEK_EIO from the function that meets it.
 * A read-only handle maps the file's bytes as they are at open and reads
 * the headers of long walks from that map; when the map cannot be made it
 * reads through the stream instead, with the same results.
 * The path is opened by vek::open_regular (never blocking, regular files
 * only, a symbolic link followed).
 * Returns VEK_OK; VEK_EINVAL for a null argument, another mode (the disk is
 * not touched), a file that cannot be opened (errno says why) or whose
 * header is not a VEK header; VEK_EIO for a file shorter than 512 bytes. A failed open always
 * leaves the handle closed. On success the caller must call vek_close.
 */
int32_t vek_open(const char* path, int32_t mode, VekHandle* handle);

/*
 * Opening files. Every open of a data file goes through vek::open_regular,
 * the store's own and every other reader's and writer's: it never blocks and
 * it opens only a regular file, following a symbolic link to one.
 */
namespace vek {

/*
 * vek::open_regular - open `path` for `access` (O_RDONLY or O_RDWR) as a
 * regular file and return the descriptor (close-on-exec), or -1 with errno
 * set: ENOENT for a missing file or a link that leads nowhere, EISDIR for a
 * directory, ENXIO for a FIFO, socket or device (none is ever opened for
 * use, so none can make the call wait), or what open(2) said.
 *
 * With `create`, a missing name is created empty (mode 0666 less the
 * umask), and *created (when not null) tells whether this call did it. A
 * dangling link is never created through: the file would appear somewhere
 * else than under the name.
 */
int open_regular(const char* path, int access, bool create = false, bool* created = nullptr);

/*
 * vek::remove_if_same - remove `path` only while it still names the file
 * open at `fd` (a call removes only what it created itself, never a file
 * that took the name meanwhile). Returns whether it was removed.
 */
bool remove_if_same(const char* path, int fd);

}  // namespace vek

/*
 * vek_close - close the handle's stream, if any, and release its map.
 *
 * Returns the result of fclose (0, or EOF when the final flush failed), or 0
 * when nothing was open (also for a null handle). The handle is closed
 * afterwards in every case and may be opened again.
 */
int32_t vek_close(VekHandle* handle);

/*
 * vek_find - put the cursor on the head of group `key`.
 *
 * Returns VEK_OK; VEK_EINVAL when the handle is not open or key is -1;
 * VEK_ENOTFOUND when no group has that key; VEK_EIO on a read failure or a
 * damaged head chain. On failure the cursor stays as it was.
 */
int32_t vek_find(VekHandle* handle, int32_t key);

/*
 * vek_next - move the cursor to the following record of the same group.
 *
 * Returns VEK_OK; VEK_EINVAL when the handle is not open; VEK_ENOCURRENT
 * without a current record; VEK_EEND on the group's last record; VEK_EIO on
 * a read failure, a damaged link, or once the cursor has moved more often
 * since vek_find than the file can hold nodes (a chain that loops). On
 * failure the cursor stays on the record it was on and remains valid.
 */
int32_t vek_next(VekHandle* handle);

/*
 * vek_length - the current record's data length, or -1 when the handle is
 * not open or has no current record. The length never exceeds what the
 * file holds behind the node, so a caller may allocate that many bytes.
 */
int32_t vek_length(VekHandle* handle);

/*
 * vek_read - copy the current record's data into `buffer`, which holds
 * `size` bytes. Exactly vek_length bytes are written; nothing is added.
 *
 * Returns VEK_OK; VEK_EINVAL when the handle is not open, buffer is null
 * (tested before the cursor) or size is smaller than the record;
 * VEK_ENOCURRENT without a current record; VEK_EIO on a read failure.
 * The caller owns the buffer.
 */
int32_t vek_read(VekHandle* handle, int32_t size, void* buffer);

/*
 * vek_insert - append a record of `length` bytes from `data` at the end of
 * group `key`, founding the group (at the end of the head chain) when it
 * does not exist yet. The data is copied; the caller keeps ownership.
 *
 * The cursor is not touched and its copy is not refreshed: re-position with
 * vek_find before using the cursor again.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open, key is -1, data is
 * null or length is negative; VEK_EREADONLY on a read-only handle (tested
 * after "not open", before the arguments); VEK_EIO on an I/O failure or a
 * damaged chain.
 */
int32_t vek_insert(VekHandle* handle, int32_t key, int32_t length, const void* data);

/*
 * vek_insert_before - write a record of `length` bytes from `data` and link
 * it directly in front of the current record, in the same group. In front
 * of a group head the new record becomes the head and takes the old head's
 * place in the head chain.
 *
 * On success the cursor stays on the old record and its copy matches the
 * file. On failure the cursor stays set; its copy changes only once the old
 * record's header has been rewritten.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open, data is null,
 * length is negative or a neighbour is missing; VEK_EREADONLY on a
 * read-only handle; VEK_ENOCURRENT without a current record; VEK_EIO on an
 * I/O failure or a damaged chain.
 */
int32_t vek_insert_before(VekHandle* handle, int32_t length, const void* data);


/*
 * vek_delete - unlink the current record. Deleting a group head promotes its
 * first member in its place (same key); deleting a group's only record ends
 * the group. The record's bytes stay in the file, unreachable.
 *
 * On success the handle has no current record; on failure the cursor stays.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open or a neighbour that
 * must exist is missing; VEK_EREADONLY on a read-only handle;
 * VEK_ENOCURRENT without a current record; VEK_EIO on an I/O failure or a
 * damaged chain.
 */
int32_t vek_delete(VekHandle* handle);

/*
 * vek::replace_current - put a record of `length` bytes from `data` in the place of
 * the current record: same group, same position, and for a group head the
 * same place in the head chain. The old record's bytes stay in the file,
 * unreachable.
 *
 * The file ends up exactly as after vek_insert_before followed by
 * vek_delete, but the change becomes visible at a single link write, so
 * that a failure part-way shows the group either as before or as after,
 * never with both records in it.
 *
 * On success the handle has no current record; on failure the cursor stays
 * on the old record.
 * Returns the statuses of vek_insert_before.
 *
 * It lives in namespace vek, beside the vek_ functions of the file format's
 * own interface, which stay exactly as they are.
 */
namespace vek {
int32_t replace_current(VekHandle* handle, int32_t length, const void* data);
}

/*
 * Appending many records at once. Each of these writes all its new nodes
 * end to end in one pass, already linked to one another, and then makes
 * them visible with a single link write (the tail's group_next, or the last
 * head's head_next): after a failure part-way a forward walk shows the file
 * either as before or with every new record, and the bytes written before
 * the failure stay behind as dead space.
 */
namespace vek {

/* One record to append: `length` bytes from `data` (the caller keeps them). */
struct Slice {
    const void* data;
    int32_t length;
};

/* One new group: its key and its records, head first. */
struct NewGroup {
    int32_t key;
    int32_t count;
    const Slice* records;
};

/*
 * vek::append_records - append `count` records at the end of group `key` in
 * the order given, founding the group when it does not exist yet. One walk
 * to the group's tail, however many records are added.
 *
 * The cursor is not touched (re-position with vek_find before using it).
 * Returns VEK_OK (also for count 0, without touching the file);
 * VEK_EINVAL when the handle is not open, key is -1, count is negative,
 * records is null while count is not 0, a record's data is null or its
 * length negative, or the records would end past the reach of 32-bit
 * offsets; VEK_EREADONLY on a read-only handle; VEK_EIO on an I/O failure
 * or a damaged chain.
 */
int32_t append_records(VekHandle* handle, int32_t key, int32_t count, const Slice* records);

/*
 * vek::append_groups - found `count` new groups at the end of the head
 * chain, in the order given, each with its records. One walk of the head
 * chain, however many groups are founded.
 *
 * Returns the statuses of append_records, and VEK_EINVAL as well when a
 * group has no records, a key is -1, two groups share a key or a key is
 * already the key of a group in the file (nothing is written then).
 */
int32_t append_groups(VekHandle* handle, int32_t count, const NewGroup* groups);

/*
 * vek::append_with_groups - append `count` records at the end of group
 * `key` and found `group_count` new groups at the end of the head chain,
 * all written in one pass. The new groups are linked in first and the
 * records last, so that a reader that reaches the new groups only through
 * the records (as the catalogue's categories lead to their words) sees all
 * of it at the one final link write: before it, the new groups hang
 * unnamed at the end of the head chain. When group `key` does not exist
 * yet the records found it, ahead of the new groups, and one link shows
 * everything. With `count` 0, `key` may be -1 (append_groups).
 *
 * Returns the statuses of append_records and append_groups; VEK_EINVAL
 * also when a new group's key is `key`.
 */
int32_t append_with_groups(VekHandle* handle, int32_t key, int32_t count, const Slice* records, int32_t group_count,
                           const NewGroup* groups);

/*
 * vek::unlink_group - take group `key` out of the head chain with one link
 * write (and the back link of the head behind it): all its records become
 * unreachable at once. The cursor is not touched.
 *
 * Returns VEK_OK; VEK_EINVAL when the handle is not open or key is -1;
 * VEK_EREADONLY on a read-only handle; VEK_ENOTFOUND when no group has that
 * key (nothing is written); VEK_EIO on an I/O failure or a damaged chain.
 */
int32_t unlink_group(VekHandle* handle, int32_t key);

}  // namespace vek

/*
 * vek::seek_node - put the cursor on the node at offset `node`, which the
 * caller knows as a record of group `key` (an offset read from this file
 * earlier), without walking to it. The node is read and checked like any
 * node the store reads, and must still be in its place: it carries `key`,
 * and the node before it in its chain (the head chain for a group head)
 * links forward to it, so that a record since deleted or replaced, whose
 * bytes stay in the file, is told apart from a live one. Two header reads,
 * whatever the node's position in its group.
 *
 * Returns VEK_OK; VEK_EINVAL when the handle is not open or key is -1;
 * VEK_ENOTFOUND when the node is not (or no longer) a record of group `key`
 * in its place; VEK_EIO on a read failure or when no node header lies at
 * that offset. On failure the cursor stays as it was.
 */
namespace vek {
int32_t seek_node(VekHandle* handle, int32_t node, int32_t key);
}

/*
 * vek::any_key_between - whether a group of the file has a key from `first`
 * to `last` (both included), found by one walk of the head chain however
 * wide the range. The anchor is not a group. Stores the answer in *found.
 *
 * The cursor is not touched.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open, `found` is null or
 * first > last; VEK_EIO on a read failure or a damaged head chain.
 */
namespace vek {
int32_t any_key_between(VekHandle* handle, int32_t first, int32_t last, bool* found);
}

/*
 * vek::append_after - append a record of `length` bytes from `data` to group
 * `key` behind the node at offset `tail`, which the caller knows as the
 * group's last record (found by a walk, or remembered from one and checked
 * here while no other writer can change it). The file ends up exactly as
 * after vek_insert of the same record; only the walk to the group's end is
 * left out.
 *
 * The node at `tail` is read and checked like any node the store reads; it
 * must carry `key`, end its group and still be in its place (the node
 * before it links forward to it: a tail since deleted keeps its bytes).
 * The cursor is not touched.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open, key is -1, data is
 * null, length is negative, or the node at `tail` is not the end of a group
 * with that key (nothing is written then); VEK_EREADONLY on a read-only
 * handle (tested after "not open"); VEK_EIO on an I/O failure or a damaged
 * node at `tail`.
 */
namespace vek {
int32_t append_after(VekHandle* handle, int32_t tail, int32_t key, int32_t length, const void* data);
}

/*
 * Walking whole groups. A walk from node to node reads one header per step,
 * anywhere in the file. For a long group it is cheaper to read the whole
 * file once, from start to end in bounded reads, and note the headers on
 * the way: nodes lie end to end behind the file header and each names its
 * own offset, so a pass finds every header without following a link.
 */
namespace vek {

/*
 * vek::Notes - the forward links of the nodes of one group (or of every
 * group) as one pass over the file found them: each node's offset and
 * group_next, 8 bytes a node, and nothing of their records.
 */
class Notes {
public:
    // take's `key` for the nodes of every group (the anchor's key is no
    // group's).
    static constexpr int32_t kEveryGroup = -1;

    struct Note {
        int32_t offset;
        int32_t group_next;
    };

    /*
     * Reads the file from the anchor to the size the handle knows, in reads
     * of at most 256 KiB that are never kept, and notes every node of group
     * `key` whose header names its own offset and whose data fits in the
     * file. Where the nodes stop lying end to end (dead space that a failed
     * append left, or damage), it goes on at the next header that names its
     * own offset. What was noted before is dropped first.
     * Returns VEK_OK; VEK_EINVAL when the handle is not open; VEK_EIO when
     * a read fails (nothing is noted then).
     */
    int32_t take(VekHandle* handle, int32_t key);
    void clear();
    size_t size() const { return count_; }

    // The note of the node at exactly `offset`, or null. `hint`, when not
    // null, is where the last note found was: a group whose nodes lie in
    // file order finds each next one beside it.
    const Note* at(int32_t offset, size_t* hint = nullptr) const;

private:
    // Notes in ascending offsets, in blocks of a fixed size, so that
    // growing never holds the old and the new copy of them all at once.
    static constexpr size_t kBlock = 8192;
    std::vector<std::vector<Note>> blocks_;
    size_t count_ = 0;
    const Note& note(size_t index) const { return blocks_[index / kBlock][index % kBlock]; }
    void add(const Note& note);
    void drop_last();
    // One bit per 36 bytes of the file (offset / 36), set for every note,
    // 64 to a word, beside the number of notes in the words before it.
    struct Buckets {
        uint64_t bits;
        uint32_t before;
    };
    std::vector<Buckets> buckets_;
};

/* How vek::walk_group goes. */
struct Walk {
    /* Put the cursor on every node before it is visited, with its header
     * as read where it lies (for a caller that reads the records); notes
     * are then never used. */
    bool cursor = false;
    /* Notes taken by the caller (for every group, before walking them all);
     * null: the walk takes its own once it is long. */
    const Notes* notes = nullptr;
    /* The group's head, as vek::group_heads found it; -1: found by a walk
     * of the head chain. */
    int32_t head = -1;
};

/*
 * vek::walk_group - call `visit` with the offset of every node of group
 * `key`, head first, in the order of the group's links: the nodes that
 * vek_find and vek_next reach, and the same status at the same node when a
 * link or header is damaged. `visit` returns false to stop the walk there.
 *
 * The walk follows the links one header at a time (never through the
 * handle's map). Without a cursor, a walk that goes on past one step for
 * every two pages of the file notes the group's headers in one pass over
 * the file (vek::Notes) and follows the rest of the links through those
 * notes. A link is followed through a note only when a note lies at
 * exactly that offset; any other step reads the header where it lies, as
 * vek_next does. So a damaged file gives what vek_next gives. The notes are
 * taken after the nodes the walk has read, so a change that a writer makes
 * meanwhile is seen as a walk link by link sees it: before or after.
 *
 * The cursor is touched only with `how.cursor`.
 * Returns VEK_OK at the group's end or when `visit` stopped; VEK_EINVAL
 * when the handle is not open or key is -1; VEK_ENOTFOUND when no group
 * has that key (nothing is visited); VEK_EIO on a read failure, a damaged
 * link or header, a head given in `how.head` that is not the head of group
 * `key`, or a walk longer than the file can hold nodes.
 */
int32_t walk_group(VekHandle* handle, int32_t key, const std::function<bool(int32_t node)>& visit,
                   const Walk& how = {});

/* One group's head as the head chain leads to it. */
struct GroupHead {
    int32_t key;
    int32_t offset;
};

/*
 * vek::group_heads - the head of every group in head-chain order (the
 * anchor left out), found by one walk of the head chain: for a caller
 * about to walk every group, which would otherwise walk the head chain
 * once per group.
 * Returns VEK_OK; VEK_EINVAL when the handle is not open or out is null;
 * VEK_EIO on a read failure or a damaged head chain (`out` then holds the
 * heads before the damage).
 */
int32_t group_heads(VekHandle* handle, std::vector<GroupHead>* out);

}  // namespace vek

#endif
