/*
 * Turns SDL's keys into X keysyms through two tables, and its modifier bits into the rule's flags.
 * A key is looked up by key code first and by scan code only when that finds nothing; no state is
 * kept between calls.
 */
#include "platform/sdl/sdl_keysym.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <algorithm>
#include <iterator>

namespace {

// Every key the rule does not name: it counts as an ordinary key.
constexpr uint32_t NoKeysym = NoSymbol;

template <typename Key>
struct Named {
    Key key;
    uint32_t keysym;
};

// The modifier, lock and Pause keys, by symbol and by place.
constexpr Named<SDL_Keycode> ByKeycode[] = {
    {SDLK_RETURN, XK_Return},
    {SDLK_KP_ENTER, XK_KP_Enter},
    {SDLK_PAUSE, XK_Pause},
    {SDLK_LSHIFT, XK_Shift_L},
    {SDLK_RSHIFT, XK_Shift_R},
    {SDLK_LCTRL, XK_Control_L},
    {SDLK_RCTRL, XK_Control_R},
    {SDLK_LALT, XK_Alt_L},
    {SDLK_RALT, XK_Alt_R},
    {SDLK_LGUI, XK_Super_L},
    {SDLK_RGUI, XK_Super_R},
    {SDLK_MODE, XK_Mode_switch},
    {SDLK_CAPSLOCK, XK_Caps_Lock},
    {SDLK_NUMLOCKCLEAR, XK_Num_Lock},
    {SDLK_SCROLLLOCK, XK_Scroll_Lock},
};
// Return and Enter have no row here, so another symbol on their place stays an ordinary key.
constexpr Named<SDL_Scancode> ByScancode[] = {
    {SDL_SCANCODE_PAUSE, XK_Pause},
    {SDL_SCANCODE_LSHIFT, XK_Shift_L},
    {SDL_SCANCODE_RSHIFT, XK_Shift_R},
    {SDL_SCANCODE_LCTRL, XK_Control_L},
    {SDL_SCANCODE_RCTRL, XK_Control_R},
    {SDL_SCANCODE_LALT, XK_Alt_L},
    {SDL_SCANCODE_RALT, XK_Alt_R},
    {SDL_SCANCODE_LGUI, XK_Super_L},
    {SDL_SCANCODE_RGUI, XK_Super_R},
    {SDL_SCANCODE_MODE, XK_Mode_switch},
    {SDL_SCANCODE_CAPSLOCK, XK_Caps_Lock},
    {SDL_SCANCODE_NUMLOCKCLEAR, XK_Num_Lock},
    {SDL_SCANCODE_SCROLLLOCK, XK_Scroll_Lock},
};

// NoKeysym also stands for a miss, so no row may hold it as its keysym.
template <typename Key, size_t N>
uint32_t Find(const Named<Key> (&table)[N], Key key) {
    const auto found = std::find_if(std::begin(table), std::end(table),
                                    [key](const Named<Key>& named) { return named.key == key; });
    return found != std::end(table) ? found->keysym : NoKeysym;
}

}  // namespace

// SDLK_a at SDL_SCANCODE_LSHIFT misses the first table and gives XK_Shift_L by place; SDLK_LCTRL
// at SDL_SCANCODE_CAPSLOCK gives XK_Control_L by symbol.
uint32_t KeysymOfSdlKey(SDL_Keycode keycode, SDL_Scancode scancode) {
    const uint32_t bySymbol = Find(ByKeycode, keycode);
    return bySymbol != NoKeysym ? bySymbol : Find(ByScancode, scancode);
}

// Each mask joins the left and right bits, so either key of a pair sets the flag.
KeyModifiers ModifiersOfSdl(uint16_t mod) {
    KeyModifiers held;
    held.shift = (mod & KMOD_SHIFT) != 0;
    held.ctrl = (mod & KMOD_CTRL) != 0;
    held.alt = (mod & KMOD_ALT) != 0;
    held.super = (mod & KMOD_GUI) != 0;
    return held;
}
