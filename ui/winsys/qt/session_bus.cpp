/*
 * Checks two places for a session bus, a non-empty address variable and then a socket in the
 * runtime folder, and changes the process environment only if both lack one.
 */
#include "ui/winsys/qt/session_bus.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace winsys::qt {

void UseNoBusOfOurOwn() {
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address != nullptr && *address != '\0') return;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime != '\0') {
        struct stat st {};
        if (::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
    }
    ::setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
}

}  // namespace winsys::qt
