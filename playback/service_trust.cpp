/*
 * Applies the build's service settings to the web engine: a certificate trusted only for the
 * service's host, and a policy that allows autoplay for navigations to the service.
 */
#include "playback/service_trust.h"

#include <cstdio>
#include <string>

#include "ownership/gobject_ptr.h"
#include "playback/service_address.h"

namespace tavrino {

void TrustServiceCertificate(WebKitWebContext* context, std::string_view certificate_file,
                             std::string_view service_host) {
  // An empty path means the system already trusts the service, so nothing is read or reported.
  if (certificate_file.empty()) return;
  const std::string file(certificate_file);
  g_autoptr(GError) error = nullptr;
  auto certificate =
      GObjectPtr<GTlsCertificate>::Adopt(g_tls_certificate_new_from_file(file.c_str(), &error));
  if (!certificate) {
    std::fprintf(stderr, "tavrino: cannot read the service's certificate %s: %s\n", file.c_str(),
                 error->message);
    return;
  }
  // The engine takes a bare host name, so the port part of the setting is stripped first.
  webkit_web_context_allow_tls_certificate_for_host(context, certificate.get(),
                                                    ServiceHostName(service_host).c_str());
}

bool AllowServiceAutoplay(WebKitPolicyDecision* decision, std::string_view service_host) {
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  // For any other address, false is returned and the decision is left untouched for the caller.
  if (!request || !IsServiceAddress(webkit_uri_request_get_uri(request), service_host))
    return false;
  auto policies = GObjectPtr<WebKitWebsitePolicies>::Adopt(
      webkit_website_policies_new_with_policies("autoplay", WEBKIT_AUTOPLAY_ALLOW, nullptr));
  webkit_policy_decision_use_with_policies(decision, policies.get());
  return true;
}

}  // namespace tavrino
