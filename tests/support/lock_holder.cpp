/*
 * Lets a test and a background shell signal each other through files while flock(1) holds the
 * lock.
 */
#include "tests/support/lock_holder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "tests/support/temp_dir.h"

namespace testing_support {

void wait_for_file(const std::string& name) {
    for (int i = 0; i < 3000 && access(name.c_str(), F_OK) != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(access(name.c_str(), F_OK), 0) << name << " did not appear";
}

void hold_lock_until(const std::string& name) {
    const std::string held = name + ".held";
    // The .held file is touched by the command that flock(1) runs under the lock, so its
    // appearance shows that the lock is taken.
    const std::string script = "flock pelumo.vek sh -c 'touch \"" + held + "\"; while [ ! -e \"" + name +
                               "\" ]; do sleep 0.02; done' &";
    ASSERT_EQ(std::system(script.c_str()), 0);
    wait_for_file(held);
}

void release_lock(const std::string& name) {
    write_file(name, {});
    const int fd = open("pelumo.vek", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    // Blocks until the background holder's lock is gone; the lock taken here ends with the close.
    EXPECT_EQ(flock(fd, LOCK_EX), 0);
    close(fd);
}

}  // namespace testing_support
