// Root passes over file permissions; a test of what a refused permission
// does takes that power from its thread for a while.
#ifndef PELUMO_TESTS_SUPPORT_PERMISSIONS_H
#define PELUMO_TESTS_SUPPORT_PERMISSIONS_H

#include <linux/capability.h>

namespace testing_support {

// Takes from the calling thread, for the object's lifetime, the power to
// pass over file permissions that root has, so that a folder or file
// without permission refuses the test as it refuses an ordinary user.
class WithoutPermissionOverride {
public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

}  // namespace testing_support

#endif
