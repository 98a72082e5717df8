/* Scales for kwin's outputs through its output management (kde_output_management_v2, which
 * kwin grants without asking where KWIN_WAYLAND_NO_PERMISSION_CHECKS is set): the outputs, in
 * the order kwin announces them, get these scales and are laid side by side, left to right.
 *
 * Usage: kwinscale WIDTH SCALE...
 *   WIDTH   every output's width in device pixels
 *   SCALE   one output's scale, such as 1 or 1.5
 * Ends with status 0 once kwin has applied the configuration, 1 when it refused it. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wayland-client.h>

#include "kde-output-device-v2-client-protocol.h"
#include "kde-output-management-v2-client-protocol.h"

enum { MAX_OUTPUTS = 8 };

static struct kde_output_management_v2* management;
static struct kde_output_device_v2* devices[MAX_OUTPUTS];
static int device_count;
static int outcome = -1; /* 0 applied, 1 failed, -1 not yet told */

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, "kde_output_management_v2") == 0) {
        management = wl_registry_bind(registry, name, &kde_output_management_v2_interface, 1);
    } else if (strcmp(interface, "kde_output_device_v2") == 0 && device_count < MAX_OUTPUTS) {
        devices[device_count++] =
            wl_registry_bind(registry, name, &kde_output_device_v2_interface, 1);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

static void applied(void* data, struct kde_output_configuration_v2* configuration) {
    (void)data;
    (void)configuration;
    outcome = 0;
}

static void failed(void* data, struct kde_output_configuration_v2* configuration) {
    (void)data;
    (void)configuration;
    outcome = 1;
}

static const struct kde_output_configuration_v2_listener configuration_listener = {applied, failed};

int main(int argc, char** argv) {
    if (argc < 3) {
        fprintf(stderr, "usage: kwinscale WIDTH SCALE...\n");
        return 2;
    }
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "kwinscale: no Wayland display\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (management == NULL || device_count < argc - 2) {
        fprintf(stderr, "kwinscale: %d outputs to manage, %d scales given\n",
                management == NULL ? 0 : device_count, argc - 2);
        return 1;
    }
    const double width = atof(argv[1]);
    struct kde_output_configuration_v2* configuration =
        kde_output_management_v2_create_configuration(management);
    kde_output_configuration_v2_add_listener(configuration, &configuration_listener, NULL);
    int x = 0;
    for (int i = 0; i < argc - 2; ++i) {
        const double scale = atof(argv[i + 2]);
        kde_output_configuration_v2_scale(configuration, devices[i], wl_fixed_from_double(scale));
        kde_output_configuration_v2_position(configuration, devices[i], x, 0);
        x += (int)(width / scale + 0.5);
    }
    kde_output_configuration_v2_apply(configuration);
    while (outcome < 0 && wl_display_dispatch(display) >= 0) {
    }
    if (outcome != 0) {
        fprintf(stderr, "kwinscale: kwin did not apply the scales\n");
    }
    wl_display_disconnect(display);
    return outcome == 0 ? 0 : 1;
}
