/*
 * Parses a Host header into a name and a port and matches both against the service's own lists.
 * Also compares the Origin and Sec-Fetch headers with what the service's page or a user navigation
 * would send. The functions are independent and keep no state.
 */
#include "service/request_checks.h"

#include <glib.h>

#include <algorithm>
#include <charconv>

namespace tavrino::service {

namespace {

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

}  // namespace

bool IsOwnHost(const OwnHost& own, std::string_view host_header) {
  std::string_view name = host_header;
  std::string_view port;
  // A bracketed IPv6 literal may have a port only after the closing bracket: "[::1]:8443" gives
  // the name "::1" and the port ":8443".
  if (name.starts_with('[')) {
    const auto close = name.find(']');
    if (close == name.npos) return false;
    port = name.substr(close + 1);
    name = name.substr(1, close - 1);
    if (!port.empty() && !port.starts_with(':')) return false;
  } else if (const auto colon = name.find(':'); colon != name.npos) {
    port = name.substr(colon);
    name = name.substr(0, colon);
  }
  // Without a port the HTTPS default of 443 is assumed. A bare trailing colon, non-digits or
  // trailing junk fail.
  int number = 443;
  if (!port.empty()) {
    port.remove_prefix(1);
    const auto [end, error] = std::from_chars(port.data(), port.data() + port.size(), number);
    if (port.empty() || error != std::errc() || end != port.data() + port.size()) return false;
  }
  // A fully qualified name's trailing dot is dropped, so "host." matches "host".
  if (name.ends_with('.')) name.remove_suffix(1);
  const bool named =
      std::any_of(own.names.begin(), own.names.end(),
                  [&](const std::string& own_name) { return SameIgnoringCase(own_name, name); });
  const bool port_ok = std::find(own.ports.begin(), own.ports.end(), number) != own.ports.end();
  return named && port_ok;
}

bool IsFromOwnPage(std::string_view host_header, std::string_view origin,
                   std::string_view sec_fetch_site) {
  if (!origin.empty()) {
    constexpr std::string_view kScheme = "https://";
    return origin.size() > kScheme.size() && SameIgnoringCase(origin.substr(0, 8), kScheme) &&
           SameIgnoringCase(origin.substr(kScheme.size()), host_header);
  }
  return sec_fetch_site == "same-origin";
}

bool IsOwnNavigation(std::string_view sec_fetch_site, std::string_view sec_fetch_mode,
                     std::string_view sec_fetch_dest) {
  return (sec_fetch_site == "none" || sec_fetch_site == "same-origin") &&
         sec_fetch_mode == "navigate" && sec_fetch_dest == "document";
}

}  // namespace tavrino::service
