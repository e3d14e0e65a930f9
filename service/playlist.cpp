#include "service/playlist.h"

#include <glib.h>

#include "ownership/owned_memory.h"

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
    playlist.remove_prefix(end == playlist.npos ? playlist.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::string out;
    if (line.starts_with('#')) {
      constexpr std::string_view kAttribute = "URI=\"";
      out = std::string(line);
      for (auto at = out.find(kAttribute); at != out.npos; at = out.find(kAttribute, at)) {
        const auto begin = at + kAttribute.size();
        const auto close = out.find('"', begin);
        if (close == out.npos) break;
        const std::string absolute =
            Resolve(base, std::string_view(out).substr(begin, close - begin));
        const std::string replacement = absolute.empty() ? std::string() : proxied(absolute);
        out.replace(begin, close - begin, replacement);
        at = begin + replacement.size() + 1;
      }
    } else if (!line.empty()) {
      const std::string absolute = Resolve(base, line);
      out = absolute.empty() ? std::string() : proxied(absolute);
    }
    rewritten += out;
    rewritten += '\n';
  }
  return rewritten;
}

}  // namespace tavrino::service
