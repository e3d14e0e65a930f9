// An owning handle for a GSource attached to the main context: destroying the handle removes it.
#pragma once

#include <glib-unix.h>
#include <glib.h>

#include <functional>
#include <memory>

namespace tavrino {

struct DestroySource {
  void operator()(GSource* source) const {
    g_source_destroy(source);
    g_source_unref(source);
  }
};
using SourceHandle = std::unique_ptr<GSource, DestroySource>;

// Attaches `source` to the main context, calling `call` while it returns true; the source owns
// the function.
inline SourceHandle AttachSource(GSource* source, std::function<bool()> call) {
  SourceHandle handle(source);
  auto* callback = new std::function<bool()>(std::move(call));
  g_source_set_callback(
      handle.get(),
      [](gpointer data) -> gboolean {
        return (*static_cast<std::function<bool()>*>(data))() ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
      },
      callback, [](gpointer data) { delete static_cast<std::function<bool()>*>(data); });
  g_source_attach(handle.get(), nullptr);
  return handle;
}

// Calls `tick` every `interval_ms` while it returns true (G_SOURCE_CONTINUE), or once.
inline SourceHandle AddTimeout(guint interval_ms, std::function<bool()> tick) {
  return AttachSource(g_timeout_source_new(interval_ms), std::move(tick));
}

// Calls `handle` in the main loop each time the process receives `signum` (SIGTERM, SIGINT,
// SIGHUP), in place of the signal's default action, while the handle lives.
inline SourceHandle AddUnixSignal(int signum, std::function<void()> handle) {
  return AttachSource(g_unix_signal_source_new(signum), [handle = std::move(handle)] {
    handle();
    return true;
  });
}

}  // namespace tavrino
