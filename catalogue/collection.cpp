#include "catalogue/collection.h"

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "text/sjis.h"

namespace collection {

// ------------------------------------------------------------ the lock

Status WriteLock::acquire(const char* path, std::chrono::milliseconds wait, bool create) {
    release();
    if (path == nullptr) return Status::CannotOpen;
    const auto deadline = std::chrono::steady_clock::now() + wait;
    created_ = false;
    for (;;) {
        // Regular files only, opened without waiting; a missing file is
        // created only under its own name, never through a dangling link.
        bool made = false;
        const int fd = vek::open_regular(path, O_RDONLY, create, &made);
        if (fd < 0) return Status::CannotOpen;
        created_ = created_ || made;
        int rc;
        while ((rc = ::flock(fd, LOCK_EX | LOCK_NB)) != 0 && errno == EINTR) {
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
        if (error != EWOULDBLOCK) return Status::CannotOpen;
        if (std::chrono::steady_clock::now() >= deadline) return Status::Busy;
        // Short steps, so that a writer that takes the lock again and again
        // does not keep a waiting one out for long.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

bool WriteLock::remove_file(const char* path) { return fd_ >= 0 && vek::remove_if_same(path, fd_); }

void WriteLock::release() {
    if (fd_ < 0) return;
    ::close(fd_);  // closing the only descriptor of the lock releases it
    fd_ = -1;
}

namespace {

Status from_store(int32_t rc) { return rc == VEK_OK ? Status::Ok : Status::Failed; }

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
        if (vek_open(path, VEK_MODE_READWRITE, &handle_) == VEK_OK) return Status::Ok;
        // vek_create leaves any file with bytes in it alone, so this makes a
        // store only of the empty file that the lock's open created or that
        // an interrupted first start left.
        if (create && vek_create(path, &handle_) == VEK_OK) return Status::Ok;
        // An empty file that the lock made for the store goes again; any
        // other file stays as it was.
        if (lock_.created()) lock_.remove_file(path);
        lock_.release();
        return Status::CannotOpen;
    }

    VekHandle* handle() { return &handle_; }

    // Closes the file, then lets the next writer in. Every changing store
    // call has flushed before it returned, so nothing is left to lose here.
    Status finish(Status status) {
        vek_close(&handle_);
        lock_.release();
        return status;
    }

private:
    WriteLock lock_;
    VekHandle handle_{};
};

FileId identity_of(VekHandle* handle) {
    struct stat st{};
    if (handle->file == nullptr || ::fstat(::fileno(handle->file), &st) != 0) return {};
    return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

// Whether the caller's positions were read from the open file.
bool same_file(VekHandle* handle, FileId file) { return !file.set() || identity_of(handle) == file; }

// Puts the cursor on the category at `at` and reads it.
Status seek_category(VekHandle* handle, CategoryAt at, CategoryRecord* record) {
    if (at.position < 0) return Status::Failed;
    if (!same_file(handle, at.file)) return Status::Changed;
    int32_t rc = seek_record(handle, kCategoryGroup, at.position);
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return at.id == kAnyId ? Status::Failed : Status::Changed;
    if (rc == VEK_OK) rc = read_current_category(handle, record);
    if (rc != VEK_OK) return Status::Failed;
    if (at.id != kAnyId && record->id != at.id) return Status::Changed;
    return Status::Ok;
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
    const int32_t rc = seek_record(handle, at.category_id, at.position);
    if (rc == VEK_EEND || rc == VEK_ENOTFOUND) return at.node == kAnyNode ? Status::Failed : Status::Changed;
    if (rc != VEK_OK) return Status::Failed;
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

Status list_categories(const char* path, std::vector<CategoryEntry>* out, FileId* file) {
    out->clear();
    VekHandle handle{};
    if (vek_open(path, VEK_MODE_READONLY, &handle) != VEK_OK) return Status::CannotOpen;
    if (file != nullptr) *file = identity_of(&handle);
    int32_t rc = vek_find(&handle, kCategoryGroup);
    if (rc == VEK_ENOTFOUND) rc = VEK_EEND;
    while (rc == VEK_OK) {
        CategoryRecord record;
        if ((rc = read_current_category(&handle, &record)) != VEK_OK) break;
        out->push_back({record.id, handle.current.offset, std::string(field_text(record.name, kNameSize))});
        rc = vek_next(&handle);
    }
    vek_close(&handle);
    return rc == VEK_EEND ? Status::Ok : Status::Failed;
}

Status list_word_nodes(const char* path, int32_t id, std::vector<int32_t>* out, FileId* file) {
    out->clear();
    if (id < 1) return Status::Failed;
    VekHandle handle{};
    if (vek_open(path, VEK_MODE_READONLY, &handle) != VEK_OK) return Status::CannotOpen;
    if (file != nullptr) *file = identity_of(&handle);
    int32_t rc = vek_find(&handle, id);
    if (rc == VEK_ENOTFOUND) rc = VEK_EEND;
    while (rc == VEK_OK) {
        out->push_back(handle.current.offset);
        rc = vek_next(&handle);
    }
    vek_close(&handle);
    return rc == VEK_EEND ? Status::Ok : Status::Failed;
}

Status category_id_at(const char* path, int32_t position, int32_t* id) {
    VekHandle handle{};
    if (vek_open(path, VEK_MODE_READONLY, &handle) != VEK_OK) return Status::CannotOpen;
    const int32_t rc = ::category_id_at(&handle, position, id);
    vek_close(&handle);
    return from_store(rc);
}

Status read_word(const char* path, WordAt at, WordRecord* out) {
    VekHandle handle{};
    if (vek_open(path, VEK_MODE_READONLY, &handle) != VEK_OK) return Status::CannotOpen;
    Status status = seek_word(&handle, at);
    if (status == Status::Ok) status = from_store(read_current_word(&handle, out));
    vek_close(&handle);
    return status;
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

Status add_category(const char* path, std::string_view name, int32_t* id) {
    Change change;
    if (const Status s = change.open(path, true); s != Status::Ok) return s;
    CategoryRecord record{};
    if (next_category_id(change.handle(), &record.id) != VEK_OK) return change.finish(Status::Failed);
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
    // A damaged chain could promote the same nodes again and again; no
    // group holds more nodes than the file.
    const int64_t most = handle->size / VEK_NODE_SIZE;
    int64_t deleted = 0;
    int32_t rc;
    while ((rc = vek_find(handle, record.id)) == VEK_OK) {
        if (++deleted > most) return change.finish(Status::Failed);
        if (vek_delete(handle) != VEK_OK) return change.finish(Status::Failed);
    }
    // Only a group that is really gone lets the category go: were its words
    // merely unreadable, a category added later with the same id would
    // bring them back.
    if (rc != VEK_ENOTFOUND) return change.finish(Status::Failed);
    if (const Status s = seek_category(handle, {at.position, record.id}, &record); s != Status::Ok)
        return change.finish(Status::Failed);
    return change.finish(from_store(vek_delete(handle)));
}

Status add_word(const char* path, CategoryAt at, const WordRecord& word, int32_t* node, std::vector<int32_t>* nodes) {
    if (nodes != nullptr) nodes->clear();
    Change change;
    if (const Status s = change.open(path, true); s != Status::Ok) return s;
    CategoryRecord record;
    if (const Status s = seek_word_group(change.handle(), at, &record); s != Status::Ok) return change.finish(s);
    // The group's end is found by a read-only walk, which reads from a map
    // of the file instead of making a system call or two per word; the lock
    // keeps every other writer out from here to the append, so the end it
    // finds is the end. A category without words gets its group founded.
    std::vector<int32_t> found;
    if (list_word_nodes(path, record.id, &found) != Status::Ok) return change.finish(Status::Failed);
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

Status replace_word(const char* path, WordAt at, const WordRecord& word, int32_t* node) {
    Change change;
    if (const Status s = change.open(path, false); s != Status::Ok) return s;
    if (const Status s = seek_word(change.handle(), at); s != Status::Ok) return change.finish(s);
    // A word stored whole with these very bytes needs no new record: the
    // file stays as it is, and the word keeps its node.
    if (change.handle()->current.length == kWordRecordSize) {
        WordRecord stored;
        if (read_current_word(change.handle(), &stored) != VEK_OK) return change.finish(Status::Failed);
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
