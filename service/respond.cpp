/*
 * Writes whole answers for the service's handlers. Respond sets the status, two headers that go
 * with every answer and a copied body, and RespondPage builds on it with a Content-Security-Policy
 * for HTML pages. Header reads one request header as a string.
 */
#include "service/respond.h"

namespace tavrino::service {

std::string Header(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  // A missing header and an empty one both come back as an empty string, so callers cannot tell
  // them apart.
  return value ? value : "";
}

void Respond(SoupServerMessage* message, guint status, const char* type, std::string_view body) {
  soup_server_message_set_status(message, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  // SOUP_MEMORY_COPY makes libsoup copy the bytes, so `body` may view a temporary or a buffer
  // freed right after the call.
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

void RespondPage(SoupServerMessage* message, guint status, const std::string& page,
                 const std::string& nonce) {
  Respond(message, status, "text/html; charset=utf-8", page);
  // With nonce "ab12" this gives "'self' 'nonce-ab12'" for both script-src and style-src. With no
  // nonce, only same-origin files run.
  const std::string own = nonce.empty() ? "'self'" : "'self' 'nonce-" + nonce + "'";
  const std::string policy =
      "default-src 'self'; media-src 'self' blob:; worker-src 'self' blob:; "
      "script-src " +
      own + "; style-src " + own + "; object-src 'none'";
  soup_message_headers_replace(soup_server_message_get_response_headers(message),
                               "Content-Security-Policy", policy.c_str());
}

}  // namespace tavrino::service
