// The collection's procedures: every change that PELUMO makes to its data
// file, and the reads that a change or a copy depends on. The window, the
// command-line tool and the tests all call these; nothing else changes the
// file.
//
// Every changing procedure holds an exclusive flock(2) lock on the data file
// (the lock that flock(1) takes) from before its first read of the chains it
// changes until its last flush, so two writers never interleave. A procedure
// that finds the lock held waits up to kLockWait and then gives up with
// Status::Busy, leaving the file untouched. Readers take no lock: the
// store's write order lets them see the file as it was before a change or
// after it.
//
// A caller that shows the collection (the window) says which records it
// shows: the category's id and record node, the word's node offset. A
// procedure acts on such a record while the file still holds that very
// record (the same node, still linked in its group, in the same file),
// wherever it now stands and whatever else changed; otherwise it changes
// nothing and returns Status::Changed. Nodes never move, and a replaced
// record gets a new node, so an offset names one version of one record. A
// caller that gives no node is taken at the position alone.
#ifndef PELUMO_CATALOGUE_COLLECTION_H
#define PELUMO_CATALOGUE_COLLECTION_H

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/catalogue.h"

namespace collection {

// Why a procedure failed, as far as it can be told: kept from the errno of
// the call that failed (or from what the procedure found) up to the
// message the person reads.
enum class Cause {
    None,          // no failure, or one of no known cause
    LockHeld,      // another program held the write lock
    DiskFull,      // no space left on the device, or the quota is used up
    NoPermission,  // the file or its folder may not be read or written
    ReadOnly,      // a read-only file system, or a file that may not be written
    TooLarge,      // the file would grow past what the format can address
    NotRegular,    // the path names a directory, device, pipe or socket
    Missing,       // nothing at the path
    NotStore,      // a file that is not a VEK store
    Damaged,       // the file's chains or records do not read
    Io,            // a read or write failed for another reason
};

// The outcome of a procedure: its kind and, for a failure, its cause.
// Compared with a kind (status == Status::Busy), only the kind counts; two
// Status values are equal when kind and cause are.
class Status {
public:
    enum Kind {
        Ok,
        CannotOpen,  // the data file could not be opened (or, where the
                     // procedure may create it, created)
        Busy,        // another writer held the lock for longer than kLockWait
        Changed,     // the position no longer holds the record the caller shows
        Failed,      // a read, write or flush failed, the file is damaged, or no
                     // category id is left
    };

    constexpr Status(Kind kind = Ok, Cause cause = Cause::None) : kind_(kind), cause_(cause) {}
    constexpr Kind kind() const { return kind_; }
    constexpr Cause cause() const { return cause_; }
    constexpr operator Kind() const { return kind_; }
    friend constexpr bool operator==(Status status, Kind kind) { return status.kind_ == kind; }
    constexpr bool operator==(const Status&) const = default;

private:
    Kind kind_;
    Cause cause_;
};

// The cause that an errno value names; `otherwise` for one that names none.
Cause cause_of_errno(int error, Cause otherwise = Cause::Io);

// How long a changing procedure waits for another writer.
inline constexpr std::chrono::milliseconds kLockWait{2000};

// Accept whatever record is at the position (a caller that shows nothing).
inline constexpr int32_t kAnyId = 0;
inline constexpr int32_t kAnyNode = -1;

// Which file a caller read its positions from. A compaction puts a new file
// in place with a rename: its records lie at other offsets, and an offset
// read from the old file may name another record in the new one. A
// procedure given a FileId acts only on that same file and returns
// Status::Changed for any other. The default value accepts any file.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
    bool operator==(const FileId&) const = default;
    bool set() const { return device != 0 || inode != 0; }
};

// A category as a caller shows it: its position in group 0 and its id.
struct CategoryAt {
    int32_t position = -1;
    int32_t id = kAnyId;
    FileId file{};  // the file the position was read from; unset: any
    // The category record's node. When set, the category is found by it
    // wherever it now stands (categories before it may have come or gone)
    // and acted on while that very record is still in group 0.
    int32_t node = kAnyNode;
};

// A word as a caller shows it: its category (by id, the key of the word's
// group), its position in that group and its node offset.
struct WordAt {
    int32_t category_id = kAnyId;
    int32_t position = -1;
    int32_t node = kAnyNode;
    FileId file{};  // the file the position was read from; unset: any
};

// A category as read: its position in group 0, its node offset and its
// record.
struct ListedCategory {
    int32_t position = 0;
    int32_t node = 0;
    CategoryRecord record{};
};

// A word as read: its position in its group, its node offset and its
// record.
struct ListedWord {
    int32_t position = 0;
    int32_t node = 0;
    WordRecord record{};
};

// An exclusive flock on a data file, held while the object lives. The lock
// is taken on the file that the path names at the moment it is granted: a
// file replaced by a rename while waiting is locked anew.
class WriteLock {
public:
    WriteLock() = default;
    WriteLock(const WriteLock&) = delete;
    WriteLock& operator=(const WriteLock&) = delete;
    ~WriteLock() { release(); }

    // Waits up to `wait` for the lock. With `create`, a missing file is
    // created empty first (the caller then makes it a store under the
    // lock). Only a regular file is opened (vek::open_regular). Returns Ok;
    // CannotOpen when the file cannot be opened (without `create`, a missing
    // file among them); Busy when the wait ran out.
    Status acquire(const char* path, std::chrono::milliseconds wait = kLockWait, bool create = false);
    // The same lock shared: held by a reader that reads every byte of the
    // file at once, so that no writer changes it meanwhile. Writers wait
    // for it as for one another; readers share it.
    Status acquire_shared(const char* path, std::chrono::milliseconds wait = kLockWait);
    void release();
    bool held() const { return fd_ >= 0; }
    // Whether the file was created by acquire (with `create`).
    bool created() const { return created_; }
    // Removes the locked file while `path` still names it; for a file that
    // acquire created and nothing could be made of.
    bool remove_file(const char* path);

    // The locked file's descriptor while the lock is held, else -1.
    int fd() const { return fd_; }

private:
    Status take(const char* path, std::chrono::milliseconds wait, bool create, int operation);
    int fd_ = -1;
    bool created_ = false;
};

// Every byte of the data file, read under the shared lock. The store's
// write order promises a reader the forward chains as before or after any
// change; a reader of every byte (the checker, which looks at back links
// too) must not see a change between its writes. Ok; CannotOpen (missing,
// not a regular file, unreadable); Busy (a writer held the lock for longer
// than kLockWait).
Status read_file_whole(const char* path, std::vector<uint8_t>* out);

// ------------------------------------------------------------ reading

// The data file open for reading: every read of the collection goes
// through one. A Reader takes no lock and never creates the file; the
// store's write order shows it the file as before or after any change, and
// a read-only handle reads the file as it was at open, so everything read
// through one Reader comes from one state of the file. Move-only; closes
// the file when it goes.
//
// Walks call `visit` once per record in chain order and stop early, with
// Ok, when it returns false. A walk that meets damage returns Failed after
// visiting the records before it (a clean end of the group is not a
// failure); a group that does not exist is walked as empty.
class Reader {
public:
    Reader();
    Reader(Reader&&) noexcept;
    Reader& operator=(Reader&&) noexcept;
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;
    ~Reader();

    // Opens `path` read-only. Ok; CannotOpen when it is missing, cannot be
    // opened or is not a store.
    Status open(const char* path);
    bool is_open() const;
    void close();
    // The identity of the open file (unset when closed).
    FileId file() const;

    Status each_category(const std::function<bool(const ListedCategory&)>& visit);
    // The words of category `id` (Failed for an id below 1, which names no
    // group of words).
    Status each_word(int32_t id, const std::function<bool(const ListedWord&)>& visit);
    // Their node offsets only: no record is read.
    Status each_word_node(int32_t id, const std::function<bool(int32_t node)>& visit);

    // The word at `position` of category `id`. Reads in ascending order of
    // position go on from the word read last instead of walking the group
    // from its head again, so a page of rows costs one walk. Failed when
    // there is no such word or it cannot be read.
    Status word_at(int32_t id, int32_t position, WordRecord* out);

    // The word at `at`; Changed when the position holds another record (or
    // none), or `at` was read from another file.
    Status read_word(WordAt at, WordRecord* out);

    // The word of category `id` at node `node`, read where it is without a
    // walk (two header reads and the record, at any position): Ok while the
    // node is still one of the category's words in its place; Changed when
    // it is not (deleted, replaced, another group's), or `file` is set and
    // this is another file; Failed when no node can be read there.
    Status word_at_node(int32_t id, int32_t node, WordRecord* out, FileId file = {});

    // The id of the category at `position`: Ok, Failed (no such position, a
    // stored id below 1, or a read failure).
    Status category_id_at(int32_t position, int32_t* id);

    // For a reader about to walk every group: notes every group's head, in
    // one walk of the head chain, and with `links` the forward links of
    // every group's records, in one pass over the file (8 bytes a record).
    // From then on, the walks above start at the noted heads instead
    // of walking the head chain each time, and each_word_node follows the
    // noted links: the walks show the file as it was at the call. A group
    // founded after the call is walked as empty. When the head chain or the
    // file cannot be read to its end, nothing is noted, and every walk goes
    // its own way and meets the damage itself, as without the call.
    void note_groups(bool links);
    // Lets the noted links go (the heads stay noted).
    void forget_links();

private:
    struct Open;
    std::unique_ptr<Open> open_;
};

// The categories in chain order, read through a Reader of their own. On
// Failed, `out` holds those read before the damage. With `file`, the
// identity of the file they were read from is stored there (also on
// Failed).
Status list_categories(const char* path, std::vector<ListedCategory>* out, FileId* file = nullptr);

// The node offsets of the words of category `id`, in chain order (empty
// when the category has no words). On Failed, `out` holds the nodes reached
// before the damage. `file` as for list_categories.
Status list_word_nodes(const char* path, int32_t id, std::vector<int32_t>* out, FileId* file = nullptr);

// The same for the first `count` words of category `id` only, with `*more`
// set when the category has a word after them (a caller that shows a long
// list can show its start at once and read the rest afterwards).
Status list_first_word_nodes(const char* path, int32_t id, size_t count, std::vector<int32_t>* out, bool* more,
                             FileId* file = nullptr);

// The id of the category at `position`: Ok, CannotOpen, Failed (no such
// position, a stored id below 1, or a read failure).
Status category_id_at(const char* path, int32_t position, int32_t* id);

// Reads the word at `at`; Changed when the position holds another record
// (or none).
Status read_word(const char* path, WordAt at, WordRecord* out);

// What is at a path that could not be opened as a store, told without
// changing anything and without opening anything but a regular file.
enum class PathLook {
    Missing,      // nothing there
    DanglingLink, // a symbolic link that leads nowhere (nothing is created through it)
    Directory,
    NotRegular,   // a pipe, socket or device
    Unopenable,   // a regular file that cannot be opened for reading
    ReadFailed,   // its first bytes cannot be read
    Empty,        // a file of no bytes
    NotStore,     // its first bytes are not a store's header
    ShortHeader,  // the start of a store's header, cut short
    WholeHeader,  // a whole store header
};
PathLook look_at_path(const char* path);

// What a copy puts on the clipboard: the body before its first zero, at
// most kBodySize - 1 bytes, never ending inside a double-byte character.
std::string_view copy_text(const WordRecord& word);

// ------------------------------------------------------------ changing

// Makes sure that `path` is a store: creates it, under the lock, when it is
// missing or empty (what a first start killed before its one write leaves).
// Returns Ok when the file is a store afterwards, CannotOpen otherwise (a
// file of another kind is never touched).
Status ensure_store(const char* path);

// Each of these locks the file, checks what the caller shows, changes the
// file, syncs and unlocks. On any status but Ok the file is as before or,
// for a failure part-way, shows every record as before or as after.

// Adds a category named `name` (at most 63 bytes are kept, never half a
// character) with the next free id, at the end of group 0, creating the
// data file when it is missing (only with `create`: a caller that shows a
// file never has a new one made in its place, and gets CannotOpen with the
// cause); a group of words left behind under that id by an interrupted
// delete is unlinked first. Stores its id in `*id` on Ok.
Status add_category(const char* path, std::string_view name, int32_t* id = nullptr, bool create = true);

// Renames the category at `at`, keeping its id, position and words. A name
// whose field bytes equal the stored ones writes nothing.
Status rename_category(const char* path, CategoryAt at, std::string_view name);

// Deletes the category at `at` and every word filed under it, in a fixed
// number of writes at any size: the category record first (readers see the
// category whole or gone), then the group of its words leaves the head
// chain with one link write. An interrupted delete may leave that group
// behind, unlinked from every category; the next category given that id
// drops it first (drop_orphan_group), so no words come back. Failed when
// the record could not be deleted, or the group could not be unlinked (the
// category is gone then).
Status delete_category(const char* path, CategoryAt at);

// Appends `word` to the category at `at`. Stores the new word's node offset
// in `*node` on Ok. With `nodes`, also stores there on Ok the node offsets
// of all the category's words in chain order, the new one last, as
// list_word_nodes would return them right after the add: the walk the add
// makes to find the group's end gives them, so a caller that shows the
// words need not walk the group again. A group that cannot be walked to its
// end (damage, a failed read) fails the add before anything is written.
Status add_word(const char* path, CategoryAt at, const WordRecord& word, int32_t* node = nullptr,
                std::vector<int32_t>* nodes = nullptr);

// Appends `word` to the category at `at` behind `tail`, the node of the
// word the caller shows as the category's last (kAnyNode: the caller shows
// the category without words), without walking the group: under the lock,
// `tail` must still be the group's last node, with the category's id as
// its key and linked in (or the group must still be absent). Changed when
// it is not, or `at` names another file, and nothing is written then.
// Stores the new word's node offset in `*node` on Ok.
Status add_word_behind(const char* path, CategoryAt at, int32_t tail, const WordRecord& word, int32_t* node = nullptr);

// Puts `word` in the place of the word at `at`, in one store replacement.
// Stores the new node offset in `*node` on Ok. A word equal byte for byte
// to the stored one writes nothing and keeps its node.
Status replace_word(const char* path, WordAt at, const WordRecord& word, int32_t* node = nullptr);

// Deletes the word at `at`.
Status delete_word(const char* path, WordAt at);

}  // namespace collection

#endif
