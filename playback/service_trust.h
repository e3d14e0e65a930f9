// Tavrino's side of its own video-parsing service: the one certificate it trusts for the
// service's host, and the service's pages playing with sound at once.
#pragma once

#include <webkit2/webkit2.h>

#include <string_view>

namespace tavrino {

// Trusts the certificate in `certificate_file` for the host of `service_host`, and only there:
// any other certificate on that host still fails. An unreadable file is said in one line on
// stderr, and the service is then trusted no more than any other site.
void TrustServiceCertificate(WebKitWebContext* context, std::string_view certificate_file,
                             std::string_view service_host);

// Answers a navigation to the service with the policy that lets its video autoplay with sound
// (the user asked for this video by copying its address); true when it decided.
bool AllowServiceAutoplay(WebKitPolicyDecision* decision, std::string_view service_host);

}  // namespace tavrino
