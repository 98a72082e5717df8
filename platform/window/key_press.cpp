/*
 * Turns a key's meaning into flags set in the caller's input, and leaves the full-screen switch
 * itself to the caller through the answer.
 */
#include "platform/window/key_press.h"

bool TakeKeyPress(KeyMeaning meaning, bool repeat, WindowInput& input) {
    switch (meaning) {
        case KeyMeaning::Nothing:
            return false;
        case KeyMeaning::FullScreen:
            return !repeat;
        case KeyMeaning::Break:
            input.ctrlBreak = true;
            input.keystroke = true;
            return false;
        case KeyMeaning::Keystroke:
            input.keystroke = true;
            return false;
    }
    return false;
}
