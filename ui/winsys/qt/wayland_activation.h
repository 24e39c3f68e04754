// Activating a window on a Wayland compositor through the xdg-activation
// protocol. Qt 6.4 hands a window no token that another program was
// started with, so the backend speaks the protocol itself, on Qt's own
// connection to the compositor.
#ifndef PELUMO_UI_WINSYS_QT_WAYLAND_ACTIVATION_H
#define PELUMO_UI_WINSYS_QT_WAYLAND_ACTIVATION_H

#include <string>

class QWindow;

namespace winsys::qt {

// Whether the program runs as a Wayland client.
bool OnWayland();

// Asks the compositor to activate `window` with `token`, the activation
// token that a later start of the program was launched with; the
// compositor raises and focuses the window if its policy lets the token do
// so. With an empty token, asks for the user's attention instead: the
// window asks with a token of its own, made without any input event, which
// a compositor takes as a request to mark the window as wanting attention
// (sway: urgent). Returns false when the program is not on Wayland, the
// compositor lacks the protocol, or the window has no surface yet; the
// request is sent (flushed) when it returns true.
bool ActivateOnWayland(QWindow* window, const std::string& token);

}  // namespace winsys::qt

#endif
