/*
 * Decides whether an address belongs to the service. Both the host setting and the address are
 * parsed as https URIs, then host (case-insensitively) and port are compared.
 */
#include "playback/service_address.h"

#include <glib.h>

namespace tavrino {

namespace {

struct HostPort {
  std::string host;
  int port = 443;
};

// Only an https URI with a host passes. The port stays 443 unless the URI names one, so "host" and
// "host:443" split alike.
bool Split(const std::string& uri, HostPort& split) {
  g_autoptr(GUri) parsed = g_uri_parse(uri.c_str(), G_URI_FLAGS_NONE, nullptr);
  if (!parsed || g_strcmp0(g_uri_get_scheme(parsed), "https") != 0 || !g_uri_get_host(parsed))
    return false;
  split.host = g_uri_get_host(parsed);
  if (g_uri_get_port(parsed) != -1) split.port = g_uri_get_port(parsed);
  return true;
}

}  // namespace

std::string ServiceHostName(std::string_view service_host) {
  HostPort service;
  return Split("https://" + std::string(service_host) + "/", service) ? service.host : "";
}

bool IsServiceAddress(std::string_view uri, std::string_view service_host) {
  HostPort service;
  HostPort asked;
  return Split("https://" + std::string(service_host) + "/", service) &&
         Split(std::string(uri), asked) &&
         g_ascii_strcasecmp(asked.host.c_str(), service.host.c_str()) == 0 &&
         asked.port == service.port;
}

}  // namespace tavrino
