/*
 * Builds the order from one source only: the first of the two variables that is not empty, or the
 * candidates' session flags when both are. A variable's value is split at its commas and each name
 * is looked up among the candidates, SDL_VIDEODRIVER's after translation into the program's own.
 * The answer holds indices, so it is good only for the table it was made from.
 */
#include "platform/window/display_choice.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace {

bool NonEmpty(const char* value) {
    return value != nullptr && *value != '\0';
}

bool SameName(std::string_view a, std::string_view b) {
    // The sizes go first: std::equal reads as many characters of `b` as `a` has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// The names SDL_VIDEODRIVER gave the same systems, and the program's names for them.
struct Alias {
    std::string_view sdl;
    std::string_view own;
};
constexpr Alias SdlNames[] = {{"x11", "x11"}, {"wayland", "wayland"}, {"kmsdrm", "kms"}};

std::string_view OwnName(std::string_view sdlName) {
    const auto* found =
        std::find_if(std::begin(SdlNames), std::end(SdlNames),
                     [sdlName](const Alias& a) { return SameName(a.sdl, sdlName); });
    // An unknown name becomes an empty one, which ChooseDisplays' `add` skips.
    return found != std::end(SdlNames) ? found->own : std::string_view{};
}

// Calls `take` with each non-empty name of the comma-separated `list`, in order.
template <typename Take>
void EachName(std::string_view list, Take take) {
    while (!list.empty()) {
        const size_t comma = list.find(',');
        // Spaces stay in the name: "x11, kms" gives " kms", which matches no candidate named
        // "kms".
        const std::string_view name = list.substr(0, comma);
        if (!name.empty()) {
            take(name);
        }
        list = comma == std::string_view::npos ? std::string_view{} : list.substr(comma + 1);
    }
}

}  // namespace

std::vector<size_t> ChooseDisplays(const DisplayEnvironment& env,
                                   std::span<const DisplayCandidate> candidates) {
    std::vector<size_t> order;
    // With wayland, x11 and kms as candidates, "X11,,wayland,x11" gives 1, 0: the last name finds
    // 1 already in the order.
    const auto add = [&](std::string_view name) {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (!name.empty() && SameName(candidates[i].name, name) &&
                std::find(order.begin(), order.end(), i) == order.end()) {
                order.push_back(i);
            }
        }
    };
    if (NonEmpty(env.ballsDisplay)) {
        EachName(env.ballsDisplay, add);
    } else if (NonEmpty(env.sdlVideoDriver)) {
        EachName(env.sdlVideoDriver, [&](std::string_view name) { add(OwnName(name)); });
    } else {
        for (size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].inSession) {
                order.push_back(i);
            }
        }
    }
    return order;
}
