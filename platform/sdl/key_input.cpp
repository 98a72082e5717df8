/*
 * Turns SDL and X events into what a key press means, along one of two paths fixed by whether the
 * constructor got a display. With one, only X events wrapped in SDL_SYSWMEVENT are read and
 * SDL_KEYDOWN gives Nothing, so a press is not counted twice. Releases and keymap events also give
 * Nothing, but they update the repeat state shared with later presses.
 */
#include "platform/sdl/key_input.h"

#include <SDL_syswm.h>
#include <X11/XKBlib.h>

#include <cstdint>
#include <span>
#include <vector>

#include "platform/sdl/sdl_keysym.h"

KeyInput::KeyInput(Display* x) : x_(x) {
    if (x_ != nullptr) {
        ReadModifierMap();
    }
}

void KeyInput::ReadModifierMap() {
    XModifierKeymap* map = XGetModifierMapping(x_);
    if (map == nullptr) {
        return;
    }
    // The map is eight rows, Shift first, of perModifier keycodes each: with perModifier 4, index
    // 13 lies in row 3, which is Mod1. An empty slot holds 0 and stays 0 in keysyms, so that the
    // other keys keep their rows.
    const int perModifier = map->max_keypermod;
    std::vector<uint32_t> keysyms(static_cast<size_t>(8 * perModifier), 0);
    for (size_t i = 0; i < keysyms.size(); ++i) {
        const KeyCode code = map->modifiermap[i];
        keysyms[i] = code != 0 ? static_cast<uint32_t>(XkbKeycodeToKeysym(x_, code, 0, 0)) : 0;
    }
    XFreeModifiermap(map);
    modifiers_ = ModifierBitsOf(keysyms, perModifier);
}

KeyInput::Press KeyInput::Take(const SDL_Event& event) {
    if (x_ != nullptr) {
        if (event.type == SDL_SYSWMEVENT && event.syswm.msg != nullptr &&
            event.syswm.msg->subsystem == SDL_SYSWM_X11) {
            return TakeX(event.syswm.msg->msg.x11.event);
        }
        return {};
    }
    if (event.type != SDL_KEYDOWN) {
        return {};
    }
    const SDL_Keysym& key = event.key.keysym;
    const KeyMeaning meaning =
        MeaningOfKeysym(KeysymOfSdlKey(key.sym, key.scancode), ModifiersOfSdl(key.mod));
    return {meaning, event.key.repeat != 0};
}

KeyInput::Press KeyInput::TakeX(XEvent& event) {
    switch (event.type) {
        case KeyPress: {
            XKeyEvent& key = event.xkey;
            const bool repeat =
                repeats_.Press(static_cast<uint8_t>(key.keycode), static_cast<uint32_t>(key.time));
            // Index 0 leaves Shift out, so Shift+A gives the keysym of a; the modifiers are taken
            // separately from key.state.
            const KeyMeaning meaning = MeaningOfKeysym(
                static_cast<uint32_t>(XLookupKeysym(&key, 0)), modifiers_.Held(key.state));
            return {meaning, repeat};
        }
        case KeyRelease:
            repeats_.Release(static_cast<uint8_t>(event.xkey.keycode),
                             static_cast<uint32_t>(event.xkey.time));
            break;
        case KeymapNotify:
            // One bit for each of the 256 possible keycodes.
            repeats_.KeysDown(std::span<const uint8_t, 32>(
                reinterpret_cast<const uint8_t*>(event.xkeymap.key_vector), 32));
            break;
        case MappingNotify:
            // The keys' symbols as they are now, for the next key press.
            XRefreshKeyboardMapping(&event.xmapping);
            if (event.xmapping.request != MappingPointer) {
                ReadModifierMap();  // which keys are Alt and Super may have changed too
            }
            break;
        default:
            break;
    }
    return {};
}
