#include "service/pages.h"

#include <glib.h>

#include <initializer_list>
#include <string_view>
#include <utility>

#include "ownership/owned_memory.h"

namespace tavrino::service {

namespace {

constexpr std::string_view kPlayerPage = R"(<!doctype html>
<html lang="zh-CN"><head><meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>{title}</title><link rel="stylesheet" href="/static/player.css"></head>
<body data-media-failed="{media_failed}">
<video id="video" controls autoplay playsinline hidden></video>
<p id="message" class="message">{working}</p>
<p id="title" class="title" hidden></p>
<script src="/static/player.js"></script>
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
  std::string filled(page);
  for (const auto& [name, value] : values) {
    const std::string blank = "{" + std::string(name) + "}";
    const GText escaped(g_markup_escape_text(value.data(), static_cast<gssize>(value.size())));
    for (auto at = filled.find(blank); at != filled.npos; at = filled.find(blank, at)) {
      filled.replace(at, blank.size(), escaped.get());
      at += std::string_view(escaped.get()).size();
    }
  }
  return filled;
}

}  // namespace

std::string PlayerPage() {
  return Fill(kPlayerPage, {{"title", Text(Situation::kPageTitle)},
                            {"working", Text(Situation::kWorking)},
                            {"media_failed", Text(Situation::kMediaFailed)}});
}

std::string MessagePage(Situation situation) {
  return Fill(kMessagePage,
              {{"title", Text(Situation::kPageTitle)}, {"message", Describe(situation)}});
}

}  // namespace tavrino::service
