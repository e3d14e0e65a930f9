// Which addresses belong to the video-parsing service: plain logic over its host setting.
#pragma once

#include <string>
#include <string_view>

namespace tavrino {

// PEM file of the service's certificate, fixed when the executable is built; empty for a
// service whose certificate the system already trusts.
std::string_view ServiceCertificate();

// The host name alone of "host", "host:port" or "[v6]:port".
std::string ServiceHostName(std::string_view service_host);

// Whether `uri` is an https address on the service's host and port (443 when not given).
bool IsServiceAddress(std::string_view uri, std::string_view service_host);

}  // namespace tavrino
