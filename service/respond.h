// Answers of the service that go out whole: its headers for every answer, and a page's policy.
#pragma once

#include <libsoup/soup.h>

#include <string>
#include <string_view>

namespace tavrino::service {

// The request's header of this name, empty where it has none.
std::string Header(SoupServerMessage* message, const char* name);

// Answers with `body`, never kept by the client and never sniffed as another type.
void Respond(SoupServerMessage* message, guint status, const char* type, std::string_view body);

// Answers with a page of ours; `nonce` lets the page's inline script and style run; nothing else
// inline does.
void RespondPage(SoupServerMessage* message, guint status, const std::string& page,
                 const std::string& nonce = {});

}  // namespace tavrino::service
