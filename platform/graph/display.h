#pragma once
// The screen that shows video memory: the graphics kernel's one way out. Implementations,
// chosen at link time: the desktop window (platform/window), the page's canvas (platform/web)
// and memory (platform/memory), for tests and the headless replay.
//
// The kernel calls DisplayDetect, then DisplayOpen; DisplayRefresh whenever video memory is to
// be seen (RefreshScreen: each pause, and before closing); DisplayClose at CloseGraph.
#include <span>

#include "platform/graph/picture.h"

// True when real display hardware is there. May be called once per InitGraph.
bool DisplayDetect();

enum class DisplayOpenResult {
    Opened,
    CannotShow,  // the screen cannot be opened, or nothing can show the picture on it
    NoMemory,    // no memory for what shows the picture (the window's buffers)
    Gone,        // the display went away while the screen opened: there is no hardware
    Denied,      // the display is there, but the program may not use it
};

// Opens the screen for `view`, whose pixels stay valid and in place until DisplayClose; the
// display only reads them. Unless it is Opened, nothing stays open.
DisplayOpenResult DisplayOpen(const VideoView& view);

// Shows video memory now. `changed` covers every pixel drawn since the last refresh (all of
// video memory at the first one); the display shows more where it needs to (after an expose,
// a resize, or a refresh it could not carry out). Does nothing when the display is not open.
void DisplayRefresh(std::span<const PixelRect> changed);

void DisplayClose();
