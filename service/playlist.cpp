/*
 * Rewrites HLS playlists fetched from a site so that every address in them points back through the
 * service, lists the segment addresses of media playlists, and writes HLS playlists for
 * resolutions made of DASH segments. Addresses are resolved against the playlist's own address
 * with GLib, and only http and https results are kept; any other result becomes an empty string
 * that callers drop. The line readers split at '\n' and drop a trailing '\r', and the rewriter
 * ends every line it writes with '\n'.
 */
#include "service/playlist.h"

#include <glib.h>

#include <algorithm>
#include <cmath>

#include "ownership/owned_memory.h"
#include "service/numbered_name.h"

namespace tavrino::service {

namespace {

std::string Resolve(const std::string& base, std::string_view reference) {
  const std::string text(reference);
  GText absolute(g_uri_resolve_relative(base.c_str(), text.c_str(), G_URI_FLAGS_ENCODED, nullptr));
  if (!absolute) return {};
  const std::string_view resolved(absolute.get());
  if (!resolved.starts_with("http://") && !resolved.starts_with("https://")) return {};
  return std::string(resolved);
}

}  // namespace

bool IsPlaylist(std::string_view body) {
  // A leading UTF-8 byte order mark is skipped before the tag is checked.
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  return body.starts_with("#EXTM3U");
}

std::string RewritePlaylist(std::string_view playlist, const std::string& base,
                            const std::function<std::string(const std::string&)>& proxied) {
  std::string rewritten;
  rewritten.reserve(playlist.size());
  while (!playlist.empty()) {
    auto end = playlist.find('\n');
    std::string_view line = playlist.substr(0, end);
    // A last line with no newline takes the rest of the text; the output still gets a '\n' after
    // it.
    playlist.remove_prefix(end == playlist.npos ? playlist.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string out;
    if (line.starts_with('#')) {
      constexpr std::string_view kAttribute = "URI=\"";
      out = std::string(line);
      // Rewrites every URI="..." attribute on a tag line; a quote that is never closed stops the
      // scan and leaves the rest of the line as it is.
      for (auto at = out.find(kAttribute); at != out.npos; at = out.find(kAttribute, at)) {
        const auto begin = at + kAttribute.size();
        const auto close = out.find('"', begin);
        if (close == out.npos) break;
        const std::string absolute =
            Resolve(base, std::string_view(out).substr(begin, close - begin));
        // An address that does not resolve leaves URI="" behind.
        const std::string replacement = absolute.empty() ? std::string() : proxied(absolute);
        out.replace(begin, close - begin, replacement);
        // Resumes just past the new closing quote: replacing "k.key" with "/media/ID/3" continues
        // after the quote that follows "/media/ID/3".
        at = begin + replacement.size() + 1;
      }
    } else if (!line.empty()) {
      // Any other non-empty line is a URI line; an empty line stays empty.
      const std::string absolute = Resolve(base, line);
      out = absolute.empty() ? std::string() : proxied(absolute);
    }
    rewritten += out;
    rewritten += '\n';
  }
  return rewritten;
}

std::vector<std::string> PlaylistSegments(std::string_view playlist, const std::string& base) {
  std::vector<std::string> segments;
  while (!playlist.empty()) {
    const auto end = playlist.find('\n');
    std::string_view line = playlist.substr(0, end);
    playlist.remove_prefix(end == playlist.npos ? playlist.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    // Tags, blank lines and addresses that do not resolve are all left out, so positions in the
    // result do not match line numbers.
    if (line.empty() || line.starts_with('#')) continue;
    if (std::string absolute = Resolve(base, line); !absolute.empty())
      segments.push_back(std::move(absolute));
  }
  return segments;
}

std::string SegmentsMasterPlaylist(const std::vector<SegmentsVariant>& videos,
                                   const std::string& audio) {
  // Version 7 with independent segments; the audio is one EXT-X-MEDIA group named "audio", and
  // every variant names that group.
  std::string playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n";
  if (!audio.empty()) {
    playlist +=
        "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"audio\",DEFAULT=YES,"
        "AUTOSELECT=YES,URI=\"" +
        audio + "\"\n";
  }
  for (const SegmentsVariant& video : videos) {
    std::string inf =
        "#EXT-X-STREAM-INF:BANDWIDTH=" + std::to_string(std::max(video.bandwidth, 1L));
    // RESOLUTION only when both sides are known.
    if (video.width > 0 && video.height > 0)
      inf += ",RESOLUTION=" + std::to_string(video.width) + "x" + std::to_string(video.height);
    if (!video.codecs.empty()) inf += ",CODECS=\"" + video.codecs + "\"";
    if (!audio.empty()) inf += ",AUDIO=\"audio\"";
    playlist += inf + "\n" + video.path + "\n";
  }
  return playlist;
}

std::string SegmentsMediaPlaylist(const std::vector<Fragment>& fragments,
                                  const std::function<std::string(const std::string&)>& proxied) {
  // Starts at 1, so the target duration is at least 1; a longest fragment of 4.004 s gives 5.
  double longest = 1;
  for (const Fragment& fragment : fragments) longest = std::max(longest, fragment.duration);
  std::string playlist = "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-PLAYLIST-TYPE:VOD\n";
  playlist += "#EXT-X-TARGETDURATION:" + std::to_string(static_cast<long>(std::ceil(longest))) +
              "\n#EXT-X-MEDIA-SEQUENCE:0\n";
  for (size_t i = 0; i < fragments.size(); ++i) {
    const Fragment& fragment = fragments[i];
    // A first fragment with no duration is taken as the initialisation segment and written as the
    // map. A later zero duration still gets EXTINF:0.000.
    if (i == 0 && fragment.duration <= 0) {
      playlist += "#EXT-X-MAP:URI=\"" + proxied(fragment.url) + "\"\n";
      continue;
    }
    char duration[G_ASCII_DTOSTR_BUF_SIZE];
    // g_ascii_formatd always writes '.' as the decimal point, whatever the locale.
    g_ascii_formatd(duration, sizeof duration, "%.3f", fragment.duration);
    playlist += "#EXTINF:" + std::string(duration) + ",\n" + proxied(fragment.url) + "\n";
  }
  return playlist + "#EXT-X-ENDLIST\n";
}

std::optional<std::string> SegmentsPlaylist(
    const Resolution& resolution, const std::string& prefix, std::string_view child,
    const std::function<std::string(const std::string&)>& proxied) {
  const auto& streams = resolution.streams;
  const auto& others = resolution.other_heights;
  // Two streams mean video at the front and audio at the back; one stream is video alone.
  const bool audio = streams.size() == 2;
  if (child.empty()) {
    // Each height of the video with the one audio.
    const auto variant = [&](const Stream& video, const std::string& path) {
      std::string codecs = video.codec;
      if (audio && !codecs.empty())
        codecs = streams.back().codec.empty() ? "" : codecs + "," + streams.back().codec;
      // The bitrates are multiplied by 1000 to give bit/s: a 1200 video with a 128 audio gives a
      // BANDWIDTH of 1328000.
      const double bitrate = video.bitrate + (audio ? streams.back().bitrate : 0);
      return SegmentsVariant{path, codecs, static_cast<long>(bitrate * 1000), video.width,
                             video.height};
    };
    std::vector<SegmentsVariant> videos{variant(streams.front(), prefix + "video.m3u8")};
    for (size_t i = 0; i < others.size(); ++i)
      videos.push_back(variant(others[i], prefix + "video-" + std::to_string(i) + ".m3u8"));
    return SegmentsMasterPlaylist(videos, audio ? prefix + "audio.m3u8" : "");
  }
  const Stream* stream = nullptr;
  if (child == "video.m3u8") {
    stream = &streams.front();
  } else if (child == "audio.m3u8") {
    // Asking for audio when there is none gives nothing.
    stream = audio ? &streams.back() : nullptr;
  } else if (const auto index = NumberIn(child, "video-", ".m3u8", others.size())) {
    stream = &others[*index];
  }
  if (!stream) return std::nullopt;
  return SegmentsMediaPlaylist(stream->fragments, proxied);
}

}  // namespace tavrino::service
