#include "resources/window_icons.h"

#include <string>

#include "resources/resource_bundle.h"

namespace tavrino {

std::vector<Glib::RefPtr<Gdk::Pixbuf>> WindowIcons() {
  EnsureResourcesRegistered();
  std::vector<Glib::RefPtr<Gdk::Pixbuf>> icons;
  for (const char* size : {"16", "24", "32", "256"}) {
    icons.push_back(Gdk::Pixbuf::create_from_resource(std::string("/org/tavrino/Tavrino/icons/") +
                                                      size + ".png"));
  }
  return icons;
}

}  // namespace tavrino
