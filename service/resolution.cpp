/*
 * Turns yt-dlp's JSON, either a whole run's output or one worker line, into a Resolution or a
 * Failure. Parse keeps the JsonParser alive while the helpers borrow JsonObject pointers from its
 * tree, so all reading happens before that parser is released. ReadInfo finds the video
 * dictionary, reads its metadata, subtitles and chapters, then picks the StreamKind from the
 * protocols of the selected formats and refuses any address that is not http or https. Error
 * messages are sorted into Situations by substring, and cookie strings are cut down to name=value
 * pairs.
 */
#include "service/resolution.h"

#include <json-glib/json-glib.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>

#include "ownership/gobject_ptr.h"

namespace tavrino::service {

// Alternatives separated by "/" are tried from left to right, and "^=" matches a codec prefix, so
// avc1 covers every H.264 profile string.
const char kFormatPreference[] =
    "bv*[vcodec^=avc1]+ba[acodec^=mp4a]/b[vcodec^=avc1][acodec^=mp4a]/"
    "bv*[vcodec^=vp9]+ba[acodec=opus]/b[vcodec^=vp9][acodec=opus]/"
    "b[vcodec^=avc1]/b[vcodec^=vp9]/b/bv*+ba";

namespace {

// A missing member, a null or a non-string value all read as an empty string, so absence cannot be
// told apart from "".
std::string Member(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  if (!node || !JSON_NODE_HOLDS_VALUE(node) || json_node_get_value_type(node) != G_TYPE_STRING)
    return {};
  return json_node_get_string(node);
}

bool BoolMember(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  return node && JSON_NODE_HOLDS_VALUE(node) && json_node_get_value_type(node) == G_TYPE_BOOLEAN &&
         json_node_get_boolean(node);
}

// JSON integers are converted to double by json-glib; a missing member or any other type reads as
// 0.
double NumberMember(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  if (!node || !JSON_NODE_HOLDS_VALUE(node)) return 0;
  const GType type = json_node_get_value_type(node);
  if (type == G_TYPE_DOUBLE || type == G_TYPE_INT64) return json_node_get_double(node);
  return 0;
}

JsonObject* ObjectMember(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  return node && JSON_NODE_HOLDS_OBJECT(node) ? json_node_get_object(node) : nullptr;
}

JsonArray* ArrayMember(JsonObject* object, const char* name) {
  JsonNode* node = json_object_get_member(object, name);
  return node && JSON_NODE_HOLDS_ARRAY(node) ? json_node_get_array(node) : nullptr;
}

// Only absolute http and https addresses pass; the checks below use this to keep every other
// scheme out of the result.
bool IsHttp(std::string_view address) {
  return address.starts_with("http://") || address.starts_with("https://");
}

// One chosen format: where it is, the headers it needs and how it is delivered.
struct Format {
  Stream stream;
  std::string protocol;
  std::string manifest_url;
};

// Only string-valued headers are kept, and yt-dlp's cookies are appended as one Cookie header
// after them.
Format ReadFormat(JsonObject* format) {
  Format read;
  read.stream.url = Member(format, "url");
  read.protocol = Member(format, "protocol");
  read.manifest_url = Member(format, "manifest_url");
  if (JsonObject* headers = ObjectMember(format, "http_headers")) {
    JsonObjectIter iter;
    const char* name = nullptr;
    JsonNode* value = nullptr;
    json_object_iter_init(&iter, headers);
    while (json_object_iter_next(&iter, &name, &value)) {
      if (JSON_NODE_HOLDS_VALUE(value) && json_node_get_value_type(value) == G_TYPE_STRING)
        read.stream.headers.emplace_back(name, json_node_get_string(value));
    }
  }
  if (const std::string cookies = CookieHeader(Member(format, "cookies")); !cookies.empty())
    read.stream.headers.emplace_back("Cookie", cookies);
  const std::string vcodec = Member(format, "vcodec");
  // An audio-only format has vcodec "none", so acodec stands in: "none" with "mp4a.40.2" gives
  // "mp4a.40.2", and "none" for both leaves the codec empty.
  read.stream.codec = vcodec.empty() || vcodec == "none" ? Member(format, "acodec") : vcodec;
  if (read.stream.codec == "none") read.stream.codec.clear();
  read.stream.bitrate = NumberMember(format, "tbr");
  read.stream.width = static_cast<int>(NumberMember(format, "width"));
  read.stream.height = static_cast<int>(NumberMember(format, "height"));
  const std::string base = Member(format, "fragment_base_url");
  JsonArray* fragments = ArrayMember(format, "fragments");
  for (guint i = 0; fragments && i < json_array_get_length(fragments); ++i) {
    JsonNode* node = json_array_get_element(fragments, i);
    if (!JSON_NODE_HOLDS_OBJECT(node)) continue;
    JsonObject* fragment = json_node_get_object(node);
    std::string url = Member(fragment, "url");
    if (url.empty()) url = base + Member(fragment, "path");
    read.stream.fragments.push_back({url, NumberMember(fragment, "duration")});
  }
  return read;
}

bool IsHlsProtocol(std::string_view protocol) {
  return protocol == "m3u8" || protocol == "m3u8_native";
}

bool IsSegmentsProtocol(std::string_view protocol) { return protocol == "http_dash_segments"; }

bool IsFileProtocol(std::string_view protocol) { return protocol == "http" || protocol == "https"; }

// A video page's dictionary: the one of a video, or the first entry of a playlist.
JsonObject* VideoOf(JsonObject* info) {
  // A video at most two playlists deep is found by taking the first object entry at each level. A
  // third level, an empty playlist or one with no object entries gives null.
  for (int depth = 0; info && depth < 3; ++depth) {
    JsonArray* entries = ArrayMember(info, "entries");
    if (!entries) return info;
    JsonObject* first = nullptr;
    for (guint i = 0; i < json_array_get_length(entries) && !first; ++i) {
      JsonNode* entry = json_array_get_element(entries, i);
      if (JSON_NODE_HOLDS_OBJECT(entry)) first = json_node_get_object(entry);
    }
    info = first;
  }
  return nullptr;
}

GObjectPtr<JsonParser> Parse(std::string_view json) {
  // The parser owns the tree, so every JsonObject read from it is valid only while the returned
  // pointer lives.
  auto parser = GObjectPtr<JsonParser>::Adopt(json_parser_new_immutable());
  if (!json_parser_load_from_data(parser.get(), json.data(), static_cast<gssize>(json.size()),
                                  nullptr))
    return {};
  JsonNode* root = json_parser_get_root(parser.get());
  // An array or scalar root counts as a parse failure, which lets RootObject assume an object.
  if (!root || !JSON_NODE_HOLDS_OBJECT(root)) return {};
  return parser;
}

JsonObject* RootObject(const GObjectPtr<JsonParser>& parser) {
  return json_node_get_object(json_parser_get_root(parser.get()));
}

// WebVTT plays as it is, and SubRip is turned into it; other formats (TTML, ASS, JSON) are left
// out.
std::vector<Subtitle> ReadSubtitles(JsonObject* video) {
  // At most 64 languages are kept, each with a single track; the live_chat entry is skipped.
  constexpr size_t kMaxSubtitles = 64;
  std::vector<Subtitle> subtitles;
  JsonObject* offered = ObjectMember(video, "subtitles");
  if (!offered) return subtitles;
  JsonObjectIter iter;
  const char* language = nullptr;
  JsonNode* node = nullptr;
  json_object_iter_init(&iter, offered);
  while (json_object_iter_next(&iter, &language, &node) && subtitles.size() < kMaxSubtitles) {
    if (!JSON_NODE_HOLDS_ARRAY(node) || g_str_equal(language, "live_chat")) continue;
    JsonArray* tracks = json_node_get_array(node);
    std::optional<Subtitle> chosen;
    bool chosen_vtt = false;
    for (guint i = 0; i < json_array_get_length(tracks); ++i) {
      JsonNode* element = json_array_get_element(tracks, i);
      if (!JSON_NODE_HOLDS_OBJECT(element)) continue;
      JsonObject* track = json_node_get_object(element);
      const std::string ext = Member(track, "ext");
      const std::string protocol = Member(track, "protocol");
      Subtitle subtitle{language, Member(track, "name"), Member(track, "url"),
                        IsHlsProtocol(protocol)};
      if (!IsHttp(subtitle.url) || (ext != "vtt" && ext != "srt")) continue;
      // A non-segmented track must be a plain file download, and an empty protocol is taken as
      // one.
      if (!subtitle.segmented && !protocol.empty() && !IsFileProtocol(protocol)) continue;
      // A chosen WebVTT track is never replaced; a chosen SubRip track gives way only to a later
      // WebVTT one.
      if (chosen && (chosen_vtt || ext != "vtt")) continue;
      chosen = std::move(subtitle);
      chosen_vtt = ext == "vtt";
    }
    if (chosen) subtitles.push_back(std::move(*chosen));
  }
  return subtitles;
}

std::vector<Chapter> ReadChapters(JsonObject* video, double duration) {
  // At most 500 chapters are kept, each of positive length and starting within a known duration. A
  // chapter starting before the last kept one is dropped, so starts 0, 60, 30 keep 0 and 60.
  constexpr size_t kMaxChapters = 500;
  std::vector<Chapter> chapters;
  JsonArray* listed = ArrayMember(video, "chapters");
  for (guint i = 0; listed && i < json_array_get_length(listed); ++i) {
    JsonNode* node = json_array_get_element(listed, i);
    if (!JSON_NODE_HOLDS_OBJECT(node)) continue;
    JsonObject* chapter = json_node_get_object(node);
    const double start = NumberMember(chapter, "start_time");
    const double end = NumberMember(chapter, "end_time");
    if (start < 0 || end <= start || (duration > 0 && start >= duration)) continue;
    if (!chapters.empty() && start < chapters.back().start) continue;
    chapters.push_back({start, end, Member(chapter, "title")});
    if (chapters.size() == kMaxChapters) break;
  }
  return chapters;
}

// The codec's family ("avc1" of "avc1.4d401e"): the player switches heights within one.
std::string_view CodecFamily(std::string_view codec) { return codec.substr(0, codec.find('.')); }

// The other heights of the video, the best of each, delivered as the chosen one is (DASH
// segments, a file with its sound, or a file of video alone), that the player can switch to
// without another codec.
std::vector<Stream> OtherHeights(JsonObject* video, const Stream& chosen, StreamKind kind) {
  // For each height, the format with the highest bitrate is kept, and at most 16 heights.
  constexpr size_t kMaxHeights = 16;
  std::vector<Stream> found;
  JsonArray* formats = ArrayMember(video, "formats");
  for (guint i = 0; formats && i < json_array_get_length(formats); ++i) {
    JsonNode* node = json_array_get_element(formats, i);
    if (!JSON_NODE_HOLDS_OBJECT(node)) continue;
    JsonObject* object = json_node_get_object(node);
    const std::string acodec = Member(object, "acodec");
    const std::string protocol = Member(object, "protocol");
    // For segments and separate files only video-only formats match (for segments an empty acodec
    // passes too). For a single file, neither codec may be "none".
    const bool alike =
        kind == StreamKind::kSegments
            ? IsSegmentsProtocol(protocol) && (acodec.empty() || acodec == "none")
        : kind == StreamKind::kSeparate
            ? IsFileProtocol(protocol) && acodec == "none"
            : IsFileProtocol(protocol) && acodec != "none" && Member(object, "vcodec") != "none";
    if (!alike) continue;
    Format format = ReadFormat(object);
    const Stream& stream = format.stream;
    // Segmented formats need at least two fragments, the same bar that ReadInfo sets for the
    // chosen stream.
    if (stream.height <= 0 || stream.height == chosen.height ||
        (kind == StreamKind::kSegments && stream.fragments.size() < 2) ||
        CodecFamily(stream.codec) != CodecFamily(chosen.codec) || !IsHttp(stream.url) ||
        std::any_of(stream.fragments.begin(), stream.fragments.end(),
                    [](const Fragment& f) { return !IsHttp(f.url); }))
      continue;
    auto same = std::find_if(found.begin(), found.end(),
                             [&](const Stream& other) { return other.height == stream.height; });
    // A new height is added only below the cap. A known height is replaced only by a strictly
    // higher bitrate, so ties keep the format listed first.
    if (same == found.end()) {
      if (found.size() < kMaxHeights) found.push_back(format.stream);
    } else if (stream.bitrate > same->bitrate) {
      *same = format.stream;
    }
  }
  return found;
}

// Uses the formats yt-dlp selected in requested_formats, or the video dictionary itself as one
// format when there are none. The kind is decided by their protocols: all HLS, all DASH segments
// with two or more fragments each, or all plain files. Any mix fails.
Outcome ReadInfo(JsonObject* info) {
  JsonObject* video = VideoOf(info);
  if (!video) return Failure{Situation::kNoVideo};

  Resolution resolution;
  resolution.title = Member(video, "title");
  resolution.live = BoolMember(video, "is_live");
  resolution.duration = NumberMember(video, "duration");
  resolution.uploader = Member(video, "uploader");
  if (resolution.uploader.empty()) resolution.uploader = Member(video, "channel");
  // A thumbnail that is not http is dropped rather than failing the video.
  if (const std::string thumbnail = Member(video, "thumbnail"); IsHttp(thumbnail))
    resolution.thumbnail = thumbnail;
  resolution.subtitles = ReadSubtitles(video);
  resolution.chapters = ReadChapters(video, resolution.duration);

  std::vector<Format> formats;
  if (JsonArray* requested = ArrayMember(video, "requested_formats")) {
    for (guint i = 0; i < json_array_get_length(requested); ++i) {
      JsonNode* format = json_array_get_element(requested, i);
      if (JSON_NODE_HOLDS_OBJECT(format))
        formats.push_back(ReadFormat(json_node_get_object(format)));
    }
  }
  if (formats.empty()) formats.push_back(ReadFormat(video));
  // Three or more selected formats are refused as nothing playable.
  if (formats.size() > 2) return Failure{Situation::kNothingPlayable};

  const Format& first = formats.front();
  const bool all_hls = std::all_of(formats.begin(), formats.end(),
                                   [](const Format& f) { return IsHlsProtocol(f.protocol); });
  const bool all_files = std::all_of(formats.begin(), formats.end(),
                                     [](const Format& f) { return IsFileProtocol(f.protocol); });
  if (all_hls) {
    // The master playlist, when there is one, lets hls.js pick the variant and the audio.
    resolution.kind = StreamKind::kHls;
    // HLS uses only the first format, even when two were requested; its manifest_url, if any,
    // replaces the variant address.
    Stream stream = first.stream;
    if (!first.manifest_url.empty()) stream.url = first.manifest_url;
    resolution.streams.push_back(std::move(stream));
  } else if (std::all_of(formats.begin(), formats.end(), [](const Format& f) {
               return IsSegmentsProtocol(f.protocol) && f.stream.fragments.size() >= 2;
             })) {
    resolution.kind = StreamKind::kSegments;
    for (const Format& format : formats) resolution.streams.push_back(format.stream);
    resolution.other_heights = OtherHeights(video, resolution.streams.front(), resolution.kind);
  } else if (all_files) {
    // Two plain files are a video and an audio to join. With height 0 (audio-only or unknown), no
    // other heights are looked up.
    resolution.kind = formats.size() == 2 ? StreamKind::kSeparate : StreamKind::kFile;
    for (const Format& format : formats) resolution.streams.push_back(format.stream);
    if (resolution.streams.front().height > 0)
      resolution.other_heights = OtherHeights(video, resolution.streams.front(), resolution.kind);
  } else if (first.stream.url.empty() && first.protocol.empty()) {
    return Failure{Situation::kNoVideo};
  } else {
    return Failure{Situation::kNothingPlayable};
  }
  // Every address to be fetched, whether stream or fragment, must be http or https; otherwise the
  // whole result is unplayable.
  for (const Stream& stream : resolution.streams) {
    if (!IsHttp(stream.url)) return Failure{Situation::kNothingPlayable};
    for (const Fragment& fragment : stream.fragments) {
      if (!IsHttp(fragment.url)) return Failure{Situation::kNothingPlayable};
    }
  }
  return resolution;
}

}  // namespace

// Adds each struct's size to the lengths of its strings, plus a flat 64 bytes per header pair.
// String capacity is not counted, so the figure is an estimate.
size_t FootprintOf(const Resolution& resolution) {
  size_t bytes = sizeof resolution + resolution.title.size() + resolution.uploader.size() +
                 resolution.thumbnail.size();
  for (const Subtitle& subtitle : resolution.subtitles)
    bytes +=
        sizeof subtitle + subtitle.language.size() + subtitle.name.size() + subtitle.url.size();
  for (const Chapter& chapter : resolution.chapters) bytes += sizeof chapter + chapter.title.size();
  for (const auto* streams : {&resolution.streams, &resolution.other_heights}) {
    for (const Stream& stream : *streams) {
      bytes += sizeof stream + stream.url.size() + stream.codec.size();
      for (const auto& [name, value] : stream.headers) bytes += name.size() + value.size() + 64;
      for (const Fragment& fragment : stream.fragments)
        bytes += sizeof fragment + fragment.url.size();
    }
  }
  return bytes;
}

// Joins the codecs in stream order: "avc1.4d401e" and "mp4a.40.2" give "avc1.4d401e,mp4a.40.2".
std::string CodecsOf(const Resolution& resolution) {
  std::string codecs;
  for (const Stream& stream : resolution.streams) {
    if (stream.codec.empty()) return {};
    codecs += (codecs.empty() ? "" : ",") + stream.codec;
  }
  return codecs;
}

Outcome ParseExtractorOutput(std::string_view json) {
  auto parser = Parse(json);
  if (!parser) return Failure{Situation::kExtractorFailed};
  return ReadInfo(RootObject(parser));
}

std::string ReadyVersion(std::string_view line) {
  auto parser = Parse(line);
  // A line that parses as an object but has no string "ready" member also gives an empty version.
  return parser ? Member(RootObject(parser), "ready") : std::string();
}

Outcome ParseWorkerAnswer(std::string_view line, std::string_view version, GDateTime* now) {
  auto parser = Parse(line);
  if (!parser) return Failure{Situation::kExtractorFailed};
  JsonObject* answer = RootObject(parser);
  // An "info" object wins even if an "error" is also present. A line with neither passes an empty
  // message, which matches no group and falls through to the age check.
  if (JsonObject* info = ObjectMember(answer, "info")) return ReadInfo(info);
  return Failure{ClassifyExtractorError(Member(answer, "error"), version, now),
                 std::string(version)};
}

Situation ClassifyExtractorError(std::string_view message, std::string_view version,
                                 GDateTime* now) {
  // Groups are tried in a fixed order, and the first match wins, so a message naming both a 404
  // and a 403 counts as no video.
  const auto has = [&](std::string_view word) { return message.find(word) != message.npos; };
  if (has("Unsupported URL") || has("No video formats found") || has("no suitable") ||
      has("There's no video") || has("HTTP Error 404") || has("HTTP Error 410") || has("no result"))
    return Situation::kNoVideo;
  if (has("Requested format is not available")) return Situation::kNothingPlayable;
  for (std::string_view refused :
       {"HTTP Error 401", "HTTP Error 403", "HTTP Error 407", "HTTP Error 429", "HTTP Error 451",
        "Sign in to confirm", "This video is unavailable", "Private video"}) {
    if (has(refused)) return Situation::kSiteRefused;
  }
  for (std::string_view network :
       {"Connection refused", "Name or service not known", "Temporary failure in name resolution",
        "Network is unreachable", "No route to host", "timed out", "Connection reset",
        "No address associated"}) {
    if (has(network)) return Situation::kNetworkDown;
  }
  // Three dot-separated numbers are read as a UTC midnight date. An impossible date makes
  // g_date_time_new_utc return null, which skips the test. More than 183 days before now counts as
  // too old.
  int year = 0, month = 0, day = 0;
  const std::string text(version);
  if (now && std::sscanf(text.c_str(), "%d.%d.%d", &year, &month, &day) == 3) {
    g_autoptr(GDateTime) built = g_date_time_new_utc(year, month, day, 0, 0, 0);
    if (built && g_date_time_difference(now, built) > G_TIME_SPAN_DAY * 183)
      return Situation::kExtractorTooOld;
  }
  return Situation::kExtractorFailed;
}

std::string CookieHeader(std::string_view cookies) {
  std::string header;
  while (!cookies.empty()) {
    // The last pair, with no semicolon after it, runs to the end of the string, and the bounded
    // remove_prefix empties the view there.
    const auto end = std::min(cookies.find(';'), cookies.size());
    std::string_view pair = cookies.substr(0, end);
    cookies.remove_prefix(std::min(end + 1, cookies.size()));
    while (pair.starts_with(' ')) pair.remove_prefix(1);
    const auto equals = pair.find('=');
    // A pair without "=" or with an empty name is dropped, such as a bare "Secure".
    if (equals == pair.npos || equals == 0) continue;
    const std::string name(pair.substr(0, equals));
    static constexpr std::array<const char*, 6> kAttributes{"Domain",  "Path",   "Expires",
                                                            "Max-Age", "Secure", "HttpOnly"};
    // Attributes are matched case-insensitively and dropped with their values, so "a=1; Domain=x;
    // Path=/; b=2" gives "a=1; b=2".
    if (std::any_of(kAttributes.begin(), kAttributes.end(), [&](const char* attribute) {
          return g_ascii_strcasecmp(attribute, name.c_str()) == 0;
        }))
      continue;
    if (!header.empty()) header += "; ";
    header += pair;
  }
  return header;
}

}  // namespace tavrino::service
