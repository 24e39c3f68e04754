// Settings of the QApplication that the program's windows rely on.
#ifndef PELUMO_UI_WINSYS_QT_APPLICATION_H
#define PELUMO_UI_WINSYS_QT_APPLICATION_H

namespace winsys::qt {

struct RaiseRequest;

// Call once the QApplication exists: the Japanese dialog font for every
// window (message boxes included), Qt's own texts (edit menus, scroll bar
// menus) in Japanese where the translations are installed, and no quitting
// when the last window closes (the program ends when InitInstance returns).
void SetUpApplication();

// Brings the program's main window (the running dialog window that no other
// window owns) to the front as far as the desktop allows: out of the minimized state, raised, and activated (the topmost
// modal window above it when one is open, since that is where the keyboard
// goes). On Wayland the request's activation token (or its startup id) goes
// to the compositor through xdg-activation, which lets it hand over the
// focus; without either, the window asks for attention. On X11 the request
// goes through the window manager (_NET_ACTIVE_WINDOW). Returns false when
// no such window is shown.
bool RaiseMainWindow(const RaiseRequest& request);

}  // namespace winsys::qt

#endif
