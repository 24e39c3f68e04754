// pelumo-clipkeep: keeps one text on a Wayland compositor's clipboard.
//
// Reads the text (UTF-8) from standard input, takes the CLIPBOARD selection
// of the first seat through the compositor's data-control protocol
// (zwlr_data_control_manager_v1, which needs no window and no keyboard
// focus), and once the compositor has accepted that, leaves a background
// copy of itself serving the text and exits with 0. The background copy
// ends as soon as another program takes the clipboard or the compositor
// goes away. The text stays in memory only.
//
// Exit status of the first process: 0 the clipboard is taken and served;
// 1 the compositor cannot be reached or offers no data-control; 2 the text
// could not be read.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// ---------------------------------------------------------------- protocol
// The wire description of the data-control interfaces, in the shape
// wayland-scanner gives it: requests and events in protocol order, each
// with its signature and the interfaces of its object arguments.

extern const wl_interface source_interface;
extern const wl_interface device_interface;
extern const wl_interface offer_interface;

const wl_interface* no_types[] = {nullptr, nullptr};
const wl_interface* source_type[] = {&source_interface};
const wl_interface* device_seat_types[] = {&device_interface, &wl_seat_interface};
const wl_interface* offer_type[] = {&offer_interface};

const wl_message manager_requests[] = {
    {"create_data_source", "n", source_type},
    {"get_data_device", "no", device_seat_types},
    {"destroy", "", no_types},
};
const wl_message device_requests[] = {
    {"set_selection", "?o", source_type},
    {"destroy", "", no_types},
    {"set_primary_selection", "2?o", source_type},
};
const wl_message device_events[] = {
    {"data_offer", "n", offer_type},
    {"selection", "?o", offer_type},
    {"finished", "", no_types},
    {"primary_selection", "2?o", offer_type},
};
const wl_message source_requests[] = {
    {"offer", "s", no_types},
    {"destroy", "", no_types},
};
const wl_message source_events[] = {
    {"send", "sh", no_types},
    {"cancelled", "", no_types},
};
const wl_message offer_requests[] = {
    {"receive", "sh", no_types},
    {"destroy", "", no_types},
};
const wl_message offer_events[] = {
    {"offer", "s", no_types},
};

const wl_interface manager_interface = {"zwlr_data_control_manager_v1", 2, 3, manager_requests, 0, nullptr};
const wl_interface device_interface = {"zwlr_data_control_device_v1", 2, 3, device_requests, 4, device_events};
const wl_interface source_interface = {"zwlr_data_control_source_v1", 1, 2, source_requests, 2, source_events};
const wl_interface offer_interface = {"zwlr_data_control_offer_v1", 1, 2, offer_requests, 1, offer_events};

enum : uint32_t {
    kManagerCreateDataSource = 0,
    kManagerGetDataDevice = 1,
    kDeviceSetSelection = 0,
    kSourceOffer = 0,
    kOfferDestroy = 1,
};

// ------------------------------------------------------------------- state

// What the text is offered as: the types that Wayland and X11 programs (the
// latter through Xwayland) ask for.
const char* const kMimeTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "STRING", "TEXT"};

struct Keeper {
    std::string text;
    wl_seat* seat = nullptr;
    wl_proxy* manager = nullptr;
    wl_proxy* offer = nullptr;  // the selection the compositor last announced
    bool cancelled = false;
};

void on_global(void* data, wl_registry* registry, uint32_t name, const char* interface, uint32_t) {
    auto* keeper = static_cast<Keeper*>(data);
    if (keeper->seat == nullptr && std::strcmp(interface, wl_seat_interface.name) == 0) {
        keeper->seat = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (keeper->manager == nullptr && std::strcmp(interface, manager_interface.name) == 0) {
        keeper->manager = static_cast<wl_proxy*>(wl_registry_bind(registry, name, &manager_interface, 1));
    }
}
void on_global_remove(void*, wl_registry*, uint32_t) {}
const wl_registry_listener registry_listener = {on_global, on_global_remove};

// Offers of other clients are announced to every data-control device; this
// keeper never reads them and lets each go when the next one comes.
void on_data_offer(void*, wl_proxy*, wl_proxy*) {}
void on_selection(void* data, wl_proxy*, wl_proxy* offer) {
    auto* keeper = static_cast<Keeper*>(data);
    if (keeper->offer != nullptr && keeper->offer != offer) {
        wl_proxy_marshal_flags(keeper->offer, kOfferDestroy, nullptr, wl_proxy_get_version(keeper->offer),
                               WL_MARSHAL_FLAG_DESTROY);
    }
    keeper->offer = offer;
}
void on_finished(void* data, wl_proxy*) { static_cast<Keeper*>(data)->cancelled = true; }
void on_primary_selection(void*, wl_proxy*, wl_proxy*) {}
struct DeviceListener {
    void (*data_offer)(void*, wl_proxy*, wl_proxy*);
    void (*selection)(void*, wl_proxy*, wl_proxy*);
    void (*finished)(void*, wl_proxy*);
    void (*primary_selection)(void*, wl_proxy*, wl_proxy*);
};
const DeviceListener device_listener = {on_data_offer, on_selection, on_finished, on_primary_selection};

// A paste: the text goes to the pipe of the program that pastes, whatever
// the type it asked for among those offered.
void on_send(void* data, wl_proxy*, const char*, int32_t fd) {
    const std::string& text = static_cast<Keeper*>(data)->text;
    // The reader's end may be non-blocking; this keeper has nothing else to
    // do meanwhile, so it writes blocking.
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
    close(fd);
}
void on_cancelled(void* data, wl_proxy*) { static_cast<Keeper*>(data)->cancelled = true; }
struct SourceListener {
    void (*send)(void*, wl_proxy*, const char*, int32_t);
    void (*cancelled)(void*, wl_proxy*);
};
const SourceListener source_listener = {on_send, on_cancelled};

bool read_text(std::string& text) {
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
        if (n > 0) {
            text.append(buffer, static_cast<size_t>(n));
            // A clipboard keeper is for short texts; refuse to hoard.
            if (text.size() > (1u << 20)) return false;
        } else if (n == 0) {
            return true;
        } else if (errno != EINTR) {
            return false;
        }
    }
}

}  // namespace

int main() {
    // A paste whose reader went away must not end the keeper.
    signal(SIGPIPE, SIG_IGN);

    Keeper keeper;
    if (!read_text(keeper.text)) {
        std::fprintf(stderr, "pelumo-clipkeep: cannot read the text from standard input\n");
        return 2;
    }

    wl_display* display = wl_display_connect(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "pelumo-clipkeep: cannot connect to the Wayland compositor\n");
        return 1;
    }
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, &keeper);
    if (wl_display_roundtrip(display) < 0 || keeper.seat == nullptr || keeper.manager == nullptr) {
        std::fprintf(stderr, "pelumo-clipkeep: the compositor offers no seat or no data-control protocol\n");
        return 1;
    }

    wl_proxy* device = wl_proxy_marshal_flags(keeper.manager, kManagerGetDataDevice, &device_interface,
                                              wl_proxy_get_version(keeper.manager), 0, nullptr, keeper.seat);
    wl_proxy_add_listener(device, reinterpret_cast<void (**)(void)>(const_cast<DeviceListener*>(&device_listener)),
                          &keeper);
    wl_proxy* source = wl_proxy_marshal_flags(keeper.manager, kManagerCreateDataSource, &source_interface,
                                              wl_proxy_get_version(keeper.manager), 0, nullptr);
    wl_proxy_add_listener(source, reinterpret_cast<void (**)(void)>(const_cast<SourceListener*>(&source_listener)),
                          &keeper);
    for (const char* type : kMimeTypes) {
        wl_proxy_marshal_flags(source, kSourceOffer, nullptr, wl_proxy_get_version(source), 0, type);
    }
    wl_proxy_marshal_flags(device, kDeviceSetSelection, nullptr, wl_proxy_get_version(device), 0, source);
    // Once the compositor has answered, it has made the source the selection.
    if (wl_display_roundtrip(display) < 0 || keeper.cancelled) {
        std::fprintf(stderr, "pelumo-clipkeep: the compositor did not take the selection\n");
        return 1;
    }

    // The hand-over is done: the first process reports it by exiting, the
    // background copy serves. It keeps no directory busy and holds no
    // descriptor of the caller but the connection.
    const pid_t child = fork();
    if (child < 0) return 1;
    if (child > 0) _exit(0);
    if (chdir("/") != 0) {
        // Staying in the caller's directory is harmless.
    }
    const int null = open("/dev/null", O_RDWR);
    if (null >= 0) {
        dup2(null, STDIN_FILENO);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (null > STDERR_FILENO) close(null);
    }

    while (!keeper.cancelled) {
        if (wl_display_dispatch(display) < 0) break;
    }
    wl_display_disconnect(display);
    return 0;
}
