#include "playback/toolkit_clipboard.h"

#include <glibmm/main.h>
#include <gtkmm/clipboard.h>

#include <memory>
#include <optional>

#include "playback/clipboard_text.h"

namespace tavrino {

namespace {

// Shared with the request, whose answer may come after the read has given up.
struct PendingRead {
  Glib::RefPtr<Glib::MainLoop> loop = Glib::MainLoop::create();
  std::optional<std::string> text;
};

class ScopedConnection {
 public:
  explicit ScopedConnection(sigc::connection connection) : connection_(connection) {}
  ~ScopedConnection() { connection_.disconnect(); }
  ScopedConnection(const ScopedConnection&) = delete;
  ScopedConnection& operator=(const ScopedConnection&) = delete;

 private:
  sigc::connection connection_;
};

}  // namespace

std::string ReadToolkitClipboardText(GdkDisplay* display, std::chrono::milliseconds bound) {
  const auto read = std::make_shared<PendingRead>();
  const auto clipboard =
      Gtk::Clipboard::get_for_display(Glib::wrap(display, true), GDK_SELECTION_CLIPBOARD);
  clipboard->request_text([read](const Glib::ustring& text) {
    read->text = text.raw();
    read->loop->quit();
  });
  if (!read->text) {
    // The same nested loop as GTK's own wait, with an end.
    const ScopedConnection timeout(Glib::signal_timeout().connect(
        [read] {
          read->loop->quit();
          return false;
        },
        static_cast<unsigned>(bound.count())));
    read->loop->run();
  }
  return read->text ? ClipboardTextFromBytes(*read->text, ClipboardEncoding::kUtf8) : "";
}

}  // namespace tavrino
