// The session bus as Qt programs of this project meet it.
#pragma once

namespace winsys::qt {

// Call before Qt starts. Qt asks the session bus for the desktop's settings
// and for a screen reader. Where the session has no bus (an X display
// started without one), the D-Bus library would start a bus of its own for
// the display (dbus-launch and a bus daemon) that outlives the program; an
// address that names no transport makes every connection fail at once
// instead. A session bus at $XDG_RUNTIME_DIR/bus is found without the
// variable and stays in use.
void UseNoBusOfOurOwn();

}  // namespace winsys::qt
