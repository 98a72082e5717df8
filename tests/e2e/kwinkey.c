/* Keys for kwin through its fake input (org_kde_kwin_fake_input, which kwin grants without
 * asking where KWIN_WAYLAND_NO_PERMISSION_CHECKS is set). The keys go through the seat's own
 * keyboard, with its keymap, so Alt+Return arrives as Alt+Return.
 *
 * Usage: kwinkey ITEM...
 *   CODE    taps the key of that evdev code
 *   +CODE   presses it, -CODE releases it
 *   @MS     waits MS milliseconds */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <wayland-client.h>

#include "fake-input-client-protocol.h"

static struct org_kde_kwin_fake_input* fake;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    if (strcmp(interface, "org_kde_kwin_fake_input") == 0 && version >= 4) {
        fake = wl_registry_bind(registry, name, &org_kde_kwin_fake_input_interface, 4);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void key(struct wl_display* display, uint32_t code, uint32_t state) {
    org_kde_kwin_fake_input_keyboard_key(fake, code, state);
    wl_display_roundtrip(display);
}

int main(int argc, char** argv) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwinkey: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (fake == NULL) {
        fprintf(stderr, "kwinkey: the compositor offers no fake input\n");
        return 1;
    }
    org_kde_kwin_fake_input_authenticate(fake, "balls tests", "keys for the tests");
    wl_display_roundtrip(display);
    for (int i = 1; i < argc; ++i) {
        const char* item = argv[i];
        if (item[0] == '@') {
            usleep((useconds_t)(atol(item + 1) * 1000));
        } else if (item[0] == '+' || item[0] == '-') {
            key(display, (uint32_t)atol(item + 1), item[0] == '+' ? 1 : 0);
        } else {
            key(display, (uint32_t)atol(item), 1);
            key(display, (uint32_t)atol(item), 0);
        }
    }
    wl_display_disconnect(display);
    return 0;
}
