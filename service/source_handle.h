// An owning handle for a GSource attached to the main context: destroying the handle removes it.
#pragma once

#include <glib.h>

#include <functional>
#include <memory>

namespace tavrino::service {

struct DestroySource {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourceHandle = std::unique_ptr<GSource, DestroySource>;

// Calls `tick` every `interval_ms` while it returns true (G_SOURCE_CONTINUE), or once.
inline SourceHandle AddTimeout(guint interval_ms, std::function<bool()> tick) {
  SourceHandle source(g_timeout_source_new(interval_ms));
  auto* callback = new std::function<bool()>(std::move(tick));
  g_source_set_callback(
      source.get(),
      [](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      callback, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
  g_source_attach(source.get(), nullptr);
  return source;
}

}  // namespace tavrino::service
