/*
 * Turns the environment into a list of attempts without repeats. A set SDL_VIDEODRIVER replaces
 * the automatic order entirely; otherwise KMSDRM always closes the list.
 */
#include "platform/window/display_choice.h"

#include <algorithm>
#include <cctype>

namespace {

bool Set(const char* value) {
    return value != nullptr && *value != '\0';
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               // The casts matter: tolower is undefined for a negative char other than EOF.
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

DisplayAttempt Attempt(std::string_view name) {
    if (SameName(name, "wayland")) {
        return {true, {}};
    }
    return {false, std::string(name)};
}

}  // namespace

std::vector<DisplayAttempt> ChooseDisplays(const DisplayEnvironment& env) {
    std::vector<DisplayAttempt> attempts;
    const auto add = [&attempts](DisplayAttempt attempt) {
        // Driver names compare exactly here: "x11,x11" gives one attempt, "x11,X11" two.
        if (std::find(attempts.begin(), attempts.end(), attempt) == attempts.end()) {
            attempts.push_back(std::move(attempt));
        }
    };
    if (Set(env.sdlVideoDriver)) {
        std::string_view names = env.sdlVideoDriver;
        while (!names.empty()) {
            const size_t comma = names.find(',');
            const std::string_view name = names.substr(0, comma);
            if (!name.empty()) {
                add(Attempt(name));
            }
            // Without the npos test, npos + 1 would wrap to 0 and the last name would be read
            // forever.
            names = comma == std::string_view::npos ? std::string_view{} : names.substr(comma + 1);
        }
        return attempts;
    }
    if (Set(env.waylandDisplay)) {
        add({true, {}});
    }
    if (Set(env.xDisplay)) {
        add({false, "x11"});
    }
    add({false, "KMSDRM"});
    return attempts;
}
