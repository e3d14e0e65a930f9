// HLS playlists pass through the proxy: every address in them is swapped for the proxy's own.
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tavrino::service {

// Whether a body is an HLS playlist (it starts with #EXTM3U).
bool IsPlaylist(std::string_view body);

// Resolves each address of the playlist (URI lines and URI="..." attributes) against `base`,
// the playlist's own address, and writes what `proxied` makes of it instead. Addresses that are
// not http or https become empty lines, which players skip.
std::string RewritePlaylist(std::string_view playlist, const std::string& base,
                            const std::function<std::string(const std::string&)>& proxied);

}  // namespace tavrino::service
