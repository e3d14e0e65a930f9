// Where the main window's outer top-left corner starts, in screen coordinates.
#pragma once

#include <gdk/gdk.h>

#include "app/geometry.h"
#include "app/window_template.h"

namespace tavrino {

// Centred on the primary monitor when the template says so, computed once; otherwise the
// template's stored left and top.
Point StartPosition(GdkWindow* window, const WindowTemplate& settings);

}  // namespace tavrino
