/*
 * Picks the window's starting corner, centring it on a monitor when the template asks.
 */
#include "app/start_position.h"

namespace tavrino {

Point StartPosition(GdkWindow* window, const WindowTemplate& settings) {
  if (!settings.centred) return {settings.stored_left, settings.stored_top};
  GdkDisplay* display = gdk_window_get_display(window);
  GdkRectangle screen{};
  GdkMonitor* primary = gdk_display_get_primary_monitor(display);
  // Falls back to the first monitor; with no monitor at all, the rectangle stays zero.
  if (!primary) primary = gdk_display_get_monitor(display, 0);
  if (primary) gdk_monitor_get_geometry(primary, &screen);
  Point position = CentredPosition(screen.width, screen.height, settings.width, settings.height);
  // Moves the result from monitor coordinates to screen coordinates.
  position.x += screen.x;
  position.y += screen.y;
  return position;
}

}  // namespace tavrino
