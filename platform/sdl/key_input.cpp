#include "platform/sdl/key_input.h"

#include <SDL_syswm.h>
#include <X11/Xutil.h>

namespace {

bool IsAltEnter(const SDL_Keysym& key) {
    return (key.sym == SDLK_RETURN || key.sym == SDLK_KP_ENTER) && (key.mod & KMOD_ALT) != 0 &&
           (key.mod & (KMOD_CTRL | KMOD_SHIFT | KMOD_GUI)) == 0;
}

// Shift, Ctrl, Alt (AltGr too), Super and the lock keys put nothing in the buffer.
bool IsModifierOrLock(const SDL_Keysym& key) {
    switch (key.scancode) {
        case SDL_SCANCODE_LSHIFT:
        case SDL_SCANCODE_RSHIFT:
        case SDL_SCANCODE_LCTRL:
        case SDL_SCANCODE_RCTRL:
        case SDL_SCANCODE_LALT:
        case SDL_SCANCODE_RALT:
        case SDL_SCANCODE_LGUI:
        case SDL_SCANCODE_RGUI:
        case SDL_SCANCODE_MODE:
        case SDL_SCANCODE_CAPSLOCK:
        case SDL_SCANCODE_NUMLOCKCLEAR:
        case SDL_SCANCODE_SCROLLLOCK:
            return true;
        default:
            break;
    }
    // The layout can put a modifier on another key.
    switch (key.sym) {
        case SDLK_LSHIFT:
        case SDLK_RSHIFT:
        case SDLK_LCTRL:
        case SDLK_RCTRL:
        case SDLK_LALT:
        case SDLK_RALT:
        case SDLK_LGUI:
        case SDLK_RGUI:
        case SDLK_MODE:
        case SDLK_CAPSLOCK:
        case SDLK_NUMLOCKCLEAR:
        case SDLK_SCROLLLOCK:
            return true;
        default:
            return false;
    }
}

bool IsCtrlPause(const SDL_Keysym& key) {
    return (key.scancode == SDL_SCANCODE_PAUSE || key.sym == SDLK_PAUSE) &&
           (key.mod & KMOD_CTRL) != 0;
}

// Shift, Ctrl, Alt, Meta, Super, Hyper, the lock keys and the ISO level and group keys.
bool IsModifierKeySym(KeySym sym) {
    return (sym >= XK_Shift_L && sym <= XK_Hyper_R) ||
           (sym >= XK_ISO_Lock && sym <= XK_ISO_Level5_Lock) || sym == XK_Mode_switch ||
           sym == XK_Num_Lock || sym == XK_Scroll_Lock;
}

KeyMeaning MeaningOfSdlKey(const SDL_KeyboardEvent& key) {
    if (IsAltEnter(key.keysym)) {
        return key.repeat == 0 ? KeyMeaning::FullScreen : KeyMeaning::Nothing;
    }
    if (IsModifierOrLock(key.keysym)) {
        return KeyMeaning::Nothing;
    }
    return IsCtrlPause(key.keysym) ? KeyMeaning::Break : KeyMeaning::Keystroke;
}

}  // namespace

KeyMeaning KeyInput::Flush() {
    if (!pending_) {
        return KeyMeaning::Nothing;
    }
    pending_ = false;
    return IsModifierKeySym(XLookupKeysym(&key_, 0)) ? KeyMeaning::Nothing : KeyMeaning::Keystroke;
}

KeyMeaning KeyInput::Take(const SDL_Event& event) {
    // SDL puts its key event right behind the X event it came from; anything else there means
    // it sent none.
    const KeyMeaning untranslated = event.type != SDL_KEYDOWN ? Flush() : KeyMeaning::Nothing;
    if (event.type == SDL_KEYDOWN) {
        pending_ = false;
        return MeaningOfSdlKey(event.key);
    }
    if (x_ != nullptr && event.type == SDL_SYSWMEVENT && event.syswm.msg != nullptr &&
        event.syswm.msg->subsystem == SDL_SYSWM_X11) {
        XEvent& x = event.syswm.msg->msg.x11.event;
        if (x.type == KeyPress) {
            pending_ = true;
            key_ = x.xkey;
        } else if (x.type == MappingNotify) {
            // The keys' symbols as they are now, for the next untranslated key.
            XRefreshKeyboardMapping(&x.xmapping);
        }
    }
    return untranslated;
}
