/*
 * Builds a CSS provider from a generated background rule followed by the compiled-in window sheet.
 */
#include "resources/window_style.h"

#include <giomm/resource.h>

#include <cstdio>

#include "resources/resource_bundle.h"

namespace tavrino {

Glib::RefPtr<Gtk::CssProvider> WindowStyle(std::uint32_t background_rgb) {
  EnsureResourcesRegistered();
  const auto sheet = Gio::Resource::lookup_data_global("/org/tavrino/Tavrino/window.css");
  gsize size = 0;
  const auto* data = static_cast<const char*>(sheet->get_data(size));
  char background[64];
  // Masked to 24 bits so that %06x always writes six digits; for example, 0x1A2B3C gives #1a2b3c.
  // Because it comes first, the rule yields to an equally specific rule in the sheet.
  std::snprintf(background, sizeof background, ".tavrino-window { background-color: #%06x; }\n",
                background_rgb & 0xFFFFFFu);
  auto provider = Gtk::CssProvider::create();
  provider->load_from_data(background + std::string(data, size));
  return provider;
}

}  // namespace tavrino
