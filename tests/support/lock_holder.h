// Another program holding the data file's write lock: flock(1), the tool
// that scripts use, run in the background.
#ifndef PELUMO_TESTS_SUPPORT_LOCK_HOLDER_H
#define PELUMO_TESTS_SUPPORT_LOCK_HOLDER_H

#include <string>

namespace testing_support {

// Waits (up to 15 s) until the file `name` exists; fails the test if not.
void wait_for_file(const std::string& name);

// flock(1) takes the lock of "pelumo.vek" in the current directory and keeps
// it until the file `name` appears; returns once the lock is held.
void hold_lock_until(const std::string& name);

// Ends a hold_lock_until and waits until flock(1) has let go.
void release_lock(const std::string& name);

}  // namespace testing_support

#endif
