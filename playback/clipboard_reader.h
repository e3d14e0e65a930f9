// Reads the clipboard's plain text, synchronously and within a short bound.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include <gdk/gdk.h>

namespace tavrino {

class ClipboardReader {
 public:
  // An owner that makes no progress this long is taken to have no text.
  static constexpr std::chrono::milliseconds kStallBound{250};
  // However the owner behaves, a read ends within this.
  static constexpr std::chrono::milliseconds kReadBound{2000};
  // A text longer than this is no address: the read gives up rather than gather it.
  static constexpr std::size_t kByteCap = std::size_t{4} << 20;

  explicit ClipboardReader(GdkDisplay* display);
  ~ClipboardReader();
  ClipboardReader(const ClipboardReader&) = delete;
  ClipboardReader& operator=(const ClipboardReader&) = delete;

  // The clipboard's plain text up to its first NUL; the empty text on every failure.
  std::string ReadClipboardText();

 private:
  struct Connection;  // to the X server, of our own

  std::string ReadFromOtherProgram();

  GdkDisplay* display_;
  std::unique_ptr<Connection> connection_;  // opened on the first read, again once lost
};

}  // namespace tavrino
