// Which key the picker sends to paste, by the WM_CLASS of the window that
// had the keyboard.
#include <gtest/gtest.h>

#include "pick/paste_key.h"

namespace {

using pick::PasteKey;

TEST(PasteKey, ByWindowClass) {
    const struct {
        const char* instance;
        const char* wm_class;
        PasteKey key;
    } cases[] = {
        {"gedit", "Gedit", PasteKey::CtrlV},
        {"Navigator", "firefox", PasteKey::CtrlV},
        {"libreoffice", "libreoffice-writer", PasteKey::CtrlV},
        {"", "", PasteKey::CtrlV},
        {"gnome-terminal-server", "Gnome-terminal", PasteKey::CtrlShiftV},
        {"xfce4-terminal", "Xfce4-terminal", PasteKey::CtrlShiftV},
        {"konsole", "konsole", PasteKey::CtrlShiftV},
        {"kitty", "kitty", PasteKey::CtrlShiftV},
        {"Alacritty", "Alacritty", PasteKey::CtrlShiftV},
        {"st-256color", "St", PasteKey::CtrlShiftV},
        {"org.wezfurlong.wezterm", "org.wezfurlong.wezterm", PasteKey::CtrlShiftV},
        {"emacs", "Emacs", PasteKey::ShiftInsert},
        {"xterm", "XTerm", PasteKey::None},
        {"urxvt", "URxvt", PasteKey::None},
        // A class says more than a made-up instance name.
        {"myshell", "XTerm", PasteKey::None},
        // Words that merely contain "st" are not terminals.
        {"steam", "Steam", PasteKey::CtrlV},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pick::paste_key_for(c.instance, c.wm_class), c.key) << c.instance << " / " << c.wm_class;
}

TEST(PasteKey, NamesRoundTrip) {
    for (PasteKey key : {PasteKey::CtrlV, PasteKey::CtrlShiftV, PasteKey::ShiftInsert, PasteKey::None})
        EXPECT_EQ(pick::paste_key_named(pick::name_of(key)), key);
    EXPECT_EQ(pick::paste_key_named("Ctrl+V"), PasteKey::CtrlV);
    EXPECT_FALSE(pick::paste_key_named("ctrl+x").has_value());
    EXPECT_FALSE(pick::paste_key_named("").has_value());
}

}  // namespace
