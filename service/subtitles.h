// Subtitles reach the page as WebVTT, the one format its <track> reads.
#pragma once

#include <string>
#include <vector>

namespace tavrino::service {

// One WebVTT file from the pieces of a subtitle: a whole file, or the segments of an HLS
// subtitle playlist in order. Each piece may be WebVTT or SubRip; the headers of all but the
// first are dropped. Cue times are taken as they are: HLS segments' X-TIMESTAMP-MAP, where sites
// set it, maps their start to the video's start, which is where the page's timeline begins too.
std::string JoinedWebVtt(const std::vector<std::string>& pieces);

}  // namespace tavrino::service
