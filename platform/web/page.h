#pragma once
// The page's side of the web display and console: functions written in JavaScript
// (platform/web/library.js) that the display (display.cpp) and the console (console.cpp) call,
// and the program's functions that the page calls. Sizes and positions are in device pixels;
// text is UTF-8.
#include <cstdint>

extern "C" {

// Screen: the page's <canvas id="screen">, inside the part of the page that shows the picture.
// True when the page has the canvas and the browser can draw on it.
int balls_screen_detect();
// Opens a picture of width x height pixels on the canvas and shows it. From then on the page
// places it whenever its size or pixel ratio changes, after the program's end too, as
// balls_place_picture says. True on success.
int balls_screen_open(int32_t width, int32_t height);
// Copies the rectangle at (x, y) of w x h pixels of `rgba` (width x height RGBA pixels) into
// the picture and shows it; an empty one copies nothing. Counts the present either way. `rgba`
// stays at the same place from the open to the end.
void balls_screen_present(const uint32_t* rgba, int32_t width, int32_t height, int32_t x, int32_t y,
                          int32_t w, int32_t h);
// A pause began at `start` and ended at `end`, in milliseconds on the page's clock.
void balls_pause_taken(double start, double end);

// Console.
// Sleeps `ms` milliseconds, the browser's event loop running meanwhile (the pause; asyncify
// rewrites the functions on the way to it).
void balls_sleep(int32_t ms);
// Appends `length` bytes of UTF-8 text to the page's console line.
void balls_console_write(const char* text, int32_t length);
// Hands the page the keyboard buffer: from now on each key that goes down is put in it.
void balls_keys_start();
// True when the keyboard buffer holds a keystroke.
int balls_key_waiting();
// True after Ctrl+Pause.
int balls_break_requested();
void balls_keys_clear();

// Called by the page.
// Where and how the page shows a width x height picture in an area of areaWidth x areaHeight
// device pixels at that pixel ratio (display.cpp, PlaceOnPage): left, top, width and height
// into placed[0..3], the PageScaling into placed[4]. The page calls it whenever it places the
// canvas.
void balls_place_picture(int32_t areaWidth, int32_t areaHeight, int32_t width, int32_t height,
                         double pixelRatio, int32_t* placed);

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
