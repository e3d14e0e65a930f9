/*
 * Builds ffmpeg's command line from a resolution's streams and reads the start offset from the
 * request's query.
 */
#include "service/join.h"

#include <glib.h>

#include <cmath>
#include <string_view>

namespace tavrino::service {

namespace {

// A header whose name or value contains CR or LF is dropped whole, not trimmed.
std::string HeaderLines(const Headers& headers) {
  std::string lines;
  for (const auto& [name, value] : headers) {
    // A header value with a line break would smuggle another header in.
    if (name.find_first_of("\r\n") != name.npos || value.find_first_of("\r\n") != value.npos)
      continue;
    lines += name + ": " + value + "\r\n";
  }
  return lines;
}

}  // namespace

std::vector<std::string> JoinArguments(const Stream& video, const Resolution& resolution,
                                       double start) {
  char seconds[G_ASCII_DTOSTR_BUF_SIZE];
  // The ASCII formatter keeps '.' whatever the locale, so 12.5 becomes "12.500".
  g_ascii_formatd(seconds, sizeof seconds, "%.3f", start);
  std::vector<std::string> arguments = {"-hide_banner", "-loglevel", "error", "-nostdin"};
  // Both inputs get the same headers treatment and the same -ss, so video and audio seek to one
  // point. The second input is the resolution's last stream.
  for (const Stream* stream_of : {&video, &resolution.streams.back()}) {
    const Stream& stream = *stream_of;
    arguments.insert(arguments.end(),
                     {"-protocol_whitelist", "http,https,tls,tcp", "-headers",
                      HeaderLines(stream.headers), "-ss", seconds, "-i", stream.url});
  }
  arguments.insert(arguments.end(),
                   {"-map", "0:v:0", "-map", "1:a:0", "-c", "copy", "-f", "mp4", "-movflags",
                    "frag_keyframe+empty_moov+default_base_moof", "pipe:1"});
  return arguments;
}

double StartOf(const char* query) {
  if (!query) return 0;
  const std::string_view text(query);
  if (!text.starts_with("t=")) return 0;
  char* end = nullptr;
  const double start = g_ascii_strtod(query + 2, &end);
  // This rejects an empty number, trailing text, NaN, infinity and negatives. "t=7.25" gives 7.25,
  // while "t=5s" and "t=-1" give 0.
  if (end == query + 2 || *end != '\0' || !std::isfinite(start) || start < 0) return 0;
  return start;
}

}  // namespace tavrino::service
