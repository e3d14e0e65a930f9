// The plain checks of the service: whom a request is for and where it comes from, how yt-dlp's
// answers and failures are read, and how playlists are routed through the proxy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "service/pages.h"
#include "service/playlist.h"
#include "service/request_checks.h"
#include "service/resolution.h"
#include "service/subtitles.h"

namespace tavrino::service {
namespace {

// The Host value must pair one of the own names with one of the own ports: letter case and a
// trailing dot on the name do not matter, and an IPv6 address must be bracketed.
TEST(RequestChecks, AnswersOnlyItsOwnNamesAndPorts) {
  const OwnHost own{{"localhost", "127.0.0.1", "::1"}, {47443}};
  for (const char* host :
       {"localhost:47443", "LOCALHOST:47443", "127.0.0.1:47443", "[::1]:47443", "localhost.:47443"})
    EXPECT_TRUE(IsOwnHost(own, host)) << host;
  // Rejected: no port, a wrong port or address, an unbracketed IPv6 address, text after the port,
  // an empty port, and a name that only begins with an own address.
  for (const char* host :
       {"", "evil.example:47443", "localhost", "localhost:47444", "127.0.0.2:47443", "[::1]",
        "::1:47443", "localhost:47443x", "localhost:", "127.0.0.1.evil.example:47443"})
    EXPECT_FALSE(IsOwnHost(own, host)) << host;
  // With 443 among the own ports a bare name passes, while the bare "localhost" above fails
  // against 47443.
  const OwnHost public_service{{"media.example"}, {443}};
  EXPECT_TRUE(IsOwnHost(public_service, "media.example"));
}

// The second argument is read as an Origin and the third as a Sec-Fetch-Site value: an https
// origin naming the host passes alone, and same-origin passes when no origin is given.
TEST(RequestChecks, StartsResolutionsOnlyForItsOwnPage) {
  EXPECT_TRUE(IsFromOwnPage("localhost:47443", "https://localhost:47443", ""));
  EXPECT_TRUE(IsFromOwnPage("localhost:47443", "", "same-origin"));
  // A foreign origin outweighs a same-origin site value; an http origin for the same host and the
  // opaque "null" origin fail too.
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "https://evil.example", "same-origin"));
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "http://localhost:47443", ""));
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "null", ""));
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "", "cross-site"));
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "", "none"));
  // With neither header present the request is not taken as the page's own.
  EXPECT_FALSE(IsFromOwnPage("localhost:47443", "", ""));
}

// Only a top-level document navigation whose site value is none or same-origin counts; same-site,
// an iframe, a cors fetch and an engine sending none of these headers do not.
TEST(RequestChecks, StartsResolutionsEarlyOnlyForNavigationsOfItsOwn) {
  struct Case {
    const char* site;
    const char* mode;
    const char* dest;
    bool own;
  };
  // clang-format off
  for (const Case& c : {
           Case{"none", "navigate", "document", true},         // an address given to the view
           Case{"same-origin", "navigate", "document", true},  // the page reloads itself
           Case{"cross-site", "navigate", "document", false},  // another site's link
           Case{"same-site", "navigate", "document", false},
           Case{"none", "navigate", "iframe", false},
           Case{"same-origin", "cors", "empty", false},
           Case{"", "", "", false},  // an engine that does not say
       }) {
    // clang-format on
    EXPECT_EQ(IsOwnNavigation(c.site, c.mode, c.dest), c.own)
        << c.site << " " << c.mode << " " << c.dest;
  }
}

TEST(Resolution, ReadsWhatYtDlpChose) {
  const auto file = ParseExtractorOutput(R"({"title": "Clip", "url": "https://cdn.example/a.mp4",
      "protocol": "https", "http_headers": {"Referer": "https://site.example/", "User-Agent": "UA"},
      "cookies": "sid=1; Domain=.cdn.example; Path=/; Secure; k=v"})");
  ASSERT_TRUE(std::holds_alternative<Resolution>(file));
  const auto& one = std::get<Resolution>(file);
  EXPECT_EQ(one.title, "Clip");
  EXPECT_EQ(one.kind, StreamKind::kFile);
  ASSERT_EQ(one.streams.size(), 1u);
  EXPECT_EQ(one.streams[0].url, "https://cdn.example/a.mp4");
  // Cookies are cut to their name=value pairs, so "sid=1; Domain=...; Path=/; Secure; k=v" becomes
  // "sid=1; k=v", placed after the http_headers.
  EXPECT_EQ(one.streams[0].headers, (Headers{{"Referer", "https://site.example/"},
                                             {"User-Agent", "UA"},
                                             {"Cookie", "sid=1; k=v"}}));

  // HLS goes to hls.js as its master playlist; a playlist page plays its first entry.
  const auto hls = ParseExtractorOutput(R"({"_type": "playlist", "entries": [{"title": "Live",
      "is_live": true, "url": "https://cdn.example/720.m3u8", "protocol": "m3u8_native",
      "manifest_url": "https://cdn.example/master.m3u8"}, {"title": "second"}]})");
  // From a playlist only the first entry is read; its manifest_url, not its url, is the address
  // given, and is_live sets live.
  ASSERT_TRUE(std::holds_alternative<Resolution>(hls));
  EXPECT_EQ(std::get<Resolution>(hls).kind, StreamKind::kHls);
  EXPECT_TRUE(std::get<Resolution>(hls).live);
  EXPECT_EQ(std::get<Resolution>(hls).streams[0].url, "https://cdn.example/master.m3u8");

  // Two requested formats, video then audio, give the separate kind with the streams kept in that
  // order.
  const auto separate = ParseExtractorOutput(R"({"title": "Two", "requested_formats": [
      {"url": "https://cdn.example/v.mp4", "protocol": "https"},
      {"url": "https://cdn.example/a.m4a", "protocol": "https"}]})");
  ASSERT_TRUE(std::holds_alternative<Resolution>(separate));
  EXPECT_EQ(std::get<Resolution>(separate).kind, StreamKind::kSeparate);
  EXPECT_EQ(std::get<Resolution>(separate).streams[1].url, "https://cdn.example/a.m4a");

  struct Case {
    const char* json;
    Situation situation;
  };
  // An rtmp protocol or a file address makes the stream unplayable; no entries or no url means no
  // video; output that is not a JSON object is the extractor's failure.
  const Case failures[] = {
      {R"({"url": "rtmp://cdn.example/live", "protocol": "rtmp"})", Situation::kNothingPlayable},
      {R"({"url": "file:///etc/passwd", "protocol": "https"})", Situation::kNothingPlayable},
      {R"({"_type": "playlist", "entries": []})", Situation::kNoVideo},
      {R"({"title": "nothing"})", Situation::kNoVideo},
      {R"([1, 2])", Situation::kExtractorFailed},
      {"not json", Situation::kExtractorFailed},
  };
  for (const Case& c : failures) {
    const auto outcome = ParseExtractorOutput(c.json);
    ASSERT_TRUE(std::holds_alternative<Failure>(outcome)) << c.json;
    EXPECT_EQ(std::get<Failure>(outcome).situation, c.situation) << c.json;
  }
}

TEST(Resolution, ReadsWhatThePageShowsBesideTheVideo) {
  const auto outcome = ParseExtractorOutput(R"({"title": "T", "duration": 30,
      "url": "https://cdn.example/a.mp4", "protocol": "https", "channel": "Chan",
      "thumbnail": "https://img.example/t.jpg",
      "subtitles": {
        "zh-Hans": [{"url": "https://cdn.example/zh.m3u8", "ext": "vtt", "protocol": "m3u8_native"}],
        "en": [{"url": "https://cdn.example/en.srt", "ext": "srt"},
               {"url": "https://cdn.example/en.vtt", "ext": "vtt", "name": "English"}],
        "fr": [{"url": "https://cdn.example/fr.ttml", "ext": "ttml"}],
        "de": [{"url": "file:///etc/passwd", "ext": "vtt"}],
        "ja": [{"url": "https://cdn.example/ja.srt", "ext": "srt"}],
        "live_chat": [{"url": "https://cdn.example/chat.json", "ext": "vtt"}]},
      "chapters": [{"start_time": 0, "end_time": 10, "title": "One"},
                   {"start_time": 10, "end_time": 5, "title": "backwards"},
                   {"start_time": 10, "end_time": 30, "title": "Two"},
                   {"start_time": 40, "end_time": 50, "title": "past the end"}]})");
  ASSERT_TRUE(std::holds_alternative<Resolution>(outcome));
  const auto& resolution = std::get<Resolution>(outcome);
  EXPECT_EQ(resolution.uploader, "Chan");
  EXPECT_EQ(resolution.thumbnail, "https://img.example/t.jpg");
  // One subtitle per language remains: en takes its vtt with its name although srt is listed
  // first, ja keeps its only srt, zh-Hans's m3u8_native marks it segmented, and ttml, a file
  // address and live_chat are dropped.
  std::vector<std::tuple<std::string, std::string, std::string, bool>> subtitles;
  for (const Subtitle& s : resolution.subtitles)
    subtitles.emplace_back(s.language, s.name, s.url, s.segmented);
  // Sorting makes the check depend only on which subtitles remain, not on their order.
  std::sort(subtitles.begin(), subtitles.end());
  // WebVTT before SubRip; formats the page cannot read, and addresses that are no web's, left out.
  EXPECT_EQ(subtitles, (decltype(subtitles){{"en", "English", "https://cdn.example/en.vtt", false},
                                            {"ja", "", "https://cdn.example/ja.srt", false},
                                            {"zh-Hans", "", "https://cdn.example/zh.m3u8", true}}));
  // The chapter that ends before it starts and the one starting past the 30 s duration are
  // dropped.
  std::vector<std::tuple<double, double, std::string>> chapters;
  for (const Chapter& c : resolution.chapters) chapters.emplace_back(c.start, c.end, c.title);
  EXPECT_EQ(chapters, (decltype(chapters){{0, 10, "One"}, {10, 30, "Two"}}));

  // A javascript: thumbnail is cleared, and subtitles given as an array and chapters as an object
  // are read as none rather than failing the whole answer.
  const auto bare =
      ParseExtractorOutput(R"json({"url": "https://cdn.example/a.mp4", "protocol": "https",
      "thumbnail": "javascript:alert(1)", "subtitles": [], "chapters": {}})json");
  ASSERT_TRUE(std::holds_alternative<Resolution>(bare));
  EXPECT_EQ(std::get<Resolution>(bare).thumbnail, "");
  EXPECT_TRUE(std::get<Resolution>(bare).subtitles.empty());
  EXPECT_TRUE(std::get<Resolution>(bare).chapters.empty());
}

TEST(Subtitles, AreJoinedIntoOneWebVttFile) {
  struct Case {
    std::vector<std::string> pieces;
    std::string joined;
  };
  // In the first case both headers, the first with its X-TIMESTAMP-MAP line, give way to one plain
  // WEBVTT header; the last case shows a header-only piece and an empty one yielding the header
  // alone.
  const Case cases[] = {
      // HLS pieces: each header (with its timestamp map) dropped but the first's line.
      {{"WEBVTT\nX-TIMESTAMP-MAP=MPEGTS:900000,LOCAL:00:00:00.000\n\n00:00:00.000 --> "
        "00:00:15.000\nOne\n",
        "WEBVTT\n\n00:00:15.000 --> 00:00:30.000\nTwo\n"},
       "WEBVTT\n\n00:00:00.000 --> 00:00:15.000\nOne\n\n00:00:15.000 --> 00:00:30.000\nTwo\n\n"},
      // SubRip with a byte order mark and CRLF: its timings take WebVTT's full stop.
      {{"\xEF\xBB\xBF"
        "1\r\n00:00:01,500 --> 00:00:02,000\r\nHello, world\r\n"},
       "WEBVTT\n\n1\n00:00:01.500 --> 00:00:02.000\nHello, world\n\n"},
      {{"WEBVTT", ""}, "WEBVTT\n\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(JoinedWebVtt(c.pieces), c.joined);
}

TEST(Resolution, NamesTheFailuresOfYtDlp) {
  // A fixed now makes each version's age the same on every run, so one message can be told apart
  // by version alone.
  g_autoptr(GDateTime) now = g_date_time_new_utc(2026, 12, 12, 0, 0, 0);
  struct Case {
    const char* message;
    const char* version;
    Situation situation;
  };
  // The same "Unable to extract player" message is kExtractorTooOld with the older version and
  // kExtractorFailed with the recent one; HTTP 403 is the site refusing, a refused connection and
  // a timeout are the network, and an empty version gives kExtractorFailed.
  const Case cases[] = {
      {"ERROR: Unsupported URL: https://a.example/", "2026.11.01", Situation::kNoVideo},
      {"ERROR: [generic] x: Unable to download webpage: HTTP Error 403: Forbidden", "2023.03.04",
       Situation::kSiteRefused},
      {"ERROR: Unable to download webpage: <urlopen error [Errno 111] Connection refused>",
       "2023.03.04", Situation::kNetworkDown},
      {"ERROR: [generic] x: Unable to download webpage: The read operation timed out", "2023.03.04",
       Situation::kNetworkDown},
      {"ERROR: Requested format is not available", "2026.11.01", Situation::kNothingPlayable},
      {"ERROR: [site] x: Unable to extract player; please report this issue", "2023.03.04",
       Situation::kExtractorTooOld},
      {"ERROR: [site] x: Unable to extract player; please report this issue", "2026.11.01",
       Situation::kExtractorFailed},
      {"ERROR: something", "", Situation::kExtractorFailed},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClassifyExtractorError(c.message, c.version, now), c.situation) << c.message;

  // ReadyVersion takes the "ready" field and gives empty text when it is absent.
  EXPECT_EQ(ReadyVersion(R"({"ready": "2023.03.04"})"), "2023.03.04");
  EXPECT_EQ(ReadyVersion(R"({"info": {}})"), "");
  // A worker answer with "error" is classified like yt-dlp's message; one with "info" is parsed as
  // extractor output.
  const auto failed = ParseWorkerAnswer(R"({"error": "ERROR: Unsupported URL: x"})", "", now);
  EXPECT_EQ(std::get<Failure>(failed).situation, Situation::kNoVideo);
  EXPECT_TRUE(std::holds_alternative<Resolution>(ParseWorkerAnswer(
      R"({"info": {"url": "https://a.example/v.webm", "protocol": "https"}})", "", now)));
  // Describe leaves no blank behind and puts the version in its place.
  EXPECT_EQ(Describe(Situation::kExtractorTooOld, "2023.03.04").find("{version}"),
            std::string::npos);
  EXPECT_NE(Describe(Situation::kExtractorTooOld, "2023.03.04").find("2023.03.04"),
            std::string::npos);
}

TEST(Playlist, RoutesEveryAddressThroughTheProxy) {
  const std::string master =
      "#EXTM3U\r\n"
      "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"audio/index.m3u8\"\r\n"
      "#EXT-X-STREAM-INF:BANDWIDTH=1000,AUDIO=\"a\"\r\n"
      "v720/index.m3u8?token=1\r\n"
      "\r\n"
      "#EXT-X-KEY:METHOD=AES-128,URI=\"https://keys.example/k\",IV=0x1\n"
      "/abs/seg.ts\n"
      "file:///etc/passwd\n";
  int counter = 0;
  std::vector<std::string> seen;
  // Each address, bare lines and URI attributes alike, is resolved against the playlist's address
  // and handed to the callback in order of appearance, so counter numbers them 0 to 3.
  const std::string rewritten =
      RewritePlaylist(master, "https://cdn.example/live/master.m3u8", [&](const std::string& a) {
        seen.push_back(a);
        return "/media/id/" + std::to_string(counter++);
      });
  // CRLF becomes LF, the blank line stays, and the file address becomes an empty line without
  // reaching the callback.
  EXPECT_EQ(rewritten,
            "#EXTM3U\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"a\",URI=\"/media/id/0\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1000,AUDIO=\"a\"\n"
            "/media/id/1\n"
            "\n"
            "#EXT-X-KEY:METHOD=AES-128,URI=\"/media/id/2\",IV=0x1\n"
            "/media/id/3\n"
            "\n");
  // "/abs/seg.ts" resolves to the host's root, and the absolute key address passes unchanged.
  EXPECT_EQ(seen,
            (std::vector<std::string>{"https://cdn.example/live/audio/index.m3u8",
                                      "https://cdn.example/live/v720/index.m3u8?token=1",
                                      "https://keys.example/k", "https://cdn.example/abs/seg.ts"}));
  // A byte order mark before #EXTM3U is allowed.
  EXPECT_TRUE(IsPlaylist("\xEF\xBB\xBF#EXTM3U\n"));
  EXPECT_FALSE(IsPlaylist("<html>"));
}

TEST(Playlist, ListsTheSegmentsOfASubtitlePlaylist) {
  // Tags and blank lines are skipped, relative and root-relative addresses resolve against the
  // playlist, another host's https address stays, and the data: address is dropped.
  EXPECT_EQ(PlaylistSegments("#EXTM3U\r\n#EXTINF:15,\r\nzh-0.vtt\r\n\n#EXTINF:15,\n"
                             "/abs/zh-1.vtt\ndata:text/vtt,x\nhttps://other.example/z.vtt\n",
                             "https://cdn.example/subs/zh.m3u8"),
            (std::vector<std::string>{"https://cdn.example/subs/zh-0.vtt",
                                      "https://cdn.example/abs/zh-1.vtt",
                                      "https://other.example/z.vtt"}));
}

TEST(Playlist, MakesHlsPlaylistsForDashSegments) {
  // Each variant gets BANDWIDTH, RESOLUTION only with nonzero width and height, CODECS when given,
  // and the audio group when an audio playlist is given.
  EXPECT_EQ(SegmentsMasterPlaylist({{"/m/v.m3u8", "avc1.4d401e,mp4a.40.2", 370000, 640, 360},
                                    {"/m/v-0.m3u8", "avc1.4d400d,mp4a.40.2", 120000, 0, 0}},
                                   "/m/a.m3u8"),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n"
            "#EXT-X-MEDIA:TYPE=AUDIO,GROUP-ID=\"audio\",NAME=\"audio\",DEFAULT=YES,"
            "AUTOSELECT=YES,URI=\"/m/a.m3u8\"\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=370000,RESOLUTION=640x360,"
            "CODECS=\"avc1.4d401e,mp4a.40.2\",AUDIO=\"audio\"\n/m/v.m3u8\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=120000,CODECS=\"avc1.4d400d,mp4a.40.2\",AUDIO=\"audio\"\n"
            "/m/v-0.m3u8\n");
  // A zero bandwidth is written as 1, and no audio playlist means no EXT-X-MEDIA line.
  EXPECT_EQ(SegmentsMasterPlaylist({{"/m/v.m3u8", "", 0, 0, 0}}, ""),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-INDEPENDENT-SEGMENTS\n"
            "#EXT-X-STREAM-INF:BANDWIDTH=1\n/m/v.m3u8\n");
  const std::vector<Fragment> fragments{{"https://c.example/init.m4s", 0},
                                        {"https://c.example/1.m4s", 2},
                                        {"https://c.example/2.m4s", 1.5}};
  int n = 0;
  // The first fragment becomes EXT-X-MAP and the rest get EXTINF with three decimals; the target
  // duration is 2 for the longest fragment of 2 s, and the callback numbers addresses in order,
  // init first.
  EXPECT_EQ(SegmentsMediaPlaylist(fragments,
                                  [&](const std::string&) { return "/p/" + std::to_string(n++); }),
            "#EXTM3U\n#EXT-X-VERSION:7\n#EXT-X-PLAYLIST-TYPE:VOD\n#EXT-X-TARGETDURATION:2\n"
            "#EXT-X-MEDIA-SEQUENCE:0\n#EXT-X-MAP:URI=\"/p/0\"\n#EXTINF:2.000,\n/p/1\n"
            "#EXTINF:1.500,\n/p/2\n#EXT-X-ENDLIST\n");

  // The other heights of the video come along in its codec, the best of each height.
  const auto dash = ParseExtractorOutput(R"({"title": "D", "formats": [
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "avc1.4d400d",
       "acodec": "none", "height": 180, "tbr": 100, "fragments": [{"url": "https://c.example/1"},
       {"url": "https://c.example/2", "duration": 2}]},
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "avc1.4d400d",
       "acodec": "none", "height": 180, "tbr": 150, "fragments": [{"url": "https://c.example/3"},
       {"url": "https://c.example/4", "duration": 2}]},
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "vp9",
       "acodec": "none", "height": 240, "fragments": [{"url": "https://c.example/5"},
       {"url": "https://c.example/6", "duration": 2}]},
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "avc1.64001f",
       "acodec": "none", "height": 720, "fragments": [{"url": "file:///etc/passwd"},
       {"url": "https://c.example/7", "duration": 2}]},
      {"protocol": "https", "url": "https://c.example/480.mp4", "vcodec": "avc1.4d401e",
       "acodec": "none", "height": 480}],
    "requested_formats": [
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "avc1.4d401e",
       "acodec": "none", "tbr": 300, "height": 360, "fragment_base_url": "https://c.example/d/",
       "fragments": [{"path": "init-1.m4s"}, {"path": "c-1.m4s", "duration": 2.0}]},
      {"protocol": "http_dash_segments", "url": "https://c.example/m.mpd", "vcodec": "none",
       "acodec": "mp4a.40.2", "tbr": 64, "fragment_base_url": "https://c.example/d/",
       "fragments": [{"url": "https://c.example/a/init.m4s"}, {"path": "c-2.m4s", "duration": 2}]}]})");
  ASSERT_TRUE(std::holds_alternative<Resolution>(dash));
  const auto& segments = std::get<Resolution>(dash);
  EXPECT_EQ(segments.kind, StreamKind::kSegments);
  ASSERT_EQ(segments.streams.size(), 2u);
  EXPECT_EQ(segments.streams[0].codec, "avc1.4d401e");
  EXPECT_EQ(segments.streams[1].codec, "mp4a.40.2");
  // A fragment's path is joined to fragment_base_url, while a full url, as in the audio's first
  // fragment below, is kept as given.
  EXPECT_EQ(segments.streams[0].fragments[1].url, "https://c.example/d/c-1.m4s");
  EXPECT_EQ(segments.streams[0].fragments[1].duration, 2.0);
  EXPECT_EQ(segments.streams[1].fragments[0].url, "https://c.example/a/init.m4s");
  // Of the two 180 formats only the one with tbr 150 comes along; the vp9, the plain https and the
  // 720 format with a file address are not among the other heights.
  ASSERT_EQ(segments.other_heights.size(), 1u);
  EXPECT_EQ(segments.other_heights[0].height, 180);
  EXPECT_EQ(segments.other_heights[0].fragments[0].url, "https://c.example/3");
}

// The player page carries the working text and the message page the text of its situation; each
// listed situation has words.
TEST(Pages, EscapeWhatTheyCarry) {
  EXPECT_NE(PlayerPage("n", "", "").find(std::string(Text(Situation::kWorking))),
            std::string::npos);
  EXPECT_NE(MessagePage(Situation::kNoAddress).find(std::string(Text(Situation::kNoAddress))),
            std::string::npos);
  for (auto situation : {Situation::kNoAddress, Situation::kNoVideo, Situation::kSiteRefused,
                         Situation::kNothingPlayable, Situation::kExtractorMissing,
                         Situation::kNetworkDown, Situation::kBusy, Situation::kMediaFailed})
    EXPECT_FALSE(Text(situation).empty());
}

}  // namespace
}  // namespace tavrino::service
