// What yt-dlp found on a video page, read from its JSON, and what its failures mean to the user.
#pragma once

#include <glib.h>

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "service/texts.h"

namespace tavrino::service {

using Headers = std::vector<std::pair<std::string, std::string>>;

// One piece of a stream that comes in pieces (DASH segments); the first, without a duration,
// is the initialisation segment.
struct Fragment {
  std::string url;
  double duration = 0;
};

struct Stream {
  std::string url;
  Headers headers;  // what the site wants with each request: Referer, User-Agent, Cookie
  std::vector<Fragment> fragments;  // DASH segments, in order; empty for a whole file
  std::string codec;                // "avc1.4d401e", "mp4a.40.2"; empty when unknown
  double bitrate = 0;               // kbit/s
  int width = 0;                    // of a video; 0 when unknown or none
  int height = 0;
};

enum class StreamKind {
  kFile,      // one progressive file (MP4, WebM): the view plays it through the proxy
  kHls,       // an HLS playlist: hls.js plays it through the proxy
  kSeparate,  // a video file and an audio file that ffmpeg joins
  kSegments,  // DASH segments (video, and audio apart): hls.js plays them from playlists made here
};

// A subtitle or caption track the site offers, in one language.
struct Subtitle {
  std::string language;  // as the site tags it: "zh-Hans", "en"
  std::string name;      // the site's own name for it; empty when it gives none
  std::string url;
  bool segmented = false;  // an HLS playlist of WebVTT pieces rather than one file
};

struct Chapter {
  double start = 0;  // seconds
  double end = 0;
  std::string title;
};

struct Resolution {
  std::string title;
  std::string uploader;
  std::string thumbnail;  // the site's address of the video's picture; empty when none
  bool live = false;
  double duration = 0;  // seconds; 0 when unknown
  StreamKind kind = StreamKind::kFile;
  std::vector<Stream> streams;  // one; for kSeparate the video, then the audio
  // The video in its other heights, in the same codec, delivered as the first stream is (for
  // kSeparate and kSegments, each to play with the audio); none for kHls, whose master playlist
  // names its own.
  std::vector<Stream> other_heights;
  std::vector<Subtitle> subtitles;
  std::vector<Chapter> chapters;  // in order, within the duration
};

struct Failure {
  explicit Failure(Situation what = Situation::kExtractorFailed, std::string its_version = {})
      : situation(what), version(std::move(its_version)) {}
  Situation situation;
  std::string version;  // yt-dlp's, for kExtractorTooOld
};

using Outcome = std::variant<Resolution, Failure>;

// The format yt-dlp is asked for: H.264/AAC first, then VP9/Opus, each as the best video with
// the best audio (sites' better qualities come apart) or else as one file; then whatever the
// page has.
extern const char kFormatPreference[];

// About how many bytes a resolution holds (its addresses, headers and segments).
size_t FootprintOf(const Resolution& resolution);

// The codecs of the streams for a MIME type's codecs parameter ("avc1.4d401e,mp4a.40.2"); empty
// when one is unknown.
std::string CodecsOf(const Resolution& resolution);

// Reads the JSON of `yt-dlp -J` (or the worker's same dictionary).
Outcome ParseExtractorOutput(std::string_view json);

// What an error message of yt-dlp means. A failure that is none of the known kinds is put on
// the extractor's age when its version (YYYY.MM.DD) is more than half a year before `now`.
Situation ClassifyExtractorError(std::string_view message, std::string_view version,
                                 GDateTime* now);

// "Cookie" header value from yt-dlp's cookie string ("a=1; Domain=x; Path=/; b=2").
std::string CookieHeader(std::string_view cookies);

}  // namespace tavrino::service

namespace tavrino::service {

// The extractor worker's lines: {"ready": VERSION} first, then {"info": {...}} or
// {"error": "..."} for each address.
std::string ReadyVersion(std::string_view line);  // empty when the line is no ready line
Outcome ParseWorkerAnswer(std::string_view line, std::string_view version, GDateTime* now);

}  // namespace tavrino::service
