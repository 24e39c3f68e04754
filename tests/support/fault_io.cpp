#include "tests/support/fault_io.h"

#include <cerrno>
#include <cstdio>

extern "C" {
FILE* __real_fopen(const char*, const char*);
int __real_fclose(FILE*);
int __real_fseek(FILE*, long, int);
long __real_ftell(FILE*);
size_t __real_fread(void*, size_t, size_t, FILE*);
size_t __real_fwrite(const void*, size_t, size_t, FILE*);
int __real_fflush(FILE*);
}

namespace fault_io {
namespace {

bool armed = false;
long fail_at_call = 0;
bool fail_persistent = false;
long call_count = 0;
bool has_fired = false;
long late_writes = 0;

// Counts one call and says whether it is to fail.
bool should_fail(bool is_write) {
    if (!armed) return false;
    ++call_count;
    if (has_fired && is_write) ++late_writes;
    const bool fail = fail_at_call > 0 &&
                      (call_count == fail_at_call || (fail_persistent && call_count > fail_at_call));
    if (fail) {
        has_fired = true;
        errno = EIO;
    }
    return fail;
}

}  // namespace

void arm(long fail_at, bool persistent) {
    armed = true;
    fail_at_call = fail_at;
    fail_persistent = persistent;
    call_count = 0;
    has_fired = false;
    late_writes = 0;
}

void disarm() { armed = false; }
long calls() { return call_count; }
bool fired() { return has_fired; }
long writes_after_failure() { return late_writes; }

}  // namespace fault_io

using fault_io::should_fail;

extern "C" {

FILE* __wrap_fopen(const char* path, const char* mode) {
    if (should_fail(false)) return nullptr;
    return __real_fopen(path, mode);
}

int __wrap_fclose(FILE* f) {
    const bool fail = should_fail(false);
    const int rc = __real_fclose(f);
    return fail ? EOF : rc;
}

int __wrap_fseek(FILE* f, long offset, int whence) {
    if (should_fail(false)) return -1;
    return __real_fseek(f, offset, whence);
}

long __wrap_ftell(FILE* f) {
    if (should_fail(false)) return -1;
    return __real_ftell(f);
}

size_t __wrap_fread(void* buffer, size_t size, size_t count, FILE* f) {
    if (should_fail(false)) return 0;
    return __real_fread(buffer, size, count, f);
}

size_t __wrap_fwrite(const void* data, size_t size, size_t count, FILE* f) {
    if (should_fail(true)) return 0;
    return __real_fwrite(data, size, count, f);
}

int __wrap_fflush(FILE* f) {
    if (should_fail(true)) return EOF;
    return __real_fflush(f);
}

}  // extern "C"
