// Fault injection for the I/O calls the store makes (fopen and fdopen, both
// counted as Call::fopen, fclose, fseek, ftell, fread, fwrite, fflush,
// fdatasync, and mmap for the map of a read-only handle), through link-time
// wrapping.
//
// While armed, calls are counted from 1; the call numbered `fail_at` fails
// as a real failure would (NULL, -1, EOF, MAP_FAILED or a short transfer
// with errno EIO). With `persistent`, every later call fails too, as on a dead disk.
// fclose always closes the real stream, so no descriptor leaks.
#ifndef PELUMO_TESTS_SUPPORT_FAULT_IO_H
#define PELUMO_TESTS_SUPPORT_FAULT_IO_H

#include <cerrno>
#include <string>
#include <vector>

namespace fault_io {

enum class Call { fopen, fclose, fseek, ftell, fread, fwrite, fflush, mmap, sync };

void arm(long fail_at, bool persistent = false);
// The same, counting toward `fail_at` only the calls of one kind: the Nth
// fopen, say (every kind is still counted by calls()).
void arm(Call kind, long fail_at, bool persistent = false);
void disarm();
// The errno an injected failure leaves (EIO until set): ENOSPC to play a
// full disk, say. Kept across arms; set it back after use.
void fail_with(int error);
// Sets the errno of injected failures while it lives.
class FailingWith {
public:
    explicit FailingWith(int error) { fail_with(error); }
    ~FailingWith() { fail_with(EIO); }
    FailingWith(const FailingWith&) = delete;
    FailingWith& operator=(const FailingWith&) = delete;
};

// Calls counted since the last arm, in all or of one kind.
long calls();
long calls(Call kind);
// Whether a failure was injected since the last arm.
bool fired();
// Calls of each kind made after the first injected failure.
long writes_after_failure();

// While set, every mmap fails (uncounted, armed or not), so that read-only
// handles read through their streams and their reads can be failed.
void refuse_maps(bool refuse);
// Refuses maps while it lives (when `refuse` is true), also when a failed
// assertion leaves the test early.
class MapsRefused {
public:
    explicit MapsRefused(bool refuse) { refuse_maps(refuse); }
    ~MapsRefused() { refuse_maps(false); }
    MapsRefused(const MapsRefused&) = delete;
    MapsRefused& operator=(const MapsRefused&) = delete;
};

// Streams opened and not yet closed, counted whether armed or not: a test
// compares it before and after an action to see every opened file closed.
long open_streams();

// Runs `op` with every call counted but none failing; returns the count.
template <class Op>
long count_calls(Op&& op) {
    arm(0);
    op();
    const long n = calls();
    disarm();
    return n;
}

}  // namespace fault_io

#endif
