/* A launcher's part of xdg-activation, for the tests: asks the compositor of WAYLAND_DISPLAY for an
 * activation token, as a desktop's launcher does before it starts a program, and prints it. It
 * stays connected until its standard input ends, as a launcher does: a compositor may take back
 * the tokens of a client that has gone. */
#include <stdio.h>
#include <string.h>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1 *activation;
static char token[512];

static void on_global(void *data, struct wl_registry *registry, uint32_t name, const char *interface,
                      uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0)
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
}

static void on_global_remove(void *data, struct wl_registry *registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {on_global, on_global_remove};

static void on_done(void *data, struct xdg_activation_token_v1 *request, const char *given) {
    (void)data;
    (void)request;
    snprintf(token, sizeof token, "%s", given);
}

static const struct xdg_activation_token_v1_listener token_listener = {on_done};

int main(void) {
    struct wl_display *display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "activation_token: no Wayland display\n");
        return 1;
    }
    struct wl_registry *registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (activation == NULL) {
        fprintf(stderr, "activation_token: the compositor has no xdg_activation_v1\n");
        return 1;
    }
    struct xdg_activation_token_v1 *request = xdg_activation_v1_get_activation_token(activation);
    xdg_activation_token_v1_add_listener(request, &token_listener, NULL);
    xdg_activation_token_v1_set_app_id(request, "org.quillmere.Quillmere");
    xdg_activation_token_v1_commit(request);
    for (int trip = 0; trip < 4 && token[0] == '\0'; ++trip)
        if (wl_display_roundtrip(display) < 0) break;
    if (token[0] == '\0') {
        fprintf(stderr, "activation_token: no token given\n");
        return 1;
    }
    printf("%s\n", token);
    fflush(stdout);
    while (getchar() != EOF) {
    }
    wl_display_disconnect(display);
    return 0;
}
