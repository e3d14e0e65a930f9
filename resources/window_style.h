// The main window's style sheet, compiled into the program (resources/window.css).
#pragma once

#include <gtkmm/cssprovider.h>

#include <cstdint>

namespace tavrino {

// The sheet, plus the window's background colour (0xRRGGBB) from its template.
Glib::RefPtr<Gtk::CssProvider> WindowStyle(std::uint32_t background_rgb);

}  // namespace tavrino
