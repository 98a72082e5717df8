#pragma once
// The window's icon as _NET_WM_ICON carries it: the program's icon (platform/graph/icon.h) in
// the mode's colours, at each size a desktop draws a window's icon at (a title bar, a task bar,
// a window switcher), so that none of them has to scale one up. The window's properties
// (properties.cpp) set it once, before the window is mapped. Pure.
#include <array>
#include <cstdint>
#include <vector>

#include "platform/graph/picture.h"

// The sizes, in the order the property lists them.
constexpr std::array<int32_t, 4> WindowIconSizes = {16, 32, 48, 64};

// For each size: its width and height, then its pixels row by row as opaque ARGB; empty when
// the icon cannot be painted.
std::vector<uint32_t> WindowIconProperty(const Palette& palette);
