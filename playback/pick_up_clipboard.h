// Replaces the address box's text with the clipboard's, trimmed of blanks at both ends.
#pragma once

#include <string_view>

#include "playback/address_box.h"
#include "playback/clipboard_reader.h"

namespace tavrino {

void PickUpClipboard(AddressBox& box, ClipboardReader& clipboard);

// Writes `text` into the box as a pick-up writes the clipboard's: trimmed, one text-changed.
void PickUpText(AddressBox& box, std::string_view text);

}  // namespace tavrino
