/*
 * Lowers two effective capabilities of the calling thread and puts the saved set back on
 * destruction, which must therefore happen on the same thread.
 */
#include "tests/support/permissions.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testing_support {

WithoutPermissionOverride::WithoutPermissionOverride() {
    if (syscall(SYS_capget, &header_, saved_) != 0) {
        ADD_FAILURE() << "capget: " << std::strerror(errno);
        return;
    }
    __user_cap_data_struct lowered[2];
    std::memcpy(lowered, saved_, sizeof lowered);
    // Only the effective bits go; the permitted ones stay, which lets the destructor raise them
    // again.
    lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    active_ = syscall(SYS_capset, &header_, lowered) == 0;
    if (!active_) ADD_FAILURE() << "capset: " << std::strerror(errno);
}

WithoutPermissionOverride::~WithoutPermissionOverride() {
    if (active_) syscall(SYS_capset, &header_, saved_);
}

}  // namespace testing_support
