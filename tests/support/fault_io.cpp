/*
 * Decides for each redirected I/O call whether it really happens. The linker's --wrap option sends
 * such calls to the __wrap_ functions, which ask should_fail(); it counts the call and compares
 * the count with what the last arm() set. On a hit the wrapper reports that call's failure,
 * otherwise it passes on what __real_ returns. Arming restarts the counts, but leaves the open
 * stream count, the map refusal and the chosen errno as they were.
 */
#include "tests/support/fault_io.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdio>

extern "C" {
// With --wrap=fopen the linker binds __real_fopen to the library's own fopen, so the signatures
// here must match the library's.
FILE* __real_fopen(const char*, const char*);
FILE* __real_fdopen(int, const char*);
int __real_fdatasync(int);
int __real_fclose(FILE*);
int __real_fseek(FILE*, long, int);
long __real_ftell(FILE*);
size_t __real_fread(void*, size_t, size_t, FILE*);
size_t __real_fwrite(const void*, size_t, size_t, FILE*);
int __real_fflush(FILE*);
void* __real_mmap(void*, size_t, int, int, int, off_t);
}

namespace fault_io {
namespace {

bool armed = false;
// With 0 no call fails, since should_fail() asks for a value above 0, but counting goes on.
long fail_at_call = 0;
bool fail_persistent = false;
int fail_kind = -1;  // -1: every kind counts toward fail_at_call
long call_count = 0;
long kind_count[9] = {};
bool has_fired = false;
long late_writes = 0;
long live_streams = 0;
bool maps_refused = false;
int failure_errno = EIO;

// Counts one call and says whether it is to fail.
bool should_fail(Call kind) {
    if (!armed) return false;
    const bool is_write = kind == Call::fwrite || kind == Call::fflush;
    ++call_count;
    ++kind_count[static_cast<int>(kind)];
    // Tested before has_fired is set below, so the failing write itself is not counted, only the
    // writes and flushes after it.
    if (has_fired && is_write) ++late_writes;
    const long n = fail_kind < 0 ? call_count : kind_count[fail_kind];
    const bool counted = fail_kind < 0 || fail_kind == static_cast<int>(kind);
    // After arm(Call::fread, 2) the first fread and any fopen pass, and the second fread fails.
    // Once that has fired, a persistent failure hits calls of every kind, not just fread.
    const bool fail = fail_at_call > 0 && ((counted && n == fail_at_call) || (fail_persistent && has_fired));
    if (fail) {
        has_fired = true;
        errno = failure_errno;
    }
    return fail;
}

}  // namespace

void fail_with(int error) { failure_errno = error; }

void arm(Call kind, long fail_at, bool persistent) {
    // Must come first: it sets fail_kind back to -1, which would undo the kind chosen here.
    arm(fail_at, persistent);
    fail_kind = static_cast<int>(kind);
}

void arm(long fail_at, bool persistent) {
    armed = true;
    fail_kind = -1;
    fail_at_call = fail_at;
    fail_persistent = persistent;
    call_count = 0;
    for (long& n : kind_count) n = 0;
    has_fired = false;
    late_writes = 0;
}

void disarm() { armed = false; }
long calls() { return call_count; }
long calls(Call kind) { return kind_count[static_cast<int>(kind)]; }
bool fired() { return has_fired; }
long writes_after_failure() { return late_writes; }
long open_streams() { return live_streams; }
void refuse_maps(bool refuse) { maps_refused = refuse; }

}  // namespace fault_io

using fault_io::Call;
using fault_io::should_fail;

extern "C" {

FILE* __wrap_fopen(const char* path, const char* mode) {
    if (should_fail(Call::fopen)) return nullptr;
    FILE* f = __real_fopen(path, mode);
    if (f != nullptr) ++fault_io::live_streams;
    return f;
}

// A stream over a descriptor counts as an open like fopen: the store opens
// its files that way.
FILE* __wrap_fdopen(int fd, const char* mode) {
    if (should_fail(Call::fopen)) return nullptr;
    FILE* f = __real_fdopen(fd, mode);
    if (f != nullptr) ++fault_io::live_streams;
    return f;
}

int __wrap_fdatasync(int fd) {
    if (should_fail(Call::sync)) return -1;
    return __real_fdatasync(fd);
}

int __wrap_fclose(FILE* f) {
    // The verdict is only kept for the return value, so the stream is closed and live_streams
    // drops either way.
    const bool fail = should_fail(Call::fclose);
    const int rc = __real_fclose(f);
    --fault_io::live_streams;
    return fail ? EOF : rc;
}

int __wrap_fseek(FILE* f, long offset, int whence) {
    if (should_fail(Call::fseek)) return -1;
    return __real_fseek(f, offset, whence);
}

long __wrap_ftell(FILE* f) {
    if (should_fail(Call::ftell)) return -1;
    return __real_ftell(f);
}

size_t __wrap_fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (should_fail(Call::fread)) return 0;
    return __real_fread(buffer, size, count, f);
}

size_t __wrap_fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (should_fail(Call::fwrite)) return 0;
    return __real_fwrite(data, size, count, f);
}

int __wrap_fflush(FILE* f) {
    if (should_fail(Call::fflush)) return EOF;
    return __real_fflush(f);
}

void* __wrap_mmap(void* address, size_t length, int protection, int flags, int fd, off_t offset) {
    if (fault_io::maps_refused) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    if (should_fail(Call::mmap)) return MAP_FAILED;
    return __real_mmap(address, length, protection, flags, fd, offset);
}

}  // extern "C"
