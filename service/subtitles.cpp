/*
 * Builds one WebVTT file from subtitle pieces: CuesOf normalizes each piece's byte order mark,
 * line endings and NUL bytes and keeps only its cues, and JoinedWebVtt writes one WEBVTT header
 * followed by each non-empty piece's cues, each ended by a blank line.
 */
#include "service/subtitles.h"

#include <string_view>

namespace tavrino::service {

namespace {

// The cues of one piece: its WebVTT header block dropped, or SubRip's comma before the
// milliseconds turned into WebVTT's full stop.
std::string CuesOf(std::string_view piece) {
  if (piece.starts_with("\xEF\xBB\xBF")) piece.remove_prefix(3);
  std::string text;
  text.reserve(piece.size());
  for (size_t i = 0; i < piece.size(); ++i) {
    if (piece[i] == '\r') {
      // A CR before LF is dropped and a lone CR becomes LF, so "a\r\nb\rc" turns into "a\nb\nc".
      if (i + 1 < piece.size() && piece[i + 1] == '\n') continue;
      text += '\n';
    } else if (piece[i] == '\0') {
      text += "\xEF\xBF\xBD";  // WebVTT forbids NUL
    } else {
      text += piece[i];
    }
  }
  // The tag must stand alone or be followed by whitespace, so text starting "WEBVTTX" takes the
  // SubRip path.
  const bool webvtt = text.starts_with("WEBVTT") &&
                      (text.size() == 6 || text[6] == '\n' || text[6] == ' ' || text[6] == '\t');
  if (webvtt) {
    const auto body = text.find("\n\n");
    // A WebVTT piece with no blank line, such as "WEBVTT" alone, has no cues and adds nothing.
    return body == text.npos ? std::string() : text.substr(body + 2);
  }
  std::string cues;
  std::string_view rest(text);
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string line(rest.substr(0, end));
    rest.remove_prefix(end == rest.npos ? rest.size() : end + 1);
    // Only timing lines change, so a cue text like "Hello, world" keeps its comma.
    if (line.find("-->") != line.npos) {
      for (char& c : line) {
        if (c == ',') c = '.';
      }
    }
    cues += line + '\n';
  }
  return cues;
}

}  // namespace

std::string JoinedWebVtt(const std::vector<std::string>& pieces) {
  std::string joined = "WEBVTT\n\n";
  for (const std::string& piece : pieces) {
    std::string cues = CuesOf(piece);
    while (cues.starts_with('\n')) cues.erase(0, 1);
    if (cues.empty()) continue;
    if (!cues.ends_with('\n')) cues += '\n';
    joined += cues;
    // Keeps a blank line between pieces: cues ending "One\n" get one more newline, cues already
    // ending "\n\n" get none.
    if (!joined.ends_with("\n\n")) joined += '\n';
  }
  return joined;
}

}  // namespace tavrino::service
