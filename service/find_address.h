// Finds the video page's address in the text the window sent after "v=".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavrino::service {

// Longest address the service hands to the extractor (a command-line argument must stay well
// below the kernel's 128 KiB limit on one argument).
inline constexpr size_t kMaxAddressLength = 16 * 1024;

struct FoundAddress {
  enum class Kind { kNone, kAddress, kTooLong };
  Kind kind = Kind::kNone;
  std::string address;  // percent-encoded as it came, so it means what it meant to the site
};

// `raw_query` is the request's query exactly as the engine sent it, "v=" included. The engine
// percent-encodes spaces and non-ASCII text around the address, so the first http(s) address
// ends where such a separator (a space, CJK punctuation, a quote or angle bracket) begins.
FoundAddress FindAddress(std::string_view raw_query);

// The raw text after the first "v=" (the whole rest of the query, '&' included).
std::string_view TextAfterV(std::string_view raw_query);

}  // namespace tavrino::service
