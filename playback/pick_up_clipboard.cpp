/*
 * Reads the clipboard's text and writes it, trimmed of blanks at both ends, into the address box.
 */
#include "playback/pick_up_clipboard.h"

#include "playback/trim_blanks.h"

namespace tavrino {

void PickUpClipboard(AddressBox& box, ClipboardReader& clipboard) {
  PickUpText(box, clipboard.ReadClipboardText());
}

void PickUpText(AddressBox& box, std::string_view text) { box.WriteText(TrimBlanks(text)); }

}  // namespace tavrino
