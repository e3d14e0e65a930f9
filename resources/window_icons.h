// The application icon in each size it is drawn in, compiled into the program (GResource).
#pragma once

#include <gdkmm/pixbuf.h>

#include <vector>

namespace tavrino {

// The icon in each drawn size, smallest first, for the window's icon list.
std::vector<Glib::RefPtr<Gdk::Pixbuf>> WindowIcons();

}  // namespace tavrino
