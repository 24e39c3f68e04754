// Which key pastes the clipboard into a window, told by the window's
// WM_CLASS (its instance and class names, compared without regard to
// case):
//
//   terminals (GNOME Terminal and Console, Konsole, Xfce Terminal, MATE
//   Terminal, LXTerminal, QTerminal, Terminator, Tilix, Guake, Yakuake,
//   kitty, Alacritty, WezTerm, foot, st, Sakura, Terminology, and any
//   other class with "terminal" or "term" in its name)   Ctrl+Shift+V
//   Emacs                                                  Shift+Insert
//   xterm, uxterm, rxvt, urxvt   none: from the keyboard they paste only
//                                the PRIMARY selection, never the
//                                clipboard; the text is left on the
//                                clipboard for the person to paste
//   every other window                                     Ctrl+V
//
// Ctrl+V is the paste key of GTK, Qt, browsers and office programs; in a
// terminal Ctrl+V is passed on to the program running inside it.
#ifndef PELUMO_PICK_PASTE_KEY_H
#define PELUMO_PICK_PASTE_KEY_H

#include <optional>
#include <string_view>

namespace pick {

enum class PasteKey { CtrlV, CtrlShiftV, ShiftInsert, None };

PasteKey paste_key_for(std::string_view instance, std::string_view wm_class);

// The names that --paste-key takes: "ctrl+v", "ctrl+shift+v",
// "shift+insert", "none"; nothing for any other text.
std::optional<PasteKey> paste_key_named(std::string_view name);
std::string_view name_of(PasteKey key);

}  // namespace pick

#endif
