// Where no window manager frames the window (native Wayland), GTK draws the title bar itself, as
// part of the window: the main window brings a header bar of its own there.
#pragma once

#include <gtkmm/headerbar.h>

#include <memory>

#include "app/window_template.h"

namespace tavrino {

// True where the toolkit, not a window manager, draws the window's frame and title bar.
bool ToolkitDrawsFrame(GdkDisplay* display);

// A header bar with the template's caption and the buttons it names (GTK's own would offer a
// maximise button), whose height counts in the window's outer size.
std::unique_ptr<Gtk::HeaderBar> MakeTitleBar(const WindowTemplate& window);

// The bar's height: as allocated once it is, as it asks for before that.
int TitleBarHeight(const Gtk::HeaderBar& bar);

}  // namespace tavrino
