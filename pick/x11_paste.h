// Pasting into the window that had the keyboard before the picker came up,
// on X11: the picker notes that window at its start, and after a choice
// gives the keyboard back to it and sends it the paste key as synthetic key
// presses (the XTest extension), as if the person had typed it.
#ifndef PELUMO_PICK_X11_PASTE_H
#define PELUMO_PICK_X11_PASTE_H

#include <cstdint>
#include <memory>
#include <string>

#include "pick/paste_key.h"

namespace pick {

class X11Paste {
public:
    // Connects to the display named by DISPLAY and notes the window that
    // has the keyboard focus, with the WM_CLASS of it or of the nearest
    // window above it that has one. Without a display, or without a
    // focused window, there is no target.
    X11Paste();
    ~X11Paste();
    X11Paste(const X11Paste&) = delete;
    X11Paste& operator=(const X11Paste&) = delete;

    bool HasTarget() const { return target_ != 0; }
    const std::string& Instance() const { return instance_; }
    const std::string& Class() const { return class_; }

    // Waits (at most about a second) until the keyboard focus has left
    // `own` (the picker's window, just hidden), gives the focus back to the
    // target when nobody else took it, and presses and releases `key` there.
    // False, having sent nothing, when there is no target, the display has
    // no XTest, the keyboard map lacks one of the keys, or the focus could
    // not be brought back to the target.
    bool Paste(PasteKey key, uint32_t own);

private:
    struct Connection;
    std::unique_ptr<Connection> x_;
    uint32_t target_ = 0;     // the focused window
    uint32_t toplevel_ = 0;   // the window with its WM_CLASS
    std::string instance_, class_;
};

}  // namespace pick

#endif
