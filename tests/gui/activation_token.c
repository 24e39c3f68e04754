/* activation_token: prints a fresh xdg-activation token of the Wayland
 * compositor at $WAYLAND_DISPLAY, as a launcher gets one for a program it
 * starts. Exits 1 when there is no compositor or it lacks the protocol. */
#include <stdio.h>
#include <string.h>
#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1* activation;
static char token[1024];

/* Called once for each global the compositor announces, from within the first round trip in main.
   The first match is bound, at version 1, and activation stays NULL if none comes. */
static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface, uint32_t version) {
    (void)data;
    (void)version;
    if (activation == NULL && strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

/* Nothing to do here, but the listener needs an entry for each event, because libwayland aborts
   when an event meets a null handler. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void done(void* data, struct xdg_activation_token_v1* request, const char* value) {
    (void)data;
    (void)request;
    /* The string belongs to the event and is gone after the callback, so it is copied, cut to 1023
       bytes if longer. */
    snprintf(token, sizeof token, "%s", value);
}

static const struct xdg_activation_token_v1_listener token_listener = {done};

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "activation_token: no Wayland compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* Returns after the compositor has sent its globals and the listener has seen them, so
       activation can be tested right after. */
    wl_display_roundtrip(display);
    if (activation == NULL) {
        fprintf(stderr, "activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1* request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &token_listener, NULL);
    xdg_activation_token_v1_commit(request);
    /* The token may come later than the answer to the first round trip, so up to four are made. An
       empty buffer means that none has come. */
    for (int i = 0; i < 4 && token[0] == '\0'; ++i) wl_display_roundtrip(display);
    if (token[0] == '\0') {
        fprintf(stderr, "activation_token: no token came\n");
        return 1;
    }
    printf("%s\n", token);
    /* The token stays valid after this client has gone. */
    xdg_activation_token_v1_destroy(request);
    xdg_activation_v1_destroy(activation);
    /* Disconnecting does not flush, so this round trip gets the destroy requests to the compositor
       first. */
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
