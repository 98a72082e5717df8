#pragma once
// The screen that shows video memory. Two implementations, chosen at link time: an SDL window
// (platform/sdl) for the program, and memory (platform/memory) for tests and headless replay.
//
// The graphics kernel calls DisplayDetect, then DisplayOpen, and DisplayClose at CloseGraph.
// DisplayRefresh is called by the kernel before closing and by Delay at the start of every
// pause.
#include "platform/graph/picture.h"

// True when real display hardware is there. May be called once per InitGraph.
bool DisplayDetect();

// Opens the screen for `view`, whose pixels stay valid and in place until DisplayClose.
// False when the screen cannot be opened, or nothing can show the picture on it; nothing stays
// open then.
bool DisplayOpen(const VideoView& view);

// Shows video memory now: what view.changed holds (the display clears it), or all of it
// where the screen needs it. Does nothing when the display is not open.
void DisplayRefresh();

void DisplayClose();
