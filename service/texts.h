// Every text the user reads, in one table: the situation it answers and its words.
#pragma once

#include <string>
#include <string_view>

namespace tavrino::service {

enum class Situation {
  kNoAddress,         // the text holds no http or https address
  kAddressTooLong,    // the address is longer than the extractor takes
  kWorking,           // the address is being resolved
  kNoVideo,           // the page has no video the extractor can find
  kSiteRefused,       // the site answered 401, 403, 429 or the like
  kNothingPlayable,   // only formats the view cannot play
  kExtractorMissing,  // yt-dlp is not installed or cannot start
  kExtractorFailed,   // yt-dlp failed for another reason
  kExtractorTooOld,   // yt-dlp failed and is old: {version}
  kNetworkDown,       // the site cannot be reached
  kBusy,              // too many resolutions at once; this one was dropped
  kMediaFailed,       // the view could not play the stream it was given
  kNotFound,          // a path the service does not serve
  kPageTitle,         // the player page's title before the video's title is known
  // The player's controls, each named for what it does.
  kPlay,          // starts the video
  kPause,         // pauses it
  kMute,          // silences it
  kUnmute,        // gives the sound back
  kVolume,        // the volume slider
  kSeek,          // the position slider
  kSpeed,         // the speed menu
  kQuality,       // the menu of heights
  kSubtitles,     // the subtitle menu
  kSubtitlesOff,  // the menu's entry without subtitles
  kChapters,      // the chapter menu
  kFullscreen,    // fills the screen, or gives the window back
  kKeys,          // the keys, shown by "?": one line each
};

// The words for a situation; "{version}" in kExtractorTooOld is filled by Describe.
std::string_view Text(Situation situation);

// The words with their one blank filled.
std::string Describe(Situation situation, std::string_view version = {});

}  // namespace tavrino::service
