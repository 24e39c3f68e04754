#include "pick/x11_paste.h"

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace pick {
namespace {

template <typename T>
struct Reply {
    T* p = nullptr;
    explicit Reply(T* reply) : p(reply) {}
    ~Reply() { std::free(p); }
    Reply(const Reply&) = delete;
    Reply& operator=(const Reply&) = delete;
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Keysyms of the keys the paste keys are made of.
constexpr xcb_keysym_t kControlL = 0xffe3;
constexpr xcb_keysym_t kShiftL = 0xffe1;
constexpr xcb_keysym_t kInsert = 0xff63;
constexpr xcb_keysym_t kLowerV = 0x0076;

constexpr int kMaxClimb = 64;  // windows above the focus searched for WM_CLASS

}  // namespace

struct X11Paste::Connection {
    xcb_connection_t* c = nullptr;
    xcb_window_t root = 0;

    ~Connection() {
        if (c != nullptr) xcb_disconnect(c);
    }

    xcb_window_t Focus() const {
        Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
        return r ? r->focus : XCB_NONE;
    }

    xcb_atom_t Atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr));
        return r ? r->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
    }

    // "instance\0class\0" of a window's WM_CLASS; false when it has none.
    bool WmClass(xcb_window_t w, std::string* instance, std::string* klass) const {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 0, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 0, 256), nullptr));
        if (!r || r->format != 8 || xcb_get_property_value_length(r.p) <= 0) return false;
        const char* value = static_cast<const char*>(xcb_get_property_value(r.p));
        const std::string all(value, static_cast<size_t>(xcb_get_property_value_length(r.p)));
        const size_t zero = all.find('\0');
        *instance = all.substr(0, zero);
        *klass = zero == std::string::npos ? std::string() : std::string(all.c_str() + zero + 1);
        return true;
    }

    xcb_window_t Parent(xcb_window_t w) const {
        Reply<xcb_query_tree_reply_t> r(xcb_query_tree_reply(c, xcb_query_tree(c, w), nullptr));
        return r ? r->parent : XCB_NONE;
    }

    // Whether `w` is `top` or lies inside it. A program may give the
    // keyboard to a window of its own inside its top-level window when the
    // window manager hands it the focus back.
    bool Within(xcb_window_t w, xcb_window_t top) const {
        for (int i = 0; i < kMaxClimb && w != XCB_NONE && w != root && w != 1; ++i) {
            if (w == top) return true;
            w = Parent(w);
        }
        return false;
    }

    // The first keycode whose keys carry `sym`, in the unshifted place
    // before any other; 0 when the keyboard map has none.
    xcb_keycode_t Keycode(xcb_keysym_t sym) const {
        const xcb_setup_t* setup = xcb_get_setup(c);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        Reply<xcb_get_keyboard_mapping_reply_t> r(xcb_get_keyboard_mapping_reply(
            c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
        if (!r || r->keysyms_per_keycode == 0) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(r.p);
        const int per = r->keysyms_per_keycode;
        const int total = xcb_get_keyboard_mapping_keysyms_length(r.p);
        for (int column = 0; column < per; ++column)
            for (int k = 0; k < count && k * per + column < total; ++k)
                if (syms[k * per + column] == sym) return static_cast<xcb_keycode_t>(setup->min_keycode + k);
        return 0;
    }

    void ActivateByWindowManager(xcb_window_t toplevel) const {
        const xcb_atom_t active = Atom("_NET_ACTIVE_WINDOW");
        if (active == XCB_ATOM_NONE || toplevel == XCB_NONE) return;
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = toplevel;
        event.type = active;
        event.data.data32[0] = 2;  // from a pager: the request of the person
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }
};

X11Paste::X11Paste() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') return;
    auto x = std::make_unique<Connection>();
    int screen = 0;
    x->c = xcb_connect(nullptr, &screen);
    if (xcb_connection_has_error(x->c) != 0) return;
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(x->c));
    for (int i = 0; i < screen && it.rem > 0; ++i) xcb_screen_next(&it);
    if (it.rem == 0) return;
    x->root = it.data->root;
    const xcb_window_t focus = x->Focus();
    // None and PointerRoot (1): nobody in particular has the keyboard.
    if (focus == XCB_NONE || focus == 1 || focus == x->root) {
        x_ = std::move(x);
        return;
    }
    target_ = focus;
    xcb_window_t w = focus;
    for (int i = 0; i < kMaxClimb && w != XCB_NONE && w != x->root; ++i) {
        if (x->WmClass(w, &instance_, &class_)) {
            toplevel_ = w;
            break;
        }
        w = x->Parent(w);
    }
    x_ = std::move(x);
}

X11Paste::~X11Paste() = default;

bool X11Paste::Paste(PasteKey key, uint32_t own) {
    if (target_ == 0 || !x_ || key == PasteKey::None) return false;
    xcb_connection_t* c = x_->c;
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(c, &xcb_test_id);
    if (xtest == nullptr || !xtest->present) return false;

    std::vector<xcb_keycode_t> keys;
    switch (key) {
        case PasteKey::CtrlV: keys = {x_->Keycode(kControlL), x_->Keycode(kLowerV)}; break;
        case PasteKey::CtrlShiftV: keys = {x_->Keycode(kControlL), x_->Keycode(kShiftL), x_->Keycode(kLowerV)}; break;
        case PasteKey::ShiftInsert: keys = {x_->Keycode(kShiftL), x_->Keycode(kInsert)}; break;
        case PasteKey::None: return false;
    }
    for (xcb_keycode_t k : keys)
        if (k == 0) return false;

    // The keyboard goes back where it was: the window manager (or the X
    // server, without one) usually sees to that when the picker's window
    // goes; where nobody did, the picker asks for it.
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(1000);
    bool asked = false;
    for (;;) {
        const xcb_window_t focus = x_->Focus();
        if (focus == target_ || x_->Within(focus, toplevel_ != 0 ? toplevel_ : target_)) break;
        if (Clock::now() >= deadline) return false;
        if (focus != own && !asked) {
            x_->ActivateByWindowManager(toplevel_);
            xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, target_, XCB_CURRENT_TIME);
            xcb_flush(c);
            asked = true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }

    for (xcb_keycode_t k : keys) xcb_test_fake_input(c, XCB_KEY_PRESS, k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    for (auto k = keys.rbegin(); k != keys.rend(); ++k)
        xcb_test_fake_input(c, XCB_KEY_RELEASE, *k, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    // A round trip: the server has taken the keys before the picker ends.
    x_->Focus();
    return xcb_connection_has_error(c) == 0;
}

}  // namespace pick
