/*
 * Builds the service's HTML pages from two fixed templates whose {name} blanks are filled with
 * texts from the table, each escaped with g_markup_escape_text. The player page also gets its own
 * style and script inline, inserted unescaped after all filling, and carries the nonce on both the
 * style and the script element. The message page loads the stylesheet from /static/player.css
 * instead, so it needs no nonce.
 */
#include "service/pages.h"

#include <glib.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "ownership/owned_memory.h"

namespace tavrino::service {

namespace {

// Each blank here needs a pair in PlayerPage, either in its Fill call or in the raw pass; a blank
// with no pair stays in the page as literal text. The data- attributes carry the texts the script
// shows, and {nonce} occurs twice, once on the style and once on the script.
constexpr std::string_view kPlayerPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title><style nonce="{nonce}">{style}</style></head>
<body data-media-failed="{media_failed}" data-play="{play}" data-pause="{pause}"
 data-mute="{mute}" data-unmute="{unmute}" data-subtitles-off="{subtitles_off}"
 data-speed="{speed}" data-quality="{quality}" data-subtitles="{subtitles}">
<div id="player" class="player">
<video id="video" autoplay playsinline hidden></video>
<p id="message" class="message">{working}</p>
<p id="title" class="title" hidden></p>
<div id="controls" class="controls" hidden>
<div id="seek" class="seek" role="slider" aria-label="{seek}" aria-valuemin="0"
 aria-valuenow="0"><div id="played" class="played"></div><div id="marks"></div></div>
<div class="bar">
<button id="play" type="button" aria-label="{pause}"></button>
<span id="time" class="time"></span><span id="chapter" class="chapter"></span>
<span class="spacer"></span>
<button id="mute" type="button" aria-label="{mute}" aria-pressed="false"></button>
<input id="volume" type="range" min="0" max="1" step="0.05" value="1" aria-label="{volume}">
<button id="chapters" type="button" aria-label="{chapters}" hidden>{chapters}</button>
<button id="speed" type="button" aria-label="{speed}">1×</button>
<button id="quality" type="button" aria-label="{quality}" hidden></button>
<button id="subtitles" type="button" aria-label="{subtitles}" hidden></button>
<button id="fullscreen" type="button" aria-label="{fullscreen}"></button>
</div>
<div id="menu" class="menu" role="menu" hidden></div>
</div>
<pre id="keys" class="keys" hidden>{keys}</pre>
</div>
<script nonce="{nonce}">{script}</script>
</body></html>
)";

constexpr std::string_view kMessagePage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title><link rel="stylesheet" href="/static/player.css"></head>
<body><p id="message" class="message">{message}</p></body></html>
)";

// Replaces each {name} with its value, escaped for HTML text and attributes.
std::string Fill(std::string_view page,
                 std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  // Blanks are filled one name at a time over the whole page, in the order the values are given.
  std::string filled(page);
  for (const auto& [name, value] : values) {
    const std::string blank = "{" + std::string(name) + "}";
    // The length is passed because a string_view need not end in a NUL; GText owns the escaped
    // copy that GLib allocates.
    const GText escaped(g_markup_escape_text(value.data(), static_cast<gssize>(value.size())));
    for (auto at = filled.find(blank); at != filled.npos; at = filled.find(blank, at)) {
      filled.replace(at, blank.size(), escaped.get());
      // The search resumes after the inserted text, so a value that contains its own blank is not
      // replaced again and the loop always ends.
      at += std::string_view(escaped.get()).size();
    }
  }
  return filled;
}

}  // namespace

std::string PlayerPage(std::string_view nonce, std::string_view script, std::string_view style) {
  // The nonce goes through the same escaping as the texts.
  std::string page = Fill(kPlayerPage, {{"title", Text(Situation::kPageTitle)},
                                        {"working", Text(Situation::kWorking)},
                                        {"media_failed", Text(Situation::kMediaFailed)},
                                        {"play", Text(Situation::kPlay)},
                                        {"pause", Text(Situation::kPause)},
                                        {"mute", Text(Situation::kMute)},
                                        {"unmute", Text(Situation::kUnmute)},
                                        {"volume", Text(Situation::kVolume)},
                                        {"seek", Text(Situation::kSeek)},
                                        {"speed", Text(Situation::kSpeed)},
                                        {"quality", Text(Situation::kQuality)},
                                        {"subtitles", Text(Situation::kSubtitles)},
                                        {"subtitles_off", Text(Situation::kSubtitlesOff)},
                                        {"chapters", Text(Situation::kChapters)},
                                        {"fullscreen", Text(Situation::kFullscreen)},
                                        {"keys", Text(Situation::kKeys)},
                                        {"nonce", nonce}});
  // Our own files, put in as they are (they hold no "</"); after the filling, so that nothing in
  // them is taken for a blank.
  for (const auto& [blank, text] : {std::pair{std::string_view("{style}"), style},
                                    std::pair{std::string_view("{script}"), script}}) {
    // Only the first occurrence is replaced; the template holds each of these blanks once.
    if (const auto at = page.find(blank); at != page.npos) page.replace(at, blank.size(), text);
  }
  return page;
}

std::string MessagePage(Situation situation) {
  // The message is the situation's description, and the title is the same page title the player
  // uses.
  return Fill(kMessagePage,
              {{"title", Text(Situation::kPageTitle)}, {"message", Describe(situation)}});
}

}  // namespace tavrino::service
