// The main window's place and size, kept in the INI file's "WindowPosition" between starts.
#pragma once

#include "platform/win/types.h"

namespace installer::window_program {

// The frame's place and size from "WindowPosition", pulled back onto the screen; a requested
// position (x or y not -1) wins over the stored one.
void LoadWindowPosition(platform::win::WindowHandle frame, int requestedX, int requestedY);
void SaveWindowPosition(platform::win::WindowHandle frame);
// Where a frame of the size goes for a wanted place: pulled left and down until it fits the
// screen's right and top edges (a place off the left or bottom edge stays).
platform::win::Rect PulledOntoScreen(int x, int y, int width, int height);

}  // namespace installer::window_program
