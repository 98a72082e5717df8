#pragma once
// What every window system calls the window: its title, and the name the desktop matches it
// to its menu entry and icon by (the desktop file's name, dist/): the app id on Wayland, the
// class (WM_CLASS) on X11.
constexpr const char* WindowTitle = "balls";
constexpr const char* WindowAppId = "org.balls_authors.balls";
