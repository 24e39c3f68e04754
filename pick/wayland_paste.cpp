#include "pick/wayland_paste.h"

#include <linux/input-event-codes.h>
#include <qpa/qplatformnativeinterface.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <chrono>
#include <cstring>
#include <string_view>
#include <vector>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

namespace pick {

namespace {

// The keymap of the virtual keyboard: the standard one, so that each key
// has the key code it has on an ordinary keyboard (some toolkits match
// their shortcuts by key code).
constexpr std::string_view kKeymap =
    "xkb_keymap {\n"
    "  xkb_keycodes { include \"evdev+aliases(qwerty)\" };\n"
    "  xkb_types { include \"complete\" };\n"
    "  xkb_compat { include \"complete\" };\n"
    "  xkb_symbols { include \"pc+us+inet(evdev)\" };\n"
    "};\n";

constexpr uint32_t kKeymapXkbV1 = 1;  // wl_keyboard.keymap_format xkb_v1
constexpr uint32_t kReleased = 0, kPressed = 1;
// The modifier masks of the keymap: Shift and Control.
constexpr uint32_t kShiftMask = 1u << 0, kControlMask = 1u << 2;

uint32_t NowMs() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

// The evdev codes of the modifiers to hold, then of the key itself, and the
// modifier mask they make.
struct Chord {
    std::vector<uint32_t> keys;
    uint32_t mask = 0;
};
Chord ChordOf(PasteKey key) {
    switch (key) {
        case PasteKey::CtrlV: return {{KEY_LEFTCTRL, KEY_V}, kControlMask};
        case PasteKey::CtrlShiftV: return {{KEY_LEFTCTRL, KEY_LEFTSHIFT, KEY_V}, kControlMask | kShiftMask};
        case PasteKey::ShiftInsert: return {{KEY_LEFTSHIFT, KEY_INSERT}, kShiftMask};
        case PasteKey::None: break;
    }
    return {};
}

// Sends everything Qt has asked of the compositor and waits for its answer
// to a request sent after it: the compositor has then handled the hiding
// of the picker's window. A queue of its own keeps Qt's events where Qt
// reads them.
bool SynchroniseQt() {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr) return false;
    auto* display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    if (display == nullptr) return false;
    wl_event_queue* queue = wl_display_create_queue(display);
    if (queue == nullptr) return false;
    const bool done = wl_display_roundtrip_queue(display, queue) >= 0;
    wl_event_queue_destroy(queue);
    return done;
}

}  // namespace

struct WaylandPaste::Connection {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    wl_seat* seat = nullptr;
    zwp_virtual_keyboard_manager_v1* manager = nullptr;

    static void Global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
        auto* c = static_cast<Connection*>(data);
        if (std::strcmp(interface, wl_seat_interface.name) == 0 && c->seat == nullptr) {
            c->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && c->manager == nullptr) {
            c->manager = static_cast<zwp_virtual_keyboard_manager_v1*>(
                wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1));
        }
    }
    static void GlobalRemove(void*, wl_registry*, uint32_t) {}
    static constexpr wl_registry_listener kListener = {&Global, &GlobalRemove};

    ~Connection() {
        if (manager != nullptr) zwp_virtual_keyboard_manager_v1_destroy(manager);
        if (seat != nullptr) wl_seat_destroy(seat);
        if (registry != nullptr) wl_registry_destroy(registry);
        if (display != nullptr) wl_display_disconnect(display);
    }
};

WaylandPaste::WaylandPaste() : w_(std::make_unique<Connection>()) {
    w_->display = wl_display_connect(nullptr);
    if (w_->display == nullptr) return;
    w_->registry = wl_display_get_registry(w_->display);
    wl_registry_add_listener(w_->registry, &Connection::kListener, w_.get());
    wl_display_roundtrip(w_->display);
}

WaylandPaste::~WaylandPaste() = default;

bool WaylandPaste::Offered() const { return w_->seat != nullptr && w_->manager != nullptr; }

bool WaylandPaste::Paste(PasteKey key) {
    const Chord chord = ChordOf(key);
    const std::vector<uint32_t>& keys = chord.keys;
    if (!Offered() || keys.empty()) return false;
    if (!SynchroniseQt()) return false;

    const int fd = ::memfd_create("pelumo-pick-keymap", MFD_CLOEXEC);
    if (fd < 0) return false;
    // The keymap is read as a string ending in NUL.
    const size_t size = kKeymap.size() + 1;
    const bool written = ::write(fd, kKeymap.data(), kKeymap.size()) == static_cast<ssize_t>(kKeymap.size()) &&
                         ::write(fd, "", 1) == 1;
    if (!written) {
        ::close(fd);
        return false;
    }
    zwp_virtual_keyboard_v1* keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(w_->manager, w_->seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, kKeymapXkbV1, fd, static_cast<uint32_t>(size));
    ::close(fd);
    // The keymap takes effect before the first key.
    bool sent = wl_display_roundtrip(w_->display) >= 0;
    if (sent) {
        // The compositor passes the modifier state on as it is told, not as
        // it follows from the keys.
        for (size_t i = 0; i + 1 < keys.size(); ++i) zwp_virtual_keyboard_v1_key(keyboard, NowMs(), keys[i], kPressed);
        zwp_virtual_keyboard_v1_modifiers(keyboard, chord.mask, 0, 0, 0);
        zwp_virtual_keyboard_v1_key(keyboard, NowMs(), keys.back(), kPressed);
        zwp_virtual_keyboard_v1_key(keyboard, NowMs(), keys.back(), kReleased);
        zwp_virtual_keyboard_v1_modifiers(keyboard, 0, 0, 0, 0);
        for (size_t i = keys.size() - 1; i-- > 0;) zwp_virtual_keyboard_v1_key(keyboard, NowMs(), keys[i], kReleased);
        sent = wl_display_roundtrip(w_->display) >= 0;
    }
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_flush(w_->display);
    return sent;
}

}  // namespace pick
