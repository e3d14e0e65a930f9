// The HTML pages the service answers with; every value put into them is escaped.
#pragma once

#include <string>
#include <string_view>

#include "service/texts.h"

namespace tavrino::service {

// The player: it asks /api/resolve for the streams of the address in its own query and plays
// them. The texts its script shows travel in the page, from the table. Its own script and style
// come inline, so that the page is one round trip; `nonce` lets exactly those run.
std::string PlayerPage(std::string_view nonce, std::string_view script, std::string_view style);

// A page that only says something: the hint when there is no address, or an error.
std::string MessagePage(Situation situation);

}  // namespace tavrino::service
