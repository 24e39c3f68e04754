// Opening a path as a data file: only a regular file is ever opened for
// use, and nothing on the way can block.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "store/vek.h"

namespace vek {
namespace {

int kind_errno(mode_t mode) { return S_ISDIR(mode) ? EISDIR : ENXIO; }

// Opens an existing path for `access`, refusing what is not a regular file.
int open_existing(const char* path, int access) {
    // The kind is looked at before anything is opened, so that a device is
    // never opened at all (opening some has effects of its own), and again
    // on the descriptor, in case the name was changed in between.
    struct stat st{};
    if (::stat(path, &st) != 0) return -1;
    if (!S_ISREG(st.st_mode)) {
        errno = kind_errno(st.st_mode);
        return -1;
    }
    // O_NONBLOCK: a FIFO put under the name in between opens at once instead
    // of waiting for a writer, and is then refused by its kind.
    const int fd = ::open(path, access | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return -1;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        const int error = S_ISREG(st.st_mode) ? errno : kind_errno(st.st_mode);
        ::close(fd);
        errno = error;
        return -1;
    }
    // Reads and writes of a regular file never wait anyway; the flag goes so
    // that nothing else about the descriptor is unusual.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    return fd;
}

}  // namespace

int open_regular(const char* path, int access, bool create, bool* created) {
    if (created != nullptr) *created = false;
    if (path == nullptr) {
        errno = EINVAL;
        return -1;
    }
    // A few rounds: a file may appear or go between two of the calls.
    for (int round = 0; round < 4; ++round) {
        int fd = open_existing(path, access);
        if (fd >= 0 || errno != ENOENT || !create) return fd;
        // O_EXCL: a name that exists in any form, a dangling link among
        // them, is never opened for creation, so nothing is ever created
        // where a link points.
        fd = ::open(path, access | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
        if (fd >= 0) {
            if (created != nullptr) *created = true;
            return fd;
        }
        if (errno != EEXIST) return -1;
        struct stat link{}, target{};
        if (::lstat(path, &link) == 0 && S_ISLNK(link.st_mode) && ::stat(path, &target) != 0) {
            errno = ENOENT;  // a link to nothing
            return -1;
        }
    }
    errno = EAGAIN;
    return -1;
}

bool remove_if_same(const char* path, int fd) {
    struct stat named{}, held{};
    if (::fstat(fd, &held) != 0 || ::lstat(path, &named) != 0) return false;
    if (named.st_dev != held.st_dev || named.st_ino != held.st_ino) return false;
    return ::unlink(path) == 0;
}

}  // namespace vek
