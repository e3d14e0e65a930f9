#include "service/find_address.h"

#include <glib.h>

#include <vector>

#include "ownership/owned_memory.h"

namespace tavrino::service {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One character of the raw text: where it starts and ends there, and what it decodes to.
struct Unit {
  size_t begin = 0;
  size_t end = 0;
  gunichar character = 0;  // 0xFFFD for bytes that are no UTF-8
};

// Splits the raw text into characters, decoding %XX escapes and UTF-8 on the way.
std::vector<Unit> Decode(std::string_view raw) {
  std::vector<Unit> units;
  std::string bytes;
  std::vector<size_t> starts;  // raw offset of each decoded byte
  for (size_t i = 0; i < raw.size();) {
    starts.push_back(i);
    if (raw[i] == '%' && i + 2 < raw.size() && HexValue(raw[i + 1]) >= 0 &&
        HexValue(raw[i + 2]) >= 0) {
      bytes.push_back(static_cast<char>(HexValue(raw[i + 1]) * 16 + HexValue(raw[i + 2])));
      i += 3;
    } else {
      bytes.push_back(raw[i]);
      i += 1;
    }
  }
  starts.push_back(raw.size());
  for (size_t b = 0; b < bytes.size();) {
    const char* at = bytes.data() + b;
    const auto left = static_cast<gssize>(bytes.size() - b);
    gunichar character = g_utf8_get_char_validated(at, left);
    size_t length = 1;
    if (character == static_cast<gunichar>(-1) || character == static_cast<gunichar>(-2)) {
      character = 0xFFFD;
    } else {
      length = static_cast<size_t>(g_utf8_skip[static_cast<guchar>(*at)]);
    }
    units.push_back({starts[b], starts[b + length], character});
    b += length;
  }
  return units;
}

bool EndsAddress(gunichar c) {
  if (g_unichar_isspace(c) || c < 0x20 || c == 0x7F) return true;
  switch (c) {
    case '"':
    case '<':
    case '>':
    case '`':
    case '{':
    case '}':
    case '|':
    case '\\':
    case '^':
      return true;
    default:
      break;
  }
  // CJK symbols and punctuation (、。「」【】…), full-width forms (，！？（）) and the
  // general punctuation that titles use around addresses (“” ‘’ …).
  if (c >= 0x3000 && c <= 0x303F) return true;
  if (c >= 0xFF00 && c <= 0xFF65) return true;
  if (c >= 0x2010 && c <= 0x206F) return true;
  return false;
}

bool StartsWithIgnoringCase(const std::vector<Unit>& units, size_t at, std::string_view word) {
  if (at + word.size() > units.size()) return false;
  for (size_t i = 0; i < word.size(); ++i) {
    if (g_unichar_tolower(units[at + i].character) != static_cast<gunichar>(word[i])) return false;
  }
  return true;
}

// Sentence punctuation right after an address belongs to the sentence; a closing bracket belongs
// to the address only when the address opened one.
size_t TrimTrailing(const std::vector<Unit>& units, size_t first, size_t last) {
  while (last > first) {
    const gunichar c = units[last - 1].character;
    if (c == '.' || c == ',' || c == ';' || c == ':' || c == '!' || c == '?' || c == '\'') {
      --last;
      continue;
    }
    if (c == ')' || c == ']') {
      const char open = c == ')' ? '(' : '[';
      int depth = 0;
      for (size_t i = first; i < last; ++i) {
        if (units[i].character == static_cast<gunichar>(open)) ++depth;
        if (units[i].character == c) --depth;
      }
      if (depth < 0) {
        --last;
        continue;
      }
    }
    break;
  }
  return last;
}

bool IsWebAddress(const std::string& address) {
  GUri* parsed = g_uri_parse(address.c_str(), G_URI_FLAGS_ENCODED, nullptr);
  if (!parsed) return false;
  const char* scheme = g_uri_get_scheme(parsed);
  const char* host = g_uri_get_host(parsed);
  const bool web =
      (g_ascii_strcasecmp(scheme, "http") == 0 || g_ascii_strcasecmp(scheme, "https") == 0) &&
      host && *host;
  g_uri_unref(parsed);
  return web;
}

}  // namespace

std::string_view TextAfterV(std::string_view raw_query) {
  size_t at = 0;
  while (at < raw_query.size()) {
    if (raw_query.substr(at).starts_with("v=")) return raw_query.substr(at + 2);
    const auto amp = raw_query.find('&', at);
    if (amp == raw_query.npos) break;
    at = amp + 1;
  }
  return {};
}

FoundAddress FindAddress(std::string_view raw_query) {
  const std::string_view raw = TextAfterV(raw_query);
  const std::vector<Unit> units = Decode(raw);
  for (size_t start = 0; start < units.size(); ++start) {
    size_t after_scheme = 0;
    if (StartsWithIgnoringCase(units, start, "https://")) {
      after_scheme = start + 8;
    } else if (StartsWithIgnoringCase(units, start, "http://")) {
      after_scheme = start + 7;
    } else {
      continue;
    }
    size_t end = after_scheme;
    while (end < units.size() && !EndsAddress(units[end].character)) ++end;
    end = TrimTrailing(units, start, end);
    if (end == after_scheme) continue;
    const size_t raw_begin = units[start].begin;
    const size_t raw_end = units[end - 1].end;
    if (raw_end - raw_begin > kMaxAddressLength) return {FoundAddress::Kind::kTooLong, {}};
    // An address whose "https://" came escaped was escaped whole by whoever wrote the text:
    // it is unescaped once. Otherwise it stays exactly as it was sent.
    const auto escaped_ascii = [&](size_t i) {
      return units[i].character < 0x80 && units[i].end - units[i].begin == 3;
    };
    bool escaped_whole = false;
    for (size_t i = start; i < after_scheme; ++i) escaped_whole = escaped_whole || escaped_ascii(i);
    std::string address;
    for (size_t i = start; i < end; ++i) {
      const auto& unit = units[i];
      if (escaped_whole && escaped_ascii(i)) {
        address.push_back(static_cast<char>(unit.character));
      } else {
        address.append(raw.substr(unit.begin, unit.end - unit.begin));
      }
    }
    if (IsWebAddress(address)) return {FoundAddress::Kind::kAddress, address};
  }
  return {};
}

}  // namespace tavrino::service
