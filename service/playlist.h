// HLS playlists pass through the proxy: every address in them is swapped for the proxy's own.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/resolution.h"

namespace tavrino::service {

// Whether a body is an HLS playlist (it starts with #EXTM3U).
bool IsPlaylist(std::string_view body);

// Resolves each address of the playlist (URI lines and URI="..." attributes) against `base`,
// the playlist's own address, and writes what `proxied` makes of it instead. Addresses that are
// not http or https become empty lines, which players skip.
std::string RewritePlaylist(std::string_view playlist, const std::string& base,
                            const std::function<std::string(const std::string&)>& proxied);

// The absolute http or https addresses of a media playlist's segments, in order (a subtitle
// playlist's WebVTT pieces); anything else is left out.
std::vector<std::string> PlaylistSegments(std::string_view playlist, const std::string& base);

// HLS playlists for DASH segments, so that hls.js plays them: a master playlist naming the
// video's media playlist in each height (with the audio's beside it, when there is one), and a
// media playlist with the initialisation segment as its map.
struct SegmentsVariant {
  std::string path;    // its media playlist
  std::string codecs;  // the video's and the audio's, for the player's choice
  long bandwidth = 0;  // bit/s
  int width = 0;       // 0 when unknown
  int height = 0;
};
std::string SegmentsMasterPlaylist(const std::vector<SegmentsVariant>& videos,
                                   const std::string& audio);
std::string SegmentsMediaPlaylist(const std::vector<Fragment>& fragments,
                                  const std::function<std::string(const std::string&)>& proxied);

// The playlist named `child` below the id of a resolution of DASH segments: "" the master,
// "video.m3u8" and "audio.m3u8", "video-N.m3u8" for the other heights; nothing for any other
// name. `prefix` is the id's own path ("/media/ID/").
std::optional<std::string> SegmentsPlaylist(
    const Resolution& resolution, const std::string& prefix, std::string_view child,
    const std::function<std::string(const std::string&)>& proxied);

}  // namespace tavrino::service
