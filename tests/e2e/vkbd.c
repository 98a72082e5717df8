/* A Wayland keyboard with a real, named xkb layout (rules evdev, model pc105) and evdev key
 * codes, through the compositor's virtual keyboard (zwp_virtual_keyboard_v1, which sway
 * offers). Its keys change the modifiers as a real keyboard's do, so Alt+Return arrives as
 * Alt+Return.
 *
 * Usage: vkbd [--keymap-wait=MS] LAYOUT[,VARIANT] ITEM...
 *   NAME    taps the key of that keysym (looked up at levels 0 to 3)
 *   +NAME   presses it, -NAME releases it
 *   #CODE   taps the key of that raw evdev code
 *   @MS     waits MS milliseconds
 * The first key goes MS after the keymap (300 unless told), so that the client has it. */
#define _GNU_SOURCE
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <time.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include "virtual-keyboard-unstable-v1-client-protocol.h"

/* Set up in order before any key is sent: main connects the display, the registry listener fills
   seat and manager, and send_keymap makes the keymap, state and keyboard that find and key rely
   on. */
static struct wl_display* display;
static struct wl_seat* seat;
static struct zwp_virtual_keyboard_manager_v1* manager;
static struct zwp_virtual_keyboard_v1* keyboard;
static struct xkb_keymap* keymap;
/* The local copy of which keys and modifiers are down, from which key works out the modifiers to
   send. */
static struct xkb_state* state;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    /* The first seat announced is kept and later ones are ignored. Both objects are bound at
       version 1. */
    if (strcmp(interface, "wl_seat") == 0 && seat == NULL) {
        seat = wl_registry_bind(registry, name, &wl_seat_interface, 1);
    } else if (strcmp(interface, "zwp_virtual_keyboard_manager_v1") == 0) {
        manager = wl_registry_bind(registry, name, &zwp_virtual_keyboard_manager_v1_interface, 1);
    }
}

/* Does nothing, but the listener needs a function for each event, as libwayland aborts on an event
   whose handler is null. */
static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static const struct wl_registry_listener registry_listener = {global, global_remove};

/* Milliseconds on a clock that does not jump with the wall time: 12 s and 345678901 ns give 12345.
   The cast to 32 bits wraps after about 49 days, as Wayland timestamps may. */
static uint32_t now_ms(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (uint32_t)(t.tv_sec * 1000 + t.tv_nsec / 1000000);
}

static void sleep_ms(long ms) {
    usleep((useconds_t)(ms * 1000));
}

/* The evdev code of the key giving `name` at the lowest level, or -1. */
static int find(const char* name, int* level) {
    /* Without flags the name is matched by case: "Return" is a keysym and "return" is not. */
    const xkb_keysym_t wanted = xkb_keysym_from_name(name, 0);
    if (wanted == XKB_KEY_NoSymbol) {
        fprintf(stderr, "vkbd: unknown keysym %s\n", name);
        return -1;
    }
    /* Levels form the outer loop, so a key giving the keysym unshifted is preferred over one with
       a lower code that needs a modifier. Only layout 0 is searched. */
    for (int lv = 0; lv < 4; lv++) {
        for (xkb_keycode_t k = xkb_keymap_min_keycode(keymap); k <= xkb_keymap_max_keycode(keymap);
             k++) {
            const xkb_keysym_t* syms;
            const int n =
                xkb_keymap_key_get_syms_by_level(keymap, k, 0, (xkb_level_index_t)lv, &syms);
            for (int i = 0; i < n; i++) {
                if (syms[i] == wanted) {
                    *level = lv;
                    /* xkb key codes are evdev codes plus 8: Return is 36 in the keymap and 28 in
                       evdev. The function key adds the 8 back for the local state. */
                    return (int)k - 8;
                }
            }
        }
    }
    fprintf(stderr, "vkbd: keysym %s is not in the layout\n", name);
    return -1;
}

/* One key press or release, and the modifiers it changes, as a keyboard sends them. */
static void key(int code, int down) {
    zwp_virtual_keyboard_v1_key(keyboard, now_ms(), (uint32_t)code, down ? 1 : 0);
    /* The key goes out first and the local state follows, so the modifiers sent next already
       include this key's effect. Pressing Alt changes them and sends an update; pressing Return
       does not. */
    const enum xkb_state_component changed =
        xkb_state_update_key(state, (xkb_keycode_t)code + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
    if (changed != 0) {
        zwp_virtual_keyboard_v1_modifiers(
            keyboard, xkb_state_serialize_mods(state, XKB_STATE_MODS_DEPRESSED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LATCHED),
            xkb_state_serialize_mods(state, XKB_STATE_MODS_LOCKED),
            xkb_state_serialize_layout(state, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    /* Waits until the compositor has handled the requests, so keys are not batched and later
       sleeps count from their arrival. */
    wl_display_roundtrip(display);
}

/* Returns 1 on success and 0 after printing the reason. The manager and seat must already be
   bound. */
static int send_keymap(const char* layout_arg) {
    struct xkb_context* context = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    char layout[64];
    /* Works on a copy because the comma is overwritten below: "de,nodeadkeys" becomes the layout
       "de" and the variant "nodeadkeys". Without a comma the variant stays null. */
    snprintf(layout, sizeof layout, "%s", layout_arg);
    char* variant = strchr(layout, ',');
    if (variant != NULL) {
        *variant++ = 0;
    }
    const struct xkb_rule_names names = {"evdev", "pc105", layout, variant, NULL};
    keymap = xkb_keymap_new_from_names(context, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (keymap == NULL) {
        fprintf(stderr, "vkbd: no keymap for %s\n", layout_arg);
        return 0;
    }
    /* Built from the same keymap that the compositor receives, so both sides agree on what each
       key does to the modifiers. */
    state = xkb_state_new(keymap);
    fprintf(stderr, "layout name: %s\n", xkb_keymap_layout_get_name(keymap, 0));
    char* text = xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1);
    /* The size counts the terminating zero, since the text is handed over as a string in shared
       memory. */
    const size_t size = strlen(text) + 1;
    const int fd = memfd_create("keymap", MFD_CLOEXEC);
    if (fd < 0 || write(fd, text, size) != (ssize_t)size) {
        perror("vkbd: keymap");
        return 0;
    }
    keyboard = zwp_virtual_keyboard_manager_v1_create_virtual_keyboard(manager, seat);
    zwp_virtual_keyboard_v1_keymap(keyboard, XKB_KEYMAP_FORMAT_TEXT_V1, fd, (uint32_t)size);
    /* The keymap must be in place before the first key, so this waits for the compositor to take
       it. */
    wl_display_roundtrip(display);
    close(fd);
    free(text);
    return 1;
}

static void run_item(const char* item) {
    if (item[0] == '@') {
        sleep_ms(atol(item + 1));
        return;
    }
    if (item[0] == '#') {
        /* A raw code skips the keysym search, so it also reaches keys the layout gives no symbol. */
        const int code = atoi(item + 1);
        key(code, 1);
        sleep_ms(20);
        key(code, 0);
        fprintf(stderr, "tap evdev %d\n", code);
        sleep_ms(150);
        return;
    }
    /* Both flags set mean a tap. A leading + drops the release and a leading - drops the press, so
       "+Alt_L Return -Alt_L" holds Alt around the tap. */
    int press = 1, release = 1;
    if (item[0] == '+') {
        release = 0;
        item++;
    } else if (item[0] == '-') {
        press = 0;
        item++;
    }
    int level = 0;
    const int code = find(item, &level);
    /* An unknown name is reported by find and skipped; the items after it still run. */
    if (code < 0) {
        return;
    }
    /* The key is sent as it is. In a US layout "A" is found at level 1 on the key for "a", so it
       types "a" unless Shift was pressed by an earlier item. */
    if (level != 0) {
        fprintf(stderr, "note: %s is at level %d (no modifier sent)\n", item, level);
    }
    if (press) {
        key(code, 1);
    }
    /* A tap holds the key for 20 ms, so that press and release are apart in time. */
    if (press && release) {
        sleep_ms(20);
    }
    if (release) {
        key(code, 0);
    }
    fprintf(stderr, "%s%s evdev %d\n", press ? (release ? "tap " : "press ") : "release ", item,
            code);
    sleep_ms(150);
}

int main(int argc, char** argv) {
    long keymap_wait = 300;
    int first = 1;
    /* 14 is the length of "--keymap-wait=", so the number starts right behind it. The option is
       recognised only as the first argument. */
    if (argc > 1 && strncmp(argv[1], "--keymap-wait=", 14) == 0) {
        keymap_wait = atol(argv[1] + 14);
        first = 2;
    }
    if (argc <= first) {
        fprintf(stderr, "usage: vkbd [--keymap-wait=MS] LAYOUT[,VARIANT] ITEM...\n");
        return 2;
    }
    display = wl_display_connect(NULL);
    if (display == NULL) {
        perror("vkbd: connect");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registry_listener, NULL);
    /* The globals arrive as events; after this round trip the listener has seen those announced at
       connection, and the check below can trust seat and manager. */
    wl_display_roundtrip(display);
    if (seat == NULL || manager == NULL) {
        fprintf(stderr, "vkbd: no seat or no virtual keyboard manager\n");
        return 1;
    }
    if (!send_keymap(argv[first])) {
        return 1;
    }
    sleep_ms(keymap_wait);
    for (int i = first + 1; i < argc; i++) {
        run_item(argv[i]);
    }
    /* Leaves time after the last item before the keyboard goes away. The round trip after the
       destroy request makes sure it reaches the compositor before the process ends. */
    sleep_ms(200);
    zwp_virtual_keyboard_v1_destroy(keyboard);
    wl_display_roundtrip(display);
    return 0;
}
