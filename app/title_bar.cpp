/*
 * Builds and measures the header bar that serves as the title bar where GTK, not an X11 window
 * manager, draws the frame.
 */
#include "app/title_bar.h"

#include <gdk/gdkx.h>

namespace tavrino {

bool ToolkitDrawsFrame(GdkDisplay* display) { return !GDK_IS_X11_DISPLAY(display); }

std::unique_ptr<Gtk::HeaderBar> MakeTitleBar(const WindowTemplate& window) {
  auto bar = std::make_unique<Gtk::HeaderBar>();
  bar->set_title(std::string(window.caption));
  bar->set_show_close_button(true);
  // The icon sits left of the colon and the enabled buttons sit right of it, with close always
  // last.
  std::string buttons = "icon:";
  if (window.minimise_button) buttons += "minimize,";
  if (window.maximise_button) buttons += "maximize,";
  bar->set_decoration_layout(buttons + "close");
  return bar;
}

int TitleBarHeight(const Gtk::HeaderBar& bar) {
  if (!bar.get_child_visible()) return 0;  // GTK hides it while the window is fullscreen
  // Before allocation the height is at most 1, so the bar's natural preferred height is used
  // instead.
  if (bar.get_allocated_height() > 1) return bar.get_allocated_height();
  int minimum = 0, natural = 0;
  bar.get_preferred_height(minimum, natural);
  return natural;
}

}  // namespace tavrino
