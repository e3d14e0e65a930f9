// Names with a number in them below a stream's id ("video-2.m3u8", "height-1").
#pragma once

#include <charconv>
#include <optional>
#include <string_view>

namespace tavrino::service {

// N of a name "PREFIXNSUFFIX", when it is below `count`.
inline std::optional<size_t> NumberIn(std::string_view name, std::string_view prefix,
                                      std::string_view suffix, size_t count) {
  if (!name.starts_with(prefix) || !name.ends_with(suffix) ||
      name.size() <= prefix.size() + suffix.size())
    return std::nullopt;
  const std::string_view digits =
      name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  size_t number = 0;
  const auto [at, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (error != std::errc() || at != digits.data() + digits.size() || number >= count)
    return std::nullopt;
  return number;
}

}  // namespace tavrino::service
