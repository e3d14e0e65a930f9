// Pings (<a ping>, hyperlink auditing) tell third parties what the user clicks; the player view
// sends none.
#pragma once

#include <webkit2/webkit2.h>

namespace tavrino {

// Blocks every ping of the view's pages with a content rule. The rule is compiled in the
// background and applies from the moment it is ready, a few milliseconds after start-up; where it
// cannot be compiled, pings go out and standard error says so once.
void BlockPings(WebKitWebView* view);

}  // namespace tavrino
