/*
 * Starts one asynchronous read of up to 64 KiB and reports it through a heap-held copy of the
 * callback, which the completion handler takes back and frees.
 */
#include "service/read_site_chunk.h"

#include <memory>

namespace tavrino::service {

void ReadSiteChunk(GInputStream* body, GCancellable* cancellable,
                   std::function<void(GBytes*)> take) {
  constexpr gsize kChunk = 64 * 1024;
  g_input_stream_read_bytes_async(
      body, kChunk, G_PRIORITY_DEFAULT, cancellable,
      [](GObject* stream, GAsyncResult* result, gpointer data) {
        // Owning the callback here frees it on every path, including the early return below.
        std::unique_ptr<std::function<void(GBytes*)>> handed(
            static_cast<std::function<void(GBytes*)>*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GBytes) bytes =
            g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
        // Any other error still reaches the callback, with null bytes.
        if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
        (*handed)(bytes);
      },
      new std::function<void(GBytes*)>(std::move(take)));
}

}  // namespace tavrino::service
