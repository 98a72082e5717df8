// The seat: its keyboard, whose key presses go through the keyboard buffer's rule as xkbcommon
// maps them, and its pointer, whose cursor is the theme's arrow over the window and hidden
// while the window is full screen.
#include <unistd.h>
#include <wayland-cursor.h>

#include <cstdlib>
#include <string>

#include "platform/wayland/client.h"
#include "platform/wayland/keymap_text.h"
#include "platform/window/key_press.h"
#include "platform/window/xkb_key.h"

namespace {

// --- The keyboard ----------------------------------------------------------------------------

void DropKeymap(Client& c) {
    // The state holds a reference of its own on the keymap, so the keymap is freed only once both
    // references are given up.
    Drop(c.keyState, xkb_state_unref);
    Drop(c.keymap, xkb_keymap_unref);
}

// The keymap comes before any key it maps, on the same queue: a key is always read with the
// keymap the compositor meant for it.
void Keymap(void* data, wl_keyboard*, uint32_t format, int32_t fd, uint32_t size) {
    Client& c = *static_cast<Client*>(data);
    DropKeymap(c);
    const std::string text =
        format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 ? ReadKeymapText(fd, size) : std::string();
    close(fd);
    // Without a keymap the keys keep their meaning by their codes alone.
    if (text.empty()) {
        return;
    }
    c.keymap = xkb_keymap_new_from_buffer(c.xkb, text.data(), text.size(),
                                          XKB_KEYMAP_FORMAT_TEXT_V1, XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (c.keymap != nullptr) {
        c.keyState = xkb_state_new(c.keymap);
    }
    if (c.keyState == nullptr) {
        DropKeymap(c);
    }
}

// Keys already held when the focus arrives come in the array and are ignored, so they do not count
// as keystrokes.
void KeyboardEnter(void*, wl_keyboard*, uint32_t, wl_surface*, wl_array*) {}
void KeyboardLeave(void*, wl_keyboard*, uint32_t, wl_surface*) {}

void Key(void* data, wl_keyboard*, uint32_t, uint32_t, uint32_t key, uint32_t state) {
    Client& c = *static_cast<Client*>(data);
    if (state != WL_KEYBOARD_KEY_STATE_PRESSED) {
        return;
    }
    // The compositor repeats no key: each press is one.
    const KeyMeaning meaning =
        c.keyState != nullptr ? MeaningOfXkbKey(c.keyState, key + 8) : MeaningOfEvdevKey(key);
    if (TakeKeyPress(meaning, false, c.input)) {
        c.toggleFullScreen = true;
    }
}

void Modifiers(void* data, wl_keyboard*, uint32_t, uint32_t depressed, uint32_t latched,
               uint32_t locked, uint32_t group) {
    Client& c = *static_cast<Client*>(data);
    if (c.keyState != nullptr) {
        // The compositor sends one effective layout, which goes in as the locked one with the
        // depressed and latched layouts zero. This is the only update the state gets; Key does not
        // feed presses into it.
        xkb_state_update_mask(c.keyState, depressed, latched, locked, 0, 0, group);
    }
}

void RepeatInfo(void*, wl_keyboard*, int32_t, int32_t) {}

// libwayland aborts on an event whose handler is null, so ignored events still need their empty
// functions, here and in the pointer's table.
const wl_keyboard_listener KeyboardListener = {Keymap, KeyboardEnter, KeyboardLeave,
                                               Key,    Modifiers,     RepeatInfo};

// --- The pointer -----------------------------------------------------------------------------

void PointerEnter(void* data, wl_pointer*, uint32_t serial, wl_surface* surface, wl_fixed_t,
                  wl_fixed_t) {
    Client& c = *static_cast<Client*>(data);
    // libdecor's frame is made of surfaces of its own, with cursors of its own.
    if (surface == nullptr || surface != c.surface) {
        return;
    }
    c.pointerInside = true;
    // Setting the cursor takes the serial of the latest enter, so it is kept for later calls of
    // UpdateCursor, such as after a change of scale or of full screen.
    c.pointerSerial = serial;
    UpdateCursor(c);
}

void PointerLeave(void* data, wl_pointer*, uint32_t, wl_surface* surface) {
    Client& c = *static_cast<Client*>(data);
    if (surface == c.surface) {
        c.pointerInside = false;
    }
}

void PointerMotion(void*, wl_pointer*, uint32_t, wl_fixed_t, wl_fixed_t) {}
void PointerButton(void*, wl_pointer*, uint32_t, uint32_t, uint32_t, uint32_t) {}
void PointerAxis(void*, wl_pointer*, uint32_t, uint32_t, wl_fixed_t) {}
void PointerFrame(void*, wl_pointer*) {}
void PointerAxisSource(void*, wl_pointer*, uint32_t) {}
void PointerAxisStop(void*, wl_pointer*, uint32_t, uint32_t) {}
void PointerAxisDiscrete(void*, wl_pointer*, uint32_t, int32_t) {}

const wl_pointer_listener PointerListener = {
    PointerEnter,        PointerLeave,        PointerMotion,     PointerButton,
    PointerAxis,         PointerFrame,        PointerAxisSource, PointerAxisStop,
    PointerAxisDiscrete, PointerAxisDiscrete,  // and axis_value120, of the same arguments
};

// --- The seat --------------------------------------------------------------------------------

void Capabilities(void* data, wl_seat* seat, uint32_t capabilities) {
    Client& c = *static_cast<Client*>(data);
    const bool keyboard = (capabilities & WL_SEAT_CAPABILITY_KEYBOARD) != 0;
    const bool pointer = (capabilities & WL_SEAT_CAPABILITY_POINTER) != 0;
    // Capabilities can be announced again while a device is held; the null test keeps a second
    // object from being made. A lost keyboard takes its keymap with it.
    if (keyboard && c.keyboard == nullptr) {
        c.keyboard = wl_seat_get_keyboard(seat);
        wl_keyboard_add_listener(c.keyboard, &KeyboardListener, &c);
    } else if (!keyboard) {
        Drop(c.keyboard, wl_keyboard_destroy);
        DropKeymap(c);
    }
    if (pointer && c.pointer == nullptr) {
        c.pointer = wl_seat_get_pointer(seat);
        wl_pointer_add_listener(c.pointer, &PointerListener, &c);
    } else if (!pointer) {
        Drop(c.pointer, wl_pointer_destroy);
        // A destroyed pointer delivers no leave event, so the flag is cleared by hand.
        c.pointerInside = false;
    }
}

void SeatName(void*, wl_seat*, const char*) {}

// The theme's arrow, at the window's whole scale; loaded the first time the pointer comes in.
wl_cursor_image* Arrow(Client& c) {
    // Rounded up to a whole scale: 180 gives (180 + 119) / 120 = 2, and 120 gives 1.
    const int32_t scale = (WindowScale(c) + ScaleUnit - 1) / ScaleUnit;
    if (c.cursorTheme == nullptr || c.cursorScale != scale) {
        // The images and their buffers belong to the theme, so an image returned earlier must not
        // be used after this.
        Drop(c.cursorTheme, wl_cursor_theme_destroy);
        const char* size = std::getenv("XCURSOR_SIZE");
        // atoi gives 0 for text that is no number, so an unset, unreadable, zero or negative size
        // becomes 24. At scale 2 the theme is then loaded at 48 pixels.
        const int base = size != nullptr && std::atoi(size) > 0 ? std::atoi(size) : 24;
        c.cursorTheme = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), base * scale, c.shm);
        c.cursorScale = scale;
    }
    wl_cursor* cursor = nullptr;
    if (c.cursorTheme != nullptr) {
        cursor = wl_cursor_theme_get_cursor(c.cursorTheme, "left_ptr");
    }
    if (cursor == nullptr && c.cursorTheme != nullptr) {
        cursor = wl_cursor_theme_get_cursor(c.cursorTheme, "default");
    }
    // Just the first image is taken, so an animated cursor stands still.
    return cursor != nullptr && cursor->image_count > 0 ? cursor->images[0] : nullptr;
}

}  // namespace

const wl_seat_listener SeatListener = {Capabilities, SeatName};

void UpdateCursor(Client& c) {
    // Outside the window there is nothing to set, and the next enter calls this again with a fresh
    // serial.
    if (c.pointer == nullptr || !c.pointerInside) {
        return;
    }
    wl_cursor_image* image = c.fullScreen ? nullptr : Arrow(c);
    wl_buffer* buffer = image != nullptr ? wl_cursor_image_get_buffer(image) : nullptr;
    if (buffer == nullptr) {
        // A null surface hides the pointer. Full screen ends here, and so does a theme that gives
        // no arrow or no buffer.
        wl_pointer_set_cursor(c.pointer, c.pointerSerial, nullptr, 0, 0);
        return;
    }
    if (c.cursorSurface == nullptr) {
        c.cursorSurface = wl_compositor_create_surface(c.compositor);
    }
    // An image that does not divide by the scale is shown at scale 1, larger.
    const int32_t scale =
        image->width % c.cursorScale == 0 && image->height % c.cursorScale == 0 ? c.cursorScale : 1;
    // The protocol requires a buffer's size to be a multiple of its scale, and breaking that ends
    // the connection. At scale 2 a 48-pixel image covers 24 units, while a 25-pixel one falls back
    // to scale 1.
    wl_surface_set_buffer_scale(c.cursorSurface, scale);
    wl_surface_attach(c.cursorSurface, buffer, 0, 0);
    wl_surface_damage_buffer(c.cursorSurface, 0, 0, static_cast<int32_t>(image->width),
                             static_cast<int32_t>(image->height));
    wl_surface_commit(c.cursorSurface);
    // The hotspot is given in surface units, not buffer pixels: at scale 2, pixel 8 becomes unit
    // 4.
    wl_pointer_set_cursor(c.pointer, c.pointerSerial, c.cursorSurface,
                          static_cast<int32_t>(image->hotspot_x) / scale,
                          static_cast<int32_t>(image->hotspot_y) / scale);
}

void ReleaseSeat(Client& c) {
    // The cursor surface goes before the theme that owns its buffer, and the devices go before
    // their seat.
    Drop(c.cursorSurface, wl_surface_destroy);
    Drop(c.cursorTheme, wl_cursor_theme_destroy);
    Drop(c.pointer, wl_pointer_destroy);
    Drop(c.keyboard, wl_keyboard_destroy);
    DropKeymap(c);
    Drop(c.seat, wl_seat_destroy);
}
