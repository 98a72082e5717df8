#pragma once
// The page's side of the web display and console: functions written in JavaScript
// (platform/web/library.js) that the display (display.cpp) and the console (console.cpp) call.
// Sizes and positions are in device pixels; text is UTF-8.
#include <cstdint>

extern "C" {

// Screen: the page's <canvas id="screen">.
// True when the page has the canvas and a 2D context for it.
int balls_screen_detect();
// Sizes the canvas to width x height picture pixels and shows it; the page calls
// balls_screen_layout whenever its size or pixel ratio changes from then on. True on success.
int balls_screen_open(int32_t width, int32_t height);
// The page's size in device pixels.
void balls_screen_output_size(int32_t* width, int32_t* height);
// Shows the canvas `scale` times at (left, top) of the page, in device pixels.
void balls_screen_place(int32_t scale, int32_t left, int32_t top);
// Copies `count` rectangles of `rgba` (width x height RGBA pixels) onto the canvas. `rects`
// holds x, y, width and height for each.
void balls_screen_present(const uint32_t* rgba, int32_t width, int32_t height, const int32_t* rects,
                          int32_t count);
// Stops following the page's size; the canvas keeps its last picture.
void balls_screen_close();

// Console.
// Appends `length` bytes of UTF-8 text to the page's console line.
void balls_console_write(const char* text, int32_t length);
// Starts taking the page's key events into the keyboard buffer.
void balls_keys_start();
// True when the keyboard buffer holds a keystroke.
int balls_key_waiting();
// True after Ctrl+Pause.
int balls_break_requested();
void balls_keys_clear();

// Called by the page when its size or pixel ratio changes while the screen is open
// (display.cpp).
void balls_screen_layout();

// What a key pressed in the page means (console.cpp): the page's key handler asks for each
// key that goes down, with the browser's KeyboardEvent.key and .code and the modifiers held
// (the PageModifier bits). Returns a PageKey.
enum PageModifier : int32_t {
    PageShift = 1,
    PageCtrl = 2,
    PageAlt = 4,
    PageMeta = 8,
};
enum PageKey : int32_t {
    PageKeyNothing = 0,
    PageKeyStroke = 1,
    PageKeyBreak = 2,
    PageKeyFullScreen = 3,
};
int32_t balls_key_meaning(const char* key, const char* code, int32_t modifiers);
}
