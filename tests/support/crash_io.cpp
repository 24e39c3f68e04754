/*
 * While recording is on, wrapped calls append an Op to the shared list ops as well as forwarding
 * to the real function; while it is off, they only forward. start() empties the list and stop()
 * hands it over. Syncs and renames are recorded after they succeed, writes before they are made.
 */
#include "tests/support/crash_io.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

extern "C" {
// The linker's --wrap option sends calls of fwrite to __wrap_fwrite and resolves __real_fwrite to
// the library's own; likewise for the others.
size_t __real_fwrite(const void*, size_t, size_t, FILE*);
int __real_fdatasync(int);
int __real_fsync(int);
int __real_rename(const char*, const char*);
}

namespace crash_io {
namespace {

bool recording = false;
std::vector<Op> ops;

uint64_t inode_of_fd(int fd) {
    struct stat st{};
    return ::fstat(fd, &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

void record_sync(int fd) {
    if (recording) ops.push_back({Op::Kind::Sync, inode_of_fd(fd), 0, {}, {}});
}

}  // namespace

void start() {
    ops.clear();
    recording = true;
}

std::vector<Op> stop() {
    recording = false;
    std::vector<Op> out;
    out.swap(ops);
    return out;
}

uint64_t inode_of(const std::string& path) {
    struct stat st{};
    return ::stat(path.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_ino) : 0;
}

}  // namespace crash_io

using crash_io::Op;

extern "C" {

size_t __wrap_fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (crash_io::recording && size * count > 0) {
        // The stream's own position: where these bytes will land once the
        // buffer is written out.
        const long at = std::ftell(f);
        const auto* p = static_cast<const uint8_t*>(data);
        crash_io::ops.push_back(
            {Op::Kind::Write, crash_io::inode_of_fd(::fileno(f)), at, std::vector<uint8_t>(p, p + size * count), {}});
    }
    return __real_fwrite(data, size, count, f);
}

int __wrap_fdatasync(int fd) {
    const int rc = __real_fdatasync(fd);
    // A failed sync promises nothing about the disk, so it leaves no Op.
    if (rc == 0) crash_io::record_sync(fd);
    return rc;
}

int __wrap_fsync(int fd) {
    const int rc = __real_fsync(fd);
    if (rc == 0) crash_io::record_sync(fd);
    return rc;
}

int __wrap_rename(const char* from, const char* to) {
    // Taken before the rename, because afterwards the old name no longer leads to the file.
    const uint64_t moved = crash_io::inode_of(from);
    const int rc = __real_rename(from, to);
    if (rc == 0 && crash_io::recording) crash_io::ops.push_back({Op::Kind::Rename, moved, 0, {}, to});
    return rc;
}

}  // extern "C"
