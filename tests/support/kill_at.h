// Kills a program at a chosen system call: the program runs under strace,
// which delivers SIGKILL on entry to the nth call of `syscall` (counted over
// the program and its children). Used to show that a kill at any write
// leaves a sound file.
#ifndef PELUMO_TESTS_SUPPORT_KILL_AT_H
#define PELUMO_TESTS_SUPPORT_KILL_AT_H

#include <string>
#include <vector>

namespace testing_support {

// True when strace can be started.
bool have_strace();

// Runs `command` (a program and its arguments) under strace with a kill at
// call number `n` of `syscall`; returns the wait status of strace, or -1
// when it cannot be started. The leak checker cannot run under ptrace, so
// it is turned off for the program; the other sanitizer checks stay on.
// With `quiet`, the program's standard error goes to /dev/null.
int run_killed_at(const std::string& syscall, long n, const std::vector<std::string>& command, bool quiet = false);

}  // namespace testing_support

#endif
