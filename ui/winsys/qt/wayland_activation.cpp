#include "ui/winsys/qt/wayland_activation.h"

#include <qpa/qplatformnativeinterface.h>
#include <wayland-client.h>

#include <QGuiApplication>
#include <QWindow>
#include <cstring>

#include "xdg-activation-v1-client-protocol.h"

namespace winsys::qt {
namespace {

// How many round trips a token may take to arrive; a compositor answers a
// commit at once.
constexpr int kTokenRoundTrips = 4;

struct Binding {
    xdg_activation_v1* activation = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* binding = static_cast<Binding*>(data);
    if (binding->activation == nullptr && std::strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        binding->activation =
            static_cast<xdg_activation_v1*>(wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1));
    }
}

void OnGlobalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

void OnTokenDone(void* data, xdg_activation_token_v1*, const char* token) {
    *static_cast<std::string*>(data) = token != nullptr ? token : "";
}

const xdg_activation_token_v1_listener kTokenListener = {OnTokenDone};

// Qt's connection and the window's surface on it; null when not on Wayland.
bool NativeObjects(QWindow* window, wl_display** display, wl_surface** surface) {
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    if (native == nullptr || window == nullptr || !OnWayland()) return false;
    *display = static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"));
    *surface = static_cast<wl_surface*>(native->nativeResourceForWindow("surface", window));
    return *display != nullptr && *surface != nullptr;
}

}  // namespace

bool OnWayland() { return QGuiApplication::platformName().startsWith(QLatin1String("wayland")); }

bool ActivateOnWayland(QWindow* window, const std::string& token) {
    wl_display* display = nullptr;
    wl_surface* surface = nullptr;
    if (!NativeObjects(window, &display, &surface)) return false;

    // Everything of ours goes through a queue of its own, so that Qt's
    // event handling never sees it and it never sees Qt's.
    wl_event_queue* queue = wl_display_create_queue(display);
    if (queue == nullptr) return false;
    auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
    if (wrapped == nullptr) {
        wl_event_queue_destroy(queue);
        return false;
    }
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), queue);
    Binding binding;
    wl_registry* registry = wl_display_get_registry(wrapped);
    bool sent = false;
    if (registry != nullptr) {
        wl_registry_add_listener(registry, &kRegistryListener, &binding);
        wl_display_roundtrip_queue(display, queue);
    }
    if (binding.activation != nullptr) {
        std::string use = token;
        if (use.empty()) {
            // A token of the window's own, without a serial: a request for
            // attention, not for the focus.
            if (xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(binding.activation)) {
                xdg_activation_token_v1_add_listener(request, &kTokenListener, &use);
                xdg_activation_token_v1_set_surface(request, surface);
                xdg_activation_token_v1_commit(request);
                for (int i = 0; i < kTokenRoundTrips && use.empty(); ++i) {
                    if (wl_display_roundtrip_queue(display, queue) < 0) break;
                }
                xdg_activation_token_v1_destroy(request);
            }
        }
        if (!use.empty()) {
            xdg_activation_v1_activate(binding.activation, use.c_str(), surface);
            sent = true;
        }
        xdg_activation_v1_destroy(binding.activation);
    }
    if (registry != nullptr) wl_registry_destroy(registry);
    wl_proxy_wrapper_destroy(wrapped);
    if (wl_display_flush(display) < 0) sent = false;
    wl_event_queue_destroy(queue);
    return sent;
}

}  // namespace winsys::qt
