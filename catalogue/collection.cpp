#include "catalogue/collection.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "catalogue/store_status.h"
#include "store/handle.h"
#include "text/sjis.h"

namespace collection {

Cause cause_of_errno(int error, Cause otherwise) {
    switch (error) {
        case ENOSPC:
        case EDQUOT: return Cause::DiskFull;
        case EACCES:
        case EPERM: return Cause::NoPermission;
        case EROFS:
        case ETXTBSY: return Cause::ReadOnly;
        case EFBIG:
        case EOVERFLOW: return Cause::TooLarge;
        case EISDIR:
        case ENXIO:
        case ELOOP: return Cause::NotRegular;
        case ENOENT: return Cause::Missing;
        case EIO: return Cause::Io;
        default: return otherwise;
    }
}

Status from_store(int32_t rc) {
    const int error = errno;
    errno = 0;
    if (rc == VEK_OK) return Status::Ok;
    // A record or group that is not there is no failure of the file.
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return Status::Failed;
    return {Status::Failed, cause_of_errno(error, rc == VEK_EIO ? Cause::Damaged : Cause::Io)};
}

Cause open_cause(int32_t rc) {
    const int error = errno;
    errno = 0;
    if (error == 0) return rc == VEK_EIO ? Cause::Damaged : Cause::NotStore;
    return cause_of_errno(error);
}

// ------------------------------------------------------------ the lock

Status WriteLock::acquire(const char* path, std::chrono::milliseconds wait, bool create) {
    return take(path, wait, create, LOCK_EX);
}

Status WriteLock::acquire_shared(const char* path, std::chrono::milliseconds wait) {
    return take(path, wait, false, LOCK_SH);
}

Status WriteLock::take(const char* path, std::chrono::milliseconds wait, bool create, int operation) {
    release();
    if (path == nullptr) return {Status::CannotOpen, Cause::Missing};
    const auto deadline = std::chrono::steady_clock::now() + wait;
    created_ = false;
    for (;;) {
        // Regular files only, opened without waiting; a missing file is
        // created only under its own name, never through a dangling link.
        bool made = false;
        const int fd = vek::open_regular(path, O_RDONLY, create, &made);
        if (fd < 0) return {Status::CannotOpen, cause_of_errno(errno)};
        created_ = created_ || made;
        int rc;
        while ((rc = ::flock(fd, operation | LOCK_NB)) != 0 && errno == EINTR) {
        }
        if (rc == 0) {
            // The lock belongs to the file that was opened. Had another
            // program put a new file under the name meanwhile (a compaction
            // renames one into place), the lock guards nothing: take it again
            // on the file the name holds now.
            struct stat held{}, named{};
            if (::fstat(fd, &held) == 0 && ::stat(path, &named) == 0 && held.st_dev == named.st_dev &&
                held.st_ino == named.st_ino) {
                fd_ = fd;
                return Status::Ok;
            }
            ::close(fd);
            continue;
        }
        const int error = errno;
        ::close(fd);
        if (error != EWOULDBLOCK) return {Status::CannotOpen, cause_of_errno(error)};
        if (std::chrono::steady_clock::now() >= deadline) return {Status::Busy, Cause::LockHeld};
        // Short steps, so that a writer that takes the lock again and again
        // does not keep a waiting one out for long.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

Status read_file_whole(const char* path, std::vector<uint8_t>* out) {
    out->clear();
    WriteLock lock;
    if (const Status s = lock.acquire_shared(path); s != Status::Ok) return s;
    struct stat st{};
    if (::fstat(lock.fd(), &st) != 0) return Status::CannotOpen;
    out->resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    while (done < out->size()) {
        const ssize_t n = ::pread(lock.fd(), out->data() + done, out->size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out->clear();
            return Status::CannotOpen;
        }
        done += static_cast<size_t>(n);
    }
    return Status::Ok;
}

bool WriteLock::remove_file(const char* path) { return fd_ >= 0 && vek::remove_if_same(path, fd_); }

void WriteLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor of the lock releases it
    fd_ = -1;
}

namespace {

// A data file open read-write under the lock, for one changing procedure.
class Change {
public:
    Change() = default;
    Change(const Change&) = delete;
    Change& operator=(const Change&) = delete;
    ~Change() { finish(Status::Ok); }

    // Locks `path` and opens it; with `create`, a missing or empty file is
    // made a store first.
    Status open(const char* path, bool create) {
        const Status locked = lock_.acquire(path, kLockWait, create);
        if (locked != Status::Ok) return locked;
        // A file that nobody may write was made read-only on purpose: it is
        // read, and changed by nobody, whatever powers the caller has.
        struct stat st{};
        if (::stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && (st.st_mode & 0222) == 0) {
            lock_.release();
            return {Status::CannotOpen, Cause::ReadOnly};
        }
        errno = 0;
        int32_t rc = handle_.open(path, VEK_MODE_READWRITE);
        if (rc == VEK_OK) return Status::Ok;
        Cause cause = open_cause(rc);
        // vek_create leaves any file with bytes in it alone, so this makes a
        // store only of the empty file that the lock's open created or that
        // an interrupted first start left.
        if (create) {
            rc = handle_.create(path);
            if (rc == VEK_OK) return Status::Ok;
            // The create's own failure says more than the open's of an
            // empty file (a full disk, say); a file with bytes in it keeps
            // the open's cause.
            const Cause created = open_cause(rc);
            if (cause == Cause::Damaged || cause == Cause::NotStore) {
                struct stat st{};
                if (::stat(path, &st) == 0 && st.st_size == 0) cause = created;
            }
        }
        // An empty file that the lock made for the store goes again; any
        // other file stays as it was.
        if (lock_.created()) lock_.remove_file(path);
        lock_.release();
        return {Status::CannotOpen, cause};
    }

    VekHandle* handle() { return handle_.get(); }

    // Closes the file, then lets the next writer in. Every changing store
    // call has flushed before it returned, so nothing is left to lose here.
    Status finish(Status status) {
        handle_.close();
        lock_.release();
        return status;
    }

private:
    WriteLock lock_;
    vek::Handle handle_;
};

FileId identity_of(const VekHandle* handle) {
    struct stat st{};
    if (handle == nullptr || handle->file == nullptr || ::fstat(::fileno(handle->file), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Whether the caller's positions were read from the open file.
bool same_file(VekHandle* handle, FileId file) { return !file.set() || identity_of(handle) == file; }

// Puts the cursor on the record at offset `node` of group `key`, found by a
// walk of the group: a caller that shows a record names it by its node, and
// it is acted on while it is still one of the group's records, wherever it
// stands now (records before it may have come or gone meanwhile). Nodes
// never move and a changed record gets a new one, so the same node is the
// same bytes. Changed when the group no longer holds it.
Status seek_node_in_group(VekHandle* handle, int32_t key, int32_t node) {
    int32_t rc = vek_find(handle, key);
    for (; rc == VEK_OK; rc = vek_next(handle))
        if (handle->current.offset == node) return Status::Ok;
    return rc == VEK_EEND || rc == VEK_ENOTFOUND ? Status::Changed : Status::Failed;
}

// Puts the cursor on the category at `at` and reads it: by its node when
// the caller knows it, else by its position (and id).
Status seek_category(VekHandle* handle, CategoryAt at, CategoryRecord* record) {
    if (at.position < 0) return Status::Failed;
    if (!same_file(handle, at.file)) return Status::Changed;
    if (at.node != kAnyNode) {
        if (const Status s = seek_node_in_group(handle, kCategoryGroup, at.node); s != Status::Ok) return s;
        if (read_current_category(handle, record) != VEK_OK) return Status::Failed;
        return at.id == kAnyId || record->id == at.id ? Status::Ok : Status::Changed;
    }
    int32_t rc = seek_record(handle, kCategoryGroup, at.position);
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return at.id == kAnyId ? Status::Failed : Status::Changed;
    if (rc == VEK_OK) rc = read_current_category(handle, record);
    if (rc != VEK_OK) return from_store(rc);
    if (at.id != kAnyId && record->id != at.id) return Status::Changed;
    return Status::Ok;
}

// Whether a category with `id` is in group 0: Ok, Changed without one.
Status category_with_id(VekHandle* handle, int32_t id) {
    int32_t rc = vek_find(handle, kCategoryGroup);
    for (; rc == VEK_OK; rc = vek_next(handle)) {
        CategoryRecord record;
        if (read_current_category(handle, &record) != VEK_OK) return Status::Failed;
        if (record.id == id) return Status::Ok;
    }
    return rc == VEK_EEND || rc == VEK_ENOTFOUND ? Status::Changed : Status::Failed;
}

// The same for a category whose words are about to change: no word may be
// filed under group 0 or the anchor's key.
Status seek_word_group(VekHandle* handle, CategoryAt at, CategoryRecord* record) {
    const Status status = seek_category(handle, at, record);
    if (status == Status::Ok && record->id < 1) return Status::Failed;
    return status;
}

// Puts the cursor on the word at `at`.
Status seek_word(VekHandle* handle, WordAt at) {
    if (at.category_id < 1 || at.position < 0) return Status::Failed;
    if (!same_file(handle, at.file)) return Status::Changed;
    if (at.node != kAnyNode) {
        // The word itself, under a category that is still there: a
        // category deleted meanwhile may have left its words' group behind.
        if (const Status s = category_with_id(handle, at.category_id); s != Status::Ok) return s;
        return seek_node_in_group(handle, at.category_id, at.node);
    }
    const int32_t rc = seek_record(handle, at.category_id, at.position);
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return at.node == kAnyNode ? Status::Failed : Status::Changed;
    if (rc != VEK_OK) return from_store(rc);
    if (at.node != kAnyNode && handle->current.offset != at.node) return Status::Changed;
    return Status::Ok;
}

// The offset of the node that the last append of `length` bytes wrote: the
// store appends at the end, and the handle's size follows its appends.
int32_t appended_node(const VekHandle* handle, int32_t length) {
    return static_cast<int32_t>(handle->size - VEK_NODE_SIZE - length);
}

}  // namespace

// ------------------------------------------------------------ reading

struct Reader::Open {
    vek::Handle handle;
    // Where the cursor is after word_at: the group and the position it is
    // on; position -1 when the cursor is anywhere else.
    int32_t walk_id = 0;
    int32_t walk_position = -1;
    // What note_groups found: every group's head (none: not noted) and,
    // when asked, the links of every group.
    std::vector<vek::GroupHead> heads;
    vek::Notes notes;
};

Reader::Reader() = default;
Reader::Reader(Reader&&) noexcept = default;
Reader& Reader::operator=(Reader&&) noexcept = default;
Reader::~Reader() = default;

Status Reader::open(const char* path) {
    close();
    auto open = std::make_unique<Open>();
    errno = 0;
    const int32_t rc = open->handle.open(path, VEK_MODE_READONLY);
    if (rc != VEK_OK) return {Status::CannotOpen, open_cause(rc)};
    open_ = std::move(open);
    return Status::Ok;
}

bool Reader::is_open() const { return open_ != nullptr; }

void Reader::close() { open_.reset(); }

FileId Reader::file() const { return open_ ? identity_of(open_->handle.get()) : FileId{}; }

namespace {

// Walks group `key` from its head, calling `visit` with each node's
// position and offset; with `cursor`, the cursor is on the node too, for a
// visit that reads its record. `visit` returns VEK_OK to go on, VEK_EEND to
// stop there, or the status of a failed read. `heads` and `notes`, when
// the reader noted them (neither is empty then), give the group's head
// without a walk of the head chain and the links of every group.
//
// Each node is visited at most once: a chain that leads back to a node it
// has passed is damage, found at the first repeat, so a loop shows every
// record in it once. Two nodes of a sound file lie at least a header apart,
// so a node's offset divided by the header size tells it from every other
// in one bit; a second node in the same bit overlaps the first, damage too.
template <typename Visit>
Status walk_group(VekHandle* handle, int32_t key, bool cursor, Visit visit, const std::vector<vek::GroupHead>& heads,
                  const vek::Notes& notes) {
    errno = 0;
    vek::Walk how;
    how.cursor = cursor;
    how.notes = notes.size() > 0 ? &notes : nullptr;
    if (!heads.empty()) {
        const auto head = std::find_if(heads.begin(), heads.end(), [key](const vek::GroupHead& h) { return h.key == key; });
        if (head == heads.end()) return Status::Ok;
        how.head = head->offset;
    }
    std::vector<bool> seen(static_cast<size_t>(handle->size / VEK_NODE_SIZE) + 1);
    int32_t position = 0;
    int32_t stopped = VEK_OK;
    bool looped = false;
    const int32_t rc = vek::walk_group(
        handle, key,
        [&](int32_t node) {
            const auto bit = static_cast<size_t>(node / VEK_NODE_SIZE);
            if (bit >= seen.size()) seen.resize(bit + 1);
            if (seen[bit]) {
                looped = true;
                return false;
            }
            seen[bit] = true;
            stopped = visit(position++, node);
            return stopped == VEK_OK;
        },
        how);
    if (rc == VEK_ENOTFOUND) return Status::Ok;
    if (looped) return Status::Failed;
    if (rc != VEK_OK) return from_store(rc);
    return stopped == VEK_OK || stopped == VEK_EEND ? Status(Status::Ok) : from_store(stopped);
}

}  // namespace

Status Reader::each_category(const std::function<bool(const ListedCategory&)>& visit) {
    if (!open_) return Status::CannotOpen;
    open_->walk_position = -1;
    VekHandle* handle = open_->handle.get();
    return walk_group(handle, kCategoryGroup, true, [&](int32_t position, int32_t node) -> int32_t {
        ListedCategory category{position, node, {}};
        const int32_t rc = read_current_category(handle, &category.record);
        if (rc != VEK_OK) return rc;
        return visit(category) ? VEK_OK : VEK_EEND;
    }, open_->heads, open_->notes);
}

Status Reader::each_word(int32_t id, const std::function<bool(const ListedWord&)>& visit) {
    if (!open_) return Status::CannotOpen;
    if (id < 1) return Status::Failed;
    open_->walk_position = -1;
    VekHandle* handle = open_->handle.get();
    return walk_group(
        handle, id, true,
        [&](int32_t position, int32_t node) -> int32_t {
            ListedWord word{position, node, {}};
        const int32_t rc = read_current_word(handle, &word.record);
        if (rc != VEK_OK) return rc;
            return visit(word) ? VEK_OK : VEK_EEND;
        },
        open_->heads, open_->notes);
}

Status Reader::each_word_node(int32_t id, const std::function<bool(int32_t node)>& visit) {
    if (!open_) return Status::CannotOpen;
    if (id < 1) return Status::Failed;
    open_->walk_position = -1;
    VekHandle* handle = open_->handle.get();
    return walk_group(
        handle, id, false, [&](int32_t, int32_t node) -> int32_t { return visit(node) ? VEK_OK : VEK_EEND; },
        open_->heads, open_->notes);
}

void Reader::note_groups(bool links) {
    if (!open_) return;
    VekHandle* handle = open_->handle.get();
    open_->notes.clear();
    int32_t rc = vek::group_heads(handle, &open_->heads);
    if (rc == VEK_OK && links) rc = open_->notes.take(handle, vek::Notes::kEveryGroup);
    if (rc != VEK_OK) {
        open_->heads.clear();
        open_->notes.clear();
    }
}

void Reader::forget_links() {
    if (open_) open_->notes.clear();
}

Status Reader::word_at(int32_t id, int32_t position, WordRecord* out) {
    if (!open_) return Status::CannotOpen;
    if (id < 1 || position < 0) return Status::Failed;
    Open& o = *open_;
    VekHandle* handle = o.handle.get();
    int32_t rc = VEK_OK;
    if (o.walk_id == id && o.walk_position >= 0 && position >= o.walk_position) {
        for (int32_t at = o.walk_position; at < position && rc == VEK_OK; ++at) rc = vek_next(handle);
    } else {
        rc = seek_record(handle, id, position);
    }
    o.walk_id = id;
    o.walk_position = rc == VEK_OK ? position : -1;
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return Status::Failed;  // no such word
    if (rc != VEK_OK) return from_store(rc);
    return from_store(read_current_word(handle, out));
}

Status Reader::read_word(WordAt at, WordRecord* out) {
    if (!open_) return Status::CannotOpen;
    open_->walk_position = -1;
    Status status = seek_word(open_->handle.get(), at);
    if (status == Status::Ok) status = from_store(read_current_word(open_->handle.get(), out));
    return status;
}

Status Reader::word_at_node(int32_t id, int32_t node, WordRecord* out, FileId file) {
    if (!open_) return Status::CannotOpen;
    if (id < 1) return Status::Failed;
    VekHandle* handle = open_->handle.get();
    if (!same_file(handle, file)) return Status::Changed;
    open_->walk_position = -1;
    const int32_t rc = vek::seek_node(handle, node, id);
    if (rc == VEK_ENOTFOUND) return Status::Changed;
    if (rc != VEK_OK) return Status::Failed;
    return from_store(read_current_word(handle, out));
}

Status Reader::category_id_at(int32_t position, int32_t* id) {
    if (!open_) return Status::CannotOpen;
    open_->walk_position = -1;
    return from_store(::category_id_at(open_->handle.get(), position, id));
}

Status list_categories(const char* path, std::vector<ListedCategory>* out, FileId* file) {
    out->clear();
    Reader reader;
    if (const Status s = reader.open(path); s != Status::Ok) return s;
    if (file != nullptr) *file = reader.file();
    return reader.each_category([&](const ListedCategory& category) {
        out->push_back(category);
        return true;
    });
}

Status list_word_nodes(const char* path, int32_t id, std::vector<int32_t>* out, FileId* file) {
    bool more = false;
    return list_first_word_nodes(path, id, SIZE_MAX, out, &more, file);
}

Status list_first_word_nodes(const char* path, int32_t id, size_t count, std::vector<int32_t>* out, bool* more,
                             FileId* file) {
    out->clear();
    *more = false;
    if (id < 1) return Status::Failed;
    Reader reader;
    if (const Status s = reader.open(path); s != Status::Ok) return s;
    if (file != nullptr) *file = reader.file();
    return reader.each_word_node(id, [&](int32_t node) {
        // The walk stops at the node after the last one wanted: it tells
        // that there are more.
        if (out->size() == count) {
            *more = true;
            return false;
        }
        out->push_back(node);
        return true;
    });
}

Status category_id_at(const char* path, int32_t position, int32_t* id) {
    Reader reader;
    if (const Status s = reader.open(path); s != Status::Ok) return s;
    return reader.category_id_at(position, id);
}

Status read_word(const char* path, WordAt at, WordRecord* out) {
    Reader reader;
    if (const Status s = reader.open(path); s != Status::Ok) return s;
    return reader.read_word(at, out);
}

namespace {

// Reads up to `size` bytes from the start of the file; -1 on a read error.
long read_start(int fd, uint8_t* buffer, long size) {
    long got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, static_cast<size_t>(size - got));
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += n;
    }
    return got;
}

// Whether the `got` bytes read agree with a store's header as far as they
// go: "VEK", any byte, then version 1 as a little-endian 16-bit number.
bool starts_like_a_store(const uint8_t* bytes, long got) {
    static constexpr struct {
        int at;
        uint8_t value;
    } kFixed[] = {{0, 'V'}, {1, 'E'}, {2, 'K'}, {4, 1}, {5, 0}};
    for (const auto& fixed : kFixed)
        if (fixed.at < got && bytes[fixed.at] != fixed.value) return false;
    return true;
}

}  // namespace

PathLook look_at_path(const char* path) {
    struct stat st;
    if (::stat(path, &st) != 0) {
        struct stat link;
        return ::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) ? PathLook::DanglingLink : PathLook::Missing;
    }
    if (S_ISDIR(st.st_mode)) return PathLook::Directory;
    // A pipe, socket or device is never opened: that could wait forever.
    if (!S_ISREG(st.st_mode)) return PathLook::NotRegular;
    const int fd = vek::open_regular(path, O_RDONLY);
    if (fd < 0) return errno == ENXIO || errno == EISDIR ? PathLook::NotRegular : PathLook::Unopenable;
    uint8_t header[VEK_HEADER_SIZE];
    const long got = read_start(fd, header, sizeof header);
    ::close(fd);
    if (got < 0) return PathLook::ReadFailed;
    if (got == 0) return PathLook::Empty;
    if (!starts_like_a_store(header, got)) return PathLook::NotStore;
    return got < VEK_HEADER_SIZE ? PathLook::ShortHeader : PathLook::WholeHeader;
}

std::string_view copy_text(const WordRecord& word) {
    const std::string_view body = field_text(word.body, kBodySize);
    return body.substr(0, sjis::fit(body, kBodySize - 1));
}

// ------------------------------------------------------------ changing

Status ensure_store(const char* path) {
    Change change;
    return change.open(path, true);
}

Status add_category(const char* path, std::string_view name, int32_t* id, bool create) {
    Change change;
    if (const Status s = change.open(path, create); s != Status::Ok) return s;
    CategoryRecord record{};
    if (const int32_t rc = next_category_id(change.handle(), &record.id); rc != VEK_OK)
        return change.finish(from_store(rc));
    if (const int32_t rc = drop_orphan_group(change.handle(), record.id); rc != VEK_OK)
        return change.finish(from_store(rc));
    set_field(record.name, kNameSize, name);
    uint8_t bytes[kCategoryRecordSize];
    encode_category(record, bytes);
    const int32_t rc = vek_insert(change.handle(), kCategoryGroup, kCategoryRecordSize, bytes);
    if (rc == VEK_OK && id != nullptr) *id = record.id;
    return change.finish(from_store(rc));
}

Status rename_category(const char* path, CategoryAt at, std::string_view name) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    CategoryRecord record;
    if (const Status s = seek_category(change.handle(), at, &record); s != Status::Ok) return change.finish(s);
    const CategoryRecord before = record;
    set_field(record.name, kNameSize, name);
    // The same name, stored whole, needs no new record: the file stays as
    // it is, byte for byte.
    if (change.handle()->current.length == kCategoryRecordSize &&
        std::memcmp(before.name, record.name, kNameSize) == 0)
        return change.finish(Status::Ok);
    uint8_t bytes[kCategoryRecordSize];
    encode_category(record, bytes);
    return change.finish(from_store(rewrite_current(change.handle(), bytes, kCategoryRecordSize)));
}

Status delete_category(const char* path, CategoryAt at) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    VekHandle* handle = change.handle();
    CategoryRecord record;
    if (const Status s = seek_word_group(handle, at, &record); s != Status::Ok) return change.finish(s);
    // The category record goes first: at that one link write the category
    // and, with it, every word filed under it leave what any reader shows.
    // Then the group of its words leaves the head chain, one more link
    // write, however many words it holds. Cut off in between, the group
    // stays behind unseen; the next category to be given this id unlinks it
    // before it is added (drop_orphan_group).
    if (const int32_t rc = vek_delete(handle); rc != VEK_OK) return change.finish(from_store(rc));
    const int32_t rc = vek::unlink_group(handle, record.id);
    return change.finish(rc == VEK_ENOTFOUND ? Status(Status::Ok) : from_store(rc));
}

Status add_word(const char* path, CategoryAt at, const WordRecord& word, int32_t* node, std::vector<int32_t>* nodes) {
    if (nodes != nullptr) nodes->clear();
    Change change;
    // A caller that shows a file never has a new one made in its place:
    // the word typed for the file it shows would go into an empty one.
    if (const Status s = change.open(path, !at.file.set()); s != Status::Ok) return s;
    CategoryRecord record;
    if (const Status s = seek_word_group(change.handle(), at, &record); s != Status::Ok) return change.finish(s);
    // The group's end is found by a read-only walk, which for a long group
    // reads the file once instead of making a system call or two per word
    // (vek::walk_group); the lock keeps every other writer out from here to
    // the append, so the end it finds is the end. A category without words
    // gets its group founded.
    std::vector<int32_t> found;
    if (const Status s = list_word_nodes(path, record.id, &found); s != Status::Ok)
        return change.finish({Status::Failed, s.cause()});
    const int32_t rc =
        found.empty() ? vek_insert(change.handle(), record.id, kWordRecordSize, &word)
                      : vek::append_after(change.handle(), found.back(), record.id, kWordRecordSize, &word);
    if (rc == VEK_OK) {
        const int32_t added = appended_node(change.handle(), kWordRecordSize);
        if (node != nullptr) *node = added;
        if (nodes != nullptr) {
            found.push_back(added);
            *nodes = std::move(found);
        }
    }
    return change.finish(from_store(rc));
}

Status add_word_behind(const char* path, CategoryAt at, int32_t tail, const WordRecord& word, int32_t* node) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    VekHandle* handle = change.handle();
    CategoryRecord record;
    if (const Status s = seek_word_group(handle, at, &record); s != Status::Ok) return change.finish(s);
    int32_t rc;
    if (tail == kAnyNode) {
        // Only a group that is still absent is founded here: words that
        // another program added meanwhile would come before the new one.
        rc = vek_find(handle, record.id);
        if (rc == VEK_OK) return change.finish(Status::Changed);
        if (rc != VEK_ENOTFOUND) return change.finish(Status::Failed);
        rc = vek_insert(handle, record.id, kWordRecordSize, &word);
    } else {
        // The store checks that the tail still ends the group in its place.
        rc = vek::append_after(handle, tail, record.id, kWordRecordSize, &word);
        if (rc == VEK_EINVAL) return change.finish(Status::Changed);
    }
    if (rc == VEK_OK && node != nullptr) *node = appended_node(handle, kWordRecordSize);
    return change.finish(from_store(rc));
}

Status replace_word(const char* path, WordAt at, const WordRecord& word, int32_t* node) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    if (const Status s = seek_word(change.handle(), at); s != Status::Ok) return change.finish(s);
    // A word stored whole with these very bytes needs no new record: the
    // file stays as it is, and the word keeps its node.
    if (change.handle()->current.length == kWordRecordSize) {
        WordRecord stored;
        if (const int32_t rc = read_current_word(change.handle(), &stored); rc != VEK_OK)
            return change.finish(from_store(rc));
        if (std::memcmp(&stored, &word, sizeof word) == 0) {
            if (node != nullptr) *node = change.handle()->current.offset;
            return change.finish(Status::Ok);
        }
    }
    const int32_t rc = rewrite_current(change.handle(), &word, kWordRecordSize);
    if (rc == VEK_OK && node != nullptr) *node = appended_node(change.handle(), kWordRecordSize);
    return change.finish(from_store(rc));
}

Status delete_word(const char* path, WordAt at) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    if (const Status s = seek_word(change.handle(), at); s != Status::Ok) return change.finish(s);
    return change.finish(from_store(vek_delete(change.handle())));
}

}  // namespace collection
