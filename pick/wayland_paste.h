// Pasting on Wayland, where a program may not send keys to another's
// window: the compositor may offer a virtual keyboard
// (zwp_virtual_keyboard_manager_v1), whose keys go to whichever window has
// the keyboard. After the picker's window has gone and the keyboard is back
// with the window the person was typing in, the picker types the paste key
// on a virtual keyboard of its own.
#ifndef PELUMO_PICK_WAYLAND_PASTE_H
#define PELUMO_PICK_WAYLAND_PASTE_H

#include <memory>

#include "pick/paste_key.h"

namespace pick {

class WaylandPaste {
public:
    // Connects to the compositor named by WAYLAND_DISPLAY and looks for a
    // seat and the virtual keyboard manager.
    WaylandPaste();
    ~WaylandPaste();
    WaylandPaste(const WaylandPaste&) = delete;
    WaylandPaste& operator=(const WaylandPaste&) = delete;

    // Whether the compositor offers a virtual keyboard.
    bool Offered() const;

    // Waits until the compositor has handled every request of Qt's
    // connection so far (the picker's window, just hidden, is gone and the
    // keyboard is with the window below it), then presses and releases
    // `key`, its modifiers held around it, on a virtual keyboard with a
    // standard (US) keymap. False, having typed nothing, when no virtual
    // keyboard is offered, `key` is None or the compositor does not answer.
    bool Paste(PasteKey key);

private:
    struct Connection;
    std::unique_ptr<Connection> w_;
};

}  // namespace pick

#endif
