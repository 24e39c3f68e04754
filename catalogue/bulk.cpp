#include "catalogue/bulk.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <set>

#include "catalogue/store_status.h"
#include "store/handle.h"
#include "verify/salvage.h"
#include "verify/verify.h"

namespace collection {
namespace {

std::string directory_of(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

bool sync_directory(const std::string& path) {
    const int fd = ::open(directory_of(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

// A file beside `path` for writing a new store: made empty and unique, so
// that vek_create takes it.
std::string temporary_beside(const std::string& path, const char* what) {
    std::string name = path + "." + what + "-XXXXXX";
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

// The file that `path` names: a symbolic link is followed (to the end of a
// chain of links), so that a compaction writes its new file and the backup
// beside the file itself and puts the new file in its place, and the link
// stays a link. Empty when the name leads nowhere.
std::string file_behind(const char* path) {
    struct stat st{};
    if (::lstat(path, &st) != 0) return {};
    if (!S_ISLNK(st.st_mode)) return path;
    char* resolved = ::realpath(path, nullptr);
    if (resolved == nullptr) return {};
    std::string out = resolved;
    std::free(resolved);
    return out;
}

std::string base_name(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Whether `name` is one of the temporary files a compaction of `file` writes
// (`file`.compact-XXXXXX).
bool is_compaction_temporary(const std::string& file, const std::string& name) {
    const std::string prefix = base_name(file) + ".compact-";
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0;
}

// The temporary files of compactions of `file` in its folder.
std::vector<std::string> compaction_temporaries(const std::string& file) {
    std::vector<std::string> out;
    const std::string folder = directory_of(file);
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return out;
    while (const dirent* entry = ::readdir(dir)) {
        if (!is_compaction_temporary(file, entry->d_name)) continue;
        out.push_back(folder == "." && file.find('/') == std::string::npos ? entry->d_name
                                                                             : folder + "/" + entry->d_name);
    }
    ::closedir(dir);
    std::sort(out.begin(), out.end());
    return out;
}

bool same_inode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Where the original is kept. `file`.bak is replaced only when it holds a
// sound store or is the original itself (an interrupted compaction's second
// name for it). A salvage never replaces a backup, and a damaged backup
// (what an earlier salvage kept) is never replaced: the next free
// `file`.bak.N is taken instead, so that no backup ever gives way to one that
// holds less.
std::string backup_name(const std::string& file, const struct stat& original, bool damaged) {
    const std::string base = file + ".bak";
    for (int n = 0; n < 1000; ++n) {
        const std::string name = n == 0 ? base : base + "." + std::to_string(n);
        struct stat st{};
        if (::lstat(name.c_str(), &st) != 0) return name;
        if (same_inode(st, original)) return name;
        if (n == 0 && !damaged && S_ISREG(st.st_mode) &&
            verify::check_store_file(name, verify::CheckMode::recovery).forward_chains_sound())
            return name;
    }
    return {};
}

// Flushes, syncs and closes a store that was written through `handle`.
bool sync_and_close(vek::Handle& handle) {
    bool ok = std::fflush(handle->file) == 0 && ::fsync(::fileno(handle->file)) == 0;
    ok = handle.close() == 0 && ok;
    return ok;
}

struct Layout {
    std::vector<uint8_t> category_bytes;       // the category records, end to end
    std::vector<vek::Slice> category_slices;
    std::vector<std::vector<vek::Slice>> word_slices;
    std::vector<vek::NewGroup> groups;
};

// The slices of the categories (with `ids`) and of their words' groups.
void lay_out(const std::vector<NewCategory>& categories, const std::vector<int32_t>& ids, Layout* out) {
    out->category_bytes.resize(categories.size() * kCategoryRecordSize);
    for (size_t i = 0; i < categories.size(); ++i) {
        CategoryRecord record{};
        record.id = ids[i];
        set_field(record.name, kNameSize, categories[i].name);
        encode_category(record, out->category_bytes.data() + i * kCategoryRecordSize);
    }
    for (size_t i = 0; i < categories.size(); ++i)
        out->category_slices.push_back({out->category_bytes.data() + i * kCategoryRecordSize, kCategoryRecordSize});
    out->word_slices.resize(categories.size());
    for (size_t i = 0; i < categories.size(); ++i) {
        for (const WordRecord& w : categories[i].words) out->word_slices[i].push_back({&w, kWordRecordSize});
        if (!out->word_slices[i].empty())
            out->groups.push_back({ids[i], static_cast<int32_t>(out->word_slices[i].size()), out->word_slices[i].data()});
    }
}

int32_t append_layout(VekHandle* handle, const Layout& layout) {
    return vek::append_with_groups(handle, kCategoryGroup, static_cast<int32_t>(layout.category_slices.size()),
                                   layout.category_slices.data(), static_cast<int32_t>(layout.groups.size()),
                                   layout.groups.data());
}

// Puts `from` in place of `to` only while `to` does not exist.
bool link_into_place(const std::string& from, const std::string& to, bool* exists) {
    *exists = false;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EEXIST) {
        *exists = true;
        return false;
    }
    // A file system without the flag: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) {
        *exists = errno == EEXIST;
        return false;
    }
    ::unlink(from.c_str());
    return true;
}

}  // namespace

Status add_categories(const char* path, const std::vector<NewCategory>& categories, int32_t* first_id) {
    WriteLock lock;
    if (const Status s = lock.acquire(path); s != Status::Ok) return s;
    vek::Handle handle;
    errno = 0;
    if (const int32_t rc = handle.open(path, VEK_MODE_READWRITE); rc != VEK_OK)
        return {Status::CannotOpen, open_cause(rc)};
    int32_t first = 0;
    if (const int32_t rc = next_category_id(handle.get(), &first); rc != VEK_OK) return from_store(rc);
    if (categories.empty()) return Status::Ok;
    if (static_cast<int64_t>(first) + static_cast<int64_t>(categories.size()) - 1 > INT32_MAX)
        return {Status::Failed, Cause::TooLarge};  // no ids left
    const int32_t last = first + static_cast<int32_t>(categories.size()) - 1;
    // A group already keyed by a new id belongs to no category (every id in
    // use is below `first`): a delete or an import cut off part-way leaves
    // one. It would lend its words to the new category, so it goes first.
    // One walk of the head chain says whether there is any; only then is
    // each new id looked up.
    bool taken = false;
    if (const int32_t rc = vek::any_key_between(handle.get(), first, last, &taken); rc != VEK_OK)
        return from_store(rc);
    for (int64_t id = first; taken && id <= last; ++id)
        if (const int32_t rc = drop_orphan_group(handle.get(), static_cast<int32_t>(id)); rc != VEK_OK)
            return from_store(rc);
    std::vector<int32_t> ids;
    for (int32_t id = first; id <= last; ++id) ids.push_back(id);
    Layout layout;
    lay_out(categories, ids, &layout);
    if (const int32_t rc = append_layout(handle.get(), layout); rc != VEK_OK) return from_store(rc);
    if (handle.close() != 0) return from_store(VEK_EIO);
    if (first_id != nullptr) *first_id = first;
    return Status::Ok;
}

WriteResult write_collection(const char* path, const std::vector<NewCategory>& categories) {
    std::set<int32_t> seen;
    std::vector<int32_t> ids;
    for (const NewCategory& c : categories) {
        if (c.id < 1 || !seen.insert(c.id).second) return WriteResult::Invalid;
        ids.push_back(c.id);
    }
    struct stat st;
    if (::stat(path, &st) == 0) return WriteResult::Exists;
    const std::string temporary = temporary_beside(path, "import");
    if (temporary.empty()) return WriteResult::Failed;
    const auto fail = [&](WriteResult r) {
        ::unlink(temporary.c_str());
        return r;
    };
    vek::Handle handle;
    if (handle.create(temporary.c_str()) != VEK_OK) return fail(WriteResult::Failed);
    Layout layout;
    lay_out(categories, ids, &layout);
    const bool written = append_layout(handle.get(), layout) == VEK_OK;
    if (!sync_and_close(handle) || !written) return fail(WriteResult::Failed);
    // mkstemp made it 0600, as private as every new data file.
    bool exists = false;
    if (!link_into_place(temporary, path, &exists)) return fail(exists ? WriteResult::Exists : WriteResult::Failed);
    sync_directory(path);
    return WriteResult::Ok;
}

int open_for_reading(const char* path) { return vek::open_regular(path, O_RDONLY); }

OutputResult write_output(const char* path, const char* data_file, std::string_view bytes) {
    struct stat out{}, data{};
    const bool exists = ::stat(path, &out) == 0;
    if (!exists && errno != ENOENT) return OutputResult::Failed;
    if (exists && !S_ISREG(out.st_mode)) return OutputResult::NotRegular;
    if (exists && ::stat(data_file, &data) == 0 && same_inode(out, data)) return OutputResult::DataFile;
    // A link is followed and kept; one that leads nowhere is refused, as
    // the data file's name is.
    std::string file = path;
    struct stat link{};
    if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode)) {
        if (!exists) return OutputResult::NotRegular;
        file = file_behind(path);
        if (file.empty()) return OutputResult::Failed;
    }
    const std::string temporary = file + ".export-XXXXXX";
    std::string name = temporary;
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return OutputResult::Failed;
    const auto fail = [&] {
        const int error = errno;
        ::close(fd);
        ::unlink(name.c_str());
        errno = error;
        return OutputResult::Failed;
    };
    for (size_t done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail();
        done += static_cast<size_t>(n);
    }
    // The permissions a new file gets, or those of the file it replaces.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, exists ? out.st_mode & 07777 : 0666 & ~mask) != 0) return fail();
    if (::fsync(fd) != 0) return fail();
    if (::close(fd) != 0) {
        ::unlink(name.c_str());
        return OutputResult::Failed;
    }
    if (::rename(name.c_str(), file.c_str()) != 0) {
        const int error = errno;
        ::unlink(name.c_str());
        errno = error;
        return OutputResult::Failed;
    }
    sync_directory(file);
    return OutputResult::Ok;
}

std::vector<std::string> leftover_temporaries(const char* path) {
    const std::string file = file_behind(path);
    if (file.empty()) return {};
    // A compaction that runs now holds the lock, and its file is no
    // leftover.
    WriteLock lock;
    if (lock.acquire(path, std::chrono::milliseconds(0)) == Status::Busy) return {};
    return compaction_temporaries(file);
}

CompactResult compact(const char* path, bool salvage, CompactReport* report) {
    *report = CompactReport{};
    // A failure keeps the cause that the failing call gave.
    const auto failed = [&](CompactResult r) {
        report->cause = cause_of_errno(errno);
        return r;
    };
    WriteLock lock;
    if (const Status s = lock.acquire(path); s != Status::Ok) {
        report->cause = s.cause();
        return s == Status::Busy ? CompactResult::Busy : CompactResult::CannotOpen;
    }
    // Everything below works on the file itself, beside it in its folder.
    const std::string file = file_behind(path);
    if (file.empty()) return failed(CompactResult::CannotOpen);
    struct stat original{};
    if (::stat(file.c_str(), &original) != 0) return failed(CompactResult::CannotOpen);
    // A file that may not be written is not replaced either.
    if ((original.st_mode & S_IWUSR) == 0 || ::access(file.c_str(), W_OK) != 0) return CompactResult::ReadOnly;
    // A file with other names (hard links) would keep its old contents
    // under them while the new file took this one: refused, unless the one
    // other name is the backup an interrupted compaction made.
    if (original.st_nlink > 1) {
        struct stat bak{};
        const std::string base = file + ".bak";
        if (original.st_nlink > 2 || ::lstat(base.c_str(), &bak) != 0 || !same_inode(bak, original))
            return CompactResult::HardLinked;
    }
    // Under the lock no other compaction runs: a temporary file of one is
    // what a killed compaction left.
    for (const std::string& leftover : compaction_temporaries(file))
        if (::unlink(leftover.c_str()) == 0) report->removed.push_back(leftover);

    std::vector<uint8_t> bytes;
    if (!verify::read_whole_file(file, &bytes)) return failed(CompactResult::CannotOpen);
    report->bytes_before = static_cast<int64_t>(bytes.size());
    if (bytes.size() < 6 || bytes[0] != 'V' || bytes[1] != 'E' || bytes[2] != 'K') {
        report->cause = Cause::NotStore;
        return CompactResult::CannotOpen;
    }
    const verify::CheckResult found = verify::check_store(bytes, verify::CheckMode::strict);
    for (const verify::Finding& f : found.errors)
        report->problems.push_back("offset " + std::to_string(f.offset) + ": " + f.what);
    // Stale back links lose nothing: the rewrite from the forward chains
    // repairs them. Anything else loses records.
    const bool damaged = !found.forward_chains_sound();
    if (damaged && !salvage) return CompactResult::Damaged;
    // A damaged file is salvaged by a scan for its nodes, which finds the
    // records that a walk from the anchor can no longer reach.
    verify::Salvage salvaged;
    if (damaged) {
        salvaged = verify::salvage_store(bytes);
        report->repaired = salvaged.repaired;
        report->lost = salvaged.lost;
        // Nothing kept is no salvage: the file stays as it is.
        if (salvaged.record_count == 0) return CompactResult::NothingKept;
    }
    const std::vector<verify::CheckedGroup>& keep = damaged ? salvaged.groups : found.groups;

    const std::string temporary = temporary_beside(file, "compact");
    if (temporary.empty()) return failed(CompactResult::Failed);
    const auto fail = [&] {
        const int error = errno;
        ::unlink(temporary.c_str());
        errno = error;
        return failed(CompactResult::Failed);
    };
    std::vector<std::vector<vek::Slice>> slices(keep.size());
    std::vector<vek::NewGroup> groups;
    for (size_t g = 0; g < keep.size(); ++g) {
        for (const verify::Record& r : keep[g].records)
            slices[g].push_back({r.empty() ? static_cast<const void*>("") : r.data(), static_cast<int32_t>(r.size())});
        groups.push_back({keep[g].key, static_cast<int32_t>(slices[g].size()), slices[g].data()});
        report->records += static_cast<int64_t>(slices[g].size());
    }
    vek::Handle handle;
    if (handle.create(temporary.c_str()) != VEK_OK) return fail();
    const bool written = vek::append_groups(handle.get(), static_cast<int32_t>(groups.size()), groups.data()) == VEK_OK;
    if (!sync_and_close(handle) || !written) return fail();
    ::chmod(temporary.c_str(), original.st_mode & 07777);

    // The new file must pass the checker and hold exactly what was reached.
    const verify::CheckResult written_check = verify::check_store_file(temporary, verify::CheckMode::strict);
    if (!written_check.ok() || written_check.groups.size() != keep.size()) return fail();
    for (size_t g = 0; g < keep.size(); ++g)
        if (written_check.groups[g].key != keep[g].key || written_check.groups[g].records != keep[g].records)
            return fail();
    report->bytes_after = written_check.file_bytes;

    // The original stays whole under the name until the one rename; the
    // backup is a second name for it.
    report->backup = backup_name(file, original, damaged || salvage);
    if (report->backup.empty()) return fail();
    struct stat bak{};
    if (::lstat(report->backup.c_str(), &bak) == 0 && !same_inode(bak, original)) {
        if (::unlink(report->backup.c_str()) != 0) return fail();
    }
    if (::link(file.c_str(), report->backup.c_str()) != 0 && errno != EEXIST) return fail();
    if (!sync_directory(file)) return fail();
    if (::rename(temporary.c_str(), file.c_str()) != 0) return fail();
    // The new file is in place; a directory that will not sync leaves the
    // rename to the next writeback.
    sync_directory(file);
    return CompactResult::Ok;
}

}  // namespace collection
