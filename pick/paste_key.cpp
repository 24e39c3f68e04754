/*
 * Chooses a paste key from a window's two class names and converts keys to and from their option
 * names. paste_key_for lowercases both names and runs through its rules in order; the first that
 * fits either name wins, so the order of the loops matters.
 */
#include "pick/paste_key.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace pick {
namespace {

std::string Lower(std::string_view text) {
    std::string out(text);
    // The lambda takes unsigned char because std::tolower is undefined for negative values other
    // than EOF.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Terminals whose names do not say so.
constexpr std::string_view kTerminals[] = {
    "konsole", "kitty", "alacritty", "org.wezfurlong.wezterm", "foot", "footclient", "st", "st-256color",
    "sakura", "terminology", "guake", "yakuake", "tilix", "terminator", "kgx", "org.gnome.console", "roxterm",
    "tilda", "cool-retro-term",
};

// Terminals that paste only the PRIMARY selection from the keyboard.
constexpr std::string_view kPrimaryOnly[] = {"xterm", "uxterm", "rxvt", "urxvt", "rxvt-unicode"};

bool In(const std::string& name, const auto& list) {
    return std::find(std::begin(list), std::end(list), name) != std::end(list);
}

}  // namespace

PasteKey paste_key_for(std::string_view instance, std::string_view wm_class) {
    const std::string names[] = {Lower(instance), Lower(wm_class)};
    // Must precede the search for "term" below: "xterm" contains it and would otherwise get
    // Ctrl+Shift+V.
    for (const std::string& name : names)
        if (In(name, kPrimaryOnly)) return PasteKey::None;
    for (const std::string& name : names)
        if (name == "emacs") return PasteKey::ShiftInsert;
    // The list catches names like "kitty"; the substring catches ones like "gnome-terminal".
    for (const std::string& name : names)
        if (In(name, kTerminals) || name.find("term") != std::string::npos) return PasteKey::CtrlShiftV;
    return PasteKey::CtrlV;
}

std::optional<PasteKey> paste_key_named(std::string_view name) {
    const std::string lower = Lower(name);
    // Compares with name_of, so reading and writing share one spelling. A new key must be added to
    // this list too.
    for (PasteKey key : {PasteKey::CtrlV, PasteKey::CtrlShiftV, PasteKey::ShiftInsert, PasteKey::None})
        if (lower == name_of(key)) return key;
    return std::nullopt;
}

std::string_view name_of(PasteKey key) {
    switch (key) {
        case PasteKey::CtrlV: return "ctrl+v";
        case PasteKey::CtrlShiftV: return "ctrl+shift+v";
        case PasteKey::ShiftInsert: return "shift+insert";
        case PasteKey::None: break;
    }
    return "none";
}

}  // namespace pick
