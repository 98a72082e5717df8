#pragma once
// The page's side of the web display, console and system: functions written in JavaScript
// (platform/web/program.js and what it gathers) that the display (display.cpp), the console
// (console.cpp) and the system (page_system.cpp) call, and the program's functions that the
// page calls. Sizes and positions are in device pixels; text is UTF-8.
#include <cstdint>

// A function of the page's: an import of the program's code, by its own name.
#define BALLS_PAGE_FUNCTION(name) __attribute__((import_module("env"), import_name(#name)))

extern "C" {

// Screen: the page's <canvas id="screen">, inside the part of the page that shows the picture.
// True when the page has the canvas and the browser can draw on it.
BALLS_PAGE_FUNCTION(balls_screen_detect) int balls_screen_detect();
// Opens a picture of width x height pixels on the canvas and shows it. From then on the page
// places it whenever its size or pixel ratio changes, after the program's end too, as
// balls_place_picture says: first before the page is next drawn. True on success.
BALLS_PAGE_FUNCTION(balls_screen_open) int balls_screen_open(int32_t width, int32_t height);
// Copies the rectangle at (x, y) of w x h pixels of `rgba` (width x height RGBA pixels) into
// the picture and shows it; an empty one copies nothing. Counts the present either way. `rgba`
// stays at the same place from the open to the end.
BALLS_PAGE_FUNCTION(balls_screen_present)
void balls_screen_present(const uint32_t* rgba, int32_t width, int32_t height, int32_t x, int32_t y,
                          int32_t w, int32_t h);
// Shows the whole picture in one colour, RGBA as `rgba`'s pixels are: a present too.
BALLS_PAGE_FUNCTION(balls_screen_fill) void balls_screen_fill(uint32_t rgba);
// A pause began at `start` and ended at `end`, in milliseconds on the page's clock.
BALLS_PAGE_FUNCTION(balls_pause_taken) void balls_pause_taken(double start, double end);

// Console.
// Sleeps `ms` milliseconds, the browser's event loop running meanwhile (the pause; asyncify
// rewrites the functions on the way to it).
BALLS_PAGE_FUNCTION(balls_sleep) void balls_sleep(int32_t ms);
// Appends `length` bytes of UTF-8 text to the page's console line.
BALLS_PAGE_FUNCTION(balls_console_write)
void balls_console_write(const char* text, int32_t length);
// Hands the page the keyboard buffer: from now on each key that goes down is put in it.
BALLS_PAGE_FUNCTION(balls_keys_start) void balls_keys_start();
// True when the keyboard buffer holds a keystroke.
BALLS_PAGE_FUNCTION(balls_key_waiting) int balls_key_waiting();
// True after Ctrl+Pause.
BALLS_PAGE_FUNCTION(balls_break_requested) int balls_break_requested();
BALLS_PAGE_FUNCTION(balls_keys_clear) void balls_keys_clear();

// System: `length` bytes written on standard output (1, the console line too) or standard
// error (2, the browser's console).
BALLS_PAGE_FUNCTION(balls_standard_write)
void balls_standard_write(int32_t stream, const char* text, int32_t length);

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

// The run's current folder (page_system.cpp), which the page fills after the program's
// constructors have run and before its main: a file of `size` bytes named `name`, whose bytes
// the page writes at the address returned; a folder; and what stands under a name, for the
// page's scripts: 0 nothing, 1 a file, 2 a folder, with the file's size in entry[0] and the
// number of descriptors open on it in entry[1].
uint8_t* balls_folder_put_file(const char* name, int32_t size);
void balls_folder_put_folder(const char* name);
int32_t balls_folder_entry(const char* name, int32_t* entry);
}
