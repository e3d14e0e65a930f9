/*
 * Loads the compiled-in icon as one pixbuf per size the build lists, after making sure the
 * resource bundle is registered.
 */
#include "resources/window_icons.h"

#include <string>

#include "resources/resource_bundle.h"

#ifndef TAVRINO_ICON_SIZES
#error "TAVRINO_ICON_SIZES must list the icon's drawn sizes, as in the resource bundle"
#endif

namespace tavrino {

std::vector<Glib::RefPtr<Gdk::Pixbuf>> WindowIcons() {
  EnsureResourcesRegistered();
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
  // The build's list expands into a braced list of ints; each size n names the resource
  // icons/n.png.
  for (int size : {TAVRINO_ICON_SIZES}) {
    icons.push_back(Gdk::Pixbuf::create_from_resource("/org/tavrino/Tavrino/icons/" +
                                                      std::to_string(size) + ".png"));
  }
  return icons;
}

}  // namespace tavrino
