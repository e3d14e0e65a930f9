/*
 * Turns the template's frame settings into the GDK masks of functions and decorations that the
 * window manager is asked for.
 */
#include "app/frame_hints.h"

namespace tavrino {

void ApplyFrameHints(GdkWindow* window, const WindowTemplate& settings) {
  // Listed one by one: window managers differ on the "all but" form.
  int functions = GDK_FUNC_CLOSE;
  // Close, border, title and menu are always set; the rest are added only when the template
  // enables them.
  int decorations = GDK_DECOR_BORDER | GDK_DECOR_TITLE | GDK_DECOR_MENU;
  if (settings.sizing_frame) {
    functions |= GDK_FUNC_RESIZE;
    decorations |= GDK_DECOR_RESIZEH;
  }
  if (settings.movable) functions |= GDK_FUNC_MOVE;
  if (settings.minimise_button) {
    functions |= GDK_FUNC_MINIMIZE;
    decorations |= GDK_DECOR_MINIMIZE;
  }
  if (settings.maximise_button) {
    functions |= GDK_FUNC_MAXIMIZE;
    decorations |= GDK_DECOR_MAXIMIZE;
  }
  gdk_window_set_functions(window, static_cast<GdkWMFunction>(functions));
  gdk_window_set_decorations(window, static_cast<GdkWMDecoration>(decorations));
}

}  // namespace tavrino
