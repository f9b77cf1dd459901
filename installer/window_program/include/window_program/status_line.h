// The status line along the foot of the main window: which products the view shows, and for the
// current catalog the catalog's origin, name and date.
#pragma once

#include <string>

#include "platform/win/paint.h"

namespace installer::window_program {

// The status line's text for the installer block's view, at most 80 characters.
std::string StatusLineText();
// Draws the status line in its band at the foot of the painted window (the height of a line of
// the window's font, and a frame line above and below) when the area to repaint reaches it.
void PaintStatusLine(platform::win::Painter& painter, const platform::win::FontMetrics& font);

}  // namespace installer::window_program
