// Checks on requests from outside: whom they were addressed to and which page sent them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace tavrino::service {

// The names the service answers to (from its certificate) and the ports it listens on.
struct OwnHost {
  std::vector<std::string> names;  // host names and IP literals, IPv6 without brackets
  std::vector<int> ports;
};

// Whether a Host header names this service; anything else may be a DNS rebinding attack.
bool IsOwnHost(const OwnHost& own, std::string_view host_header);

// Whether a request comes from the service's own page: its Origin is this service, or, without
// an Origin, the engine says it is same-origin. Without either, it is refused.
bool IsFromOwnPage(std::string_view host_header, std::string_view origin,
                   std::string_view sec_fetch_site);

// Whether a request for the player page is a navigation that the user or the service's own page
// made (an address given to the view, a reload), as the engine's Sec-Fetch headers say: not one
// that another site started, nor a frame or a fetch. Only such a request may start a resolution
// before the page asks for one.
bool IsOwnNavigation(std::string_view sec_fetch_site, std::string_view sec_fetch_mode,
                     std::string_view sec_fetch_dest);

}  // namespace tavrino::service
