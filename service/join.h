// Separate video and audio files joined by ffmpeg, stream copy, into one fragmented MP4 that
// the page feeds to Media Source Extensions.
#pragma once

#include <string>
#include <vector>

#include "service/resolution.h"

namespace tavrino::service {

// ffmpeg's arguments (after the program) that join `video` and a kSeparate resolution's audio
// from `start` seconds on, writing fragmented MP4 to stdout. Each address goes in only as the
// value of -i, only http or https (the resolution checked that), and ffmpeg may follow it to
// nothing else.
std::vector<std::string> JoinArguments(const Stream& video, const Resolution& resolution,
                                       double start);

// The start time in a "t=SECONDS" query; 0 for anything else.
double StartOf(const char* query);

}  // namespace tavrino::service
