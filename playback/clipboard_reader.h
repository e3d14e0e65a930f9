// Reads the clipboard's plain text, synchronously and within a short bound.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include <gdk/gdk.h>

namespace tavrino {

class ClipboardReader {
 public:
  // An owner that stays silent this long is taken to have no text.
  static constexpr std::chrono::milliseconds kAnswerBound{250};

  explicit ClipboardReader(GdkDisplay* display);
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  // The clipboard's plain text up to its first NUL; the empty text on every failure.
  std::string ReadClipboardText();

 private:
  struct Connection;  // to the X server, of our own

  GdkDisplay* display_;
  std::unique_ptr<Connection> connection_;  // opened on the first read
};

}  // namespace tavrino
