#include "playback/player_address.h"

#ifndef TAVRINO_PLAYER_PATH
#error "TAVRINO_PLAYER_PATH must name the path between the service's host and the box's text"
#endif

namespace tavrino {

std::string ServicePrefix() {
  std::string prefix = "https://";
  prefix += ServiceHost();
  prefix += TAVRINO_PLAYER_PATH;
  return prefix;
}

std::string PlayerAddress(std::string_view box_text) {
  std::string address = ServicePrefix();
  address += box_text;
  return address;
}

}  // namespace tavrino
