// The clipboard read through GTK, for displays other than X11 (native Wayland), bounded as the
// X11 read is: GTK's own wait has no bound.
#pragma once

#include <gdk/gdk.h>

#include <chrono>
#include <string>

namespace tavrino {

// The clipboard's text, or the empty text when the owner has none or stays silent for `bound`.
std::string ReadToolkitClipboardText(GdkDisplay* display, std::chrono::milliseconds bound);

}  // namespace tavrino
