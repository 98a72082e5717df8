// The keyboard: the server's keymap and state through xkbcommon-x11, so that every layout is
// read as the server reads it, latched and locked modifiers (sticky keys) included; each key
// press goes through the key rule (platform/window/xkb_key.h).
#include <xcb/xcb.h>  // and the C library's headers, before the XKB header is read

// The XKB header names a field `explicit`, which C++ reserves: it is read under another name.
#define explicit explicit_field
#include <xcb/xkb.h>
#undef explicit

#include <xkbcommon/xkbcommon-x11.h>

#include <algorithm>
#include <array>
#include <iterator>

#include "platform/window/key_press.h"
#include "platform/window/xkb_key.h"
#include "platform/x11/client.h"

namespace {

// What an XKB event says first: which one it is, and for which keyboard.
struct XkbEventHead {
    uint8_t responseType;
    uint8_t xkbType;
    uint16_t sequence;
    xcb_timestamp_t time;
    uint8_t deviceId;
};

void DropKeymap(XKeyboard& k) {
    xkb_state_unref(k.state);
    xkb_keymap_unref(k.keymap);
    k.state = nullptr;
    k.keymap = nullptr;
}

void Apply(XKeyboard& k, const XKeyboardState& s) {
    if (k.state != nullptr) {
        xkb_state_update_mask(k.state, s.baseMods, s.latchedMods, s.lockedMods,
                              static_cast<xkb_layout_index_t>(s.baseGroup),
                              static_cast<xkb_layout_index_t>(s.latchedGroup), s.lockedGroup);
    }
}

// The keymap the server has now for the core keyboard. Its state is the one the events told
// (a state asked for now may be later than the next key event: a latch the key's release
// cleared), or the server's own before any event.
void LoadKeymap(XClient& x) {
    XKeyboard& k = x.keyboard;
    DropKeymap(k);
    if (k.device < 0) {
        return;
    }
    k.keymap = xkb_x11_keymap_new_from_device(k.context, x.connection, k.device,
                                              XKB_KEYMAP_COMPILE_NO_FLAGS);
    if (k.keymap != nullptr) {
        k.state = xkb_x11_state_new_from_device(k.keymap, x.connection, k.device);
    }
    if (k.state == nullptr) {
        DropKeymap(k);
    } else if (k.told.has_value()) {
        Apply(k, *k.told);
    }
}

// The XKB events that keep the keymap and state up to date, and key repeats the server tells
// from new presses.
void SelectEvents(XClient& x) {
    const auto device = static_cast<xcb_xkb_device_spec_t>(x.keyboard.device);
    const uint16_t events = XCB_XKB_EVENT_TYPE_NEW_KEYBOARD_NOTIFY | XCB_XKB_EVENT_TYPE_MAP_NOTIFY |
                            XCB_XKB_EVENT_TYPE_STATE_NOTIFY;
    const uint16_t maps = XCB_XKB_MAP_PART_KEY_TYPES | XCB_XKB_MAP_PART_KEY_SYMS |
                          XCB_XKB_MAP_PART_MODIFIER_MAP | XCB_XKB_MAP_PART_EXPLICIT_COMPONENTS |
                          XCB_XKB_MAP_PART_KEY_ACTIONS | XCB_XKB_MAP_PART_VIRTUAL_MODS |
                          XCB_XKB_MAP_PART_VIRTUAL_MOD_MAP;
    const uint16_t states = XCB_XKB_STATE_PART_MODIFIER_BASE | XCB_XKB_STATE_PART_MODIFIER_LATCH |
                            XCB_XKB_STATE_PART_MODIFIER_LOCK | XCB_XKB_STATE_PART_GROUP_BASE |
                            XCB_XKB_STATE_PART_GROUP_LATCH | XCB_XKB_STATE_PART_GROUP_LOCK;
    xcb_xkb_select_events_details_t details{};
    details.affectNewKeyboard = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.newKeyboardDetails = XCB_XKB_NKN_DETAIL_KEYCODES;
    details.affectState = states;
    details.stateDetails = states;
    xcb_xkb_select_events_aux(x.connection, device, events, 0, 0, maps, maps, &details);
    const uint32_t repeat = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_discard_reply(
        x.connection,
        xcb_xkb_per_client_flags(x.connection, device, repeat, repeat, 0, 0, 0).sequence);
}

}  // namespace

void StartKeyboard(XClient& x) {
    XKeyboard& k = x.keyboard;
    k.started = true;
    uint8_t firstEvent = 0;
    if (xkb_x11_setup_xkb_extension(
            x.connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &firstEvent, nullptr) == 0) {
        return;  // no XKB: keys by their evdev codes alone
    }
    if (const auto* xkb = xcb_get_extension_data(x.connection, &xcb_xkb_id); xkb != nullptr) {
        x.extensions.xkbOpcode = xkb->major_opcode;
    }
    x.extensions.xkbFirstEvent = firstEvent;
    k.context = xkb_context_new(static_cast<xkb_context_flags>(XKB_CONTEXT_NO_DEFAULT_INCLUDES |
                                                               XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    k.device = xkb_x11_get_core_keyboard_device_id(x.connection);
    if (k.context == nullptr || k.device < 0) {
        k.device = -1;
        return;
    }
    SelectEvents(x);
    LoadKeymap(x);
}

bool TakeKeyboardEvent(XClient& x, const xcb_generic_event_t& event) {
    const uint8_t first = x.extensions.xkbFirstEvent;
    if (first == 0 || (event.response_type & 0x7F) != first) {
        return false;
    }
    const auto& head = reinterpret_cast<const XkbEventHead&>(event);
    XKeyboard& k = x.keyboard;
    if (head.deviceId != k.device) {
        return true;
    }
    switch (head.xkbType) {
        case XCB_XKB_NEW_KEYBOARD_NOTIFY:
        case XCB_XKB_MAP_NOTIFY:
            LoadKeymap(x);
            break;
        case XCB_XKB_STATE_NOTIFY: {
            const auto& s = reinterpret_cast<const xcb_xkb_state_notify_event_t&>(event);
            k.told = XKeyboardState{s.baseMods,  s.latchedMods,  s.lockedMods,
                                    s.baseGroup, s.latchedGroup, s.lockedGroup};
            Apply(k, *k.told);
            break;
        }
        default:
            break;
    }
    return true;
}

void KeyDown(XClient& x, const xcb_key_press_event_t& key) {
    XKeyboard& k = x.keyboard;
    const KeyPressKind kind = k.repeats.Press(key.detail, key.time);
    if (kind == KeyPressKind::HeldBefore) {
        return;  // held since before the window had the focus
    }
    // X key codes are evdev codes + 8, as xkbcommon numbers keys.
    const KeyMeaning meaning = k.state != nullptr ? MeaningOfXkbKey(k.state, key.detail)
                                                  : MeaningOfEvdevKey(key.detail - 8u);
    if (TakeKeyPress(meaning, kind == KeyPressKind::Repeat, x.input)) {
        ToggleFullScreen(x);
    }
}

void KeyUp(XClient& x, const xcb_key_release_event_t& key) {
    x.keyboard.repeats.Release(key.detail, key.time);
}

void KeysHeld(XClient& x, const xcb_keymap_notify_event_t& keys) {
    // The event leaves out the first byte of the server's 32 (keys 0 to 7, which no keyboard has).
    std::array<uint8_t, 32> down{};
    std::copy(std::begin(keys.keys), std::end(keys.keys), down.begin() + 1);
    x.keyboard.repeats.KeysDown(down);
}

void StopKeyboard(XClient& x) {
    XKeyboard& k = x.keyboard;
    DropKeymap(k);
    xkb_context_unref(k.context);
    k = XKeyboard{};
}
