// What the main window asks the window manager for: the functions and decorations of its frame.
#pragma once

#include <gdk/gdk.h>

#include "app/window_template.h"

namespace tavrino {

// For a realized, unmapped window: a frame with the buttons and functions the template names.
void ApplyFrameHints(GdkWindow* window, const WindowTemplate& settings);

}  // namespace tavrino
