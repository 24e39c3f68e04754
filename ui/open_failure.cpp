#include "ui/open_failure.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "store/vek.h"
#include "ui/texts.h"
#include "ui/winsys/winsys.h"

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

const char* open_failure_reason(const char* path, collection::Status ensured) {
    if (ensured == collection::Status::Busy) return texts::kReasonBusy;
    struct stat st;
    // Nothing there, and nothing could be made there.
    if (::stat(path, &st) != 0) return texts::kReasonCannotCreate;
    if (S_ISDIR(st.st_mode)) return texts::kReasonDirectory;
    // A pipe, socket or device is never opened: that could wait forever.
    if (!S_ISREG(st.st_mode)) return texts::kReasonNotDataFile;
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return texts::kReasonCannotAccess;
    uint8_t header[VEK_HEADER_SIZE];
    const long got = read_start(fd, header, sizeof header);
    ::close(fd);
    if (got < 0) return texts::kReasonReadFailed;
    // An empty file becomes the store unless it cannot be written.
    if (got == 0) return texts::kReasonCannotAccess;
    if (!starts_like_a_store(header, got)) return texts::kReasonNotDataFile;
    if (got < VEK_HEADER_SIZE) return texts::kReasonDamaged;
    // A whole header, and still the store could not be opened.
    return texts::kReasonReadFailed;
}

std::string full_path(const char* path) {
    std::error_code error;
    const std::filesystem::path full = std::filesystem::absolute(path, error);
    return error ? std::string(path) : full.lexically_normal().string();
}

void exit_cannot_open_or_create(const char* path, collection::Status ensured) {
    // The message stays the one it always was; the detail says which file
    // and why.
    winsys::system().AppAlert(texts::kMsgCannotOpenOrCreate, full_path(path), open_failure_reason(path, ensured));
    winsys::system().ExitProcess(-1);
}
