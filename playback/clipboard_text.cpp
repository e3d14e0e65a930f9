/*
 * Turns clipboard bytes into UTF-8 text cut at the first NUL: Latin-1 bytes are widened one by
 * one, and UTF-8 input has its invalid sequences replaced.
 */
#include "playback/clipboard_text.h"

#include "ownership/owned_memory.h"

namespace tavrino {

std::string ClipboardTextFromBytes(std::string_view bytes, ClipboardEncoding encoding) {
  bytes = bytes.substr(0, bytes.find('\0'));
  if (encoding == ClipboardEncoding::kLatin1) {
    std::string text;
    text.reserve(bytes.size());
    for (unsigned char byte : bytes) {
      if (byte < 0x80) {
        text += static_cast<char>(byte);
      } else {
        // Two bytes per high byte, for example 0xE9 becomes 0xC3 0xA9.
        text += static_cast<char>(0xC0 | (byte >> 6));
        text += static_cast<char>(0x80 | (byte & 0x3F));
      }
    }
    return text;
  }
  const GText valid(g_utf8_make_valid(bytes.data(), static_cast<gssize>(bytes.size())));
  return valid.get();
}

}  // namespace tavrino
