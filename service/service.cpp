#include "service/service.h"

#include <json-glib/json-glib.h>
#include <sys/random.h>

#include <algorithm>
#include <charconv>
#include <optional>

#include "ownership/owned_memory.h"
#include "ownership/signal_connection.h"
#include "ownership/source_handle.h"
#include "service/find_address.h"
#include "service/join.h"
#include "service/pages.h"
#include "service/playlist.h"
#include "service/subtitles.h"

namespace tavrino::service {

namespace {

// The same address again within this time is answered from memory.
constexpr gint64 kCacheLifetime = 5 * 60 * G_TIME_SPAN_SECOND;
constexpr size_t kMaxCached = 64;
// What the cache and the streams' ids keep, all told: a hostile site's megabytes of segments or
// playlists push older entries out instead of growing the service.
constexpr size_t kKeptBudget = 64 * 1024 * 1024;
constexpr size_t kMaxChildAddress = 8 * 1024;
// A stream's id stays valid this long after its last use; sites' own addresses expire too.
constexpr gint64 kMediaLifetime = 60 * 60 * G_TIME_SPAN_SECOND;
constexpr size_t kMaxMedia = 128;
constexpr size_t kMaxChildren = 100'000;
// The page's request is written to this often while yt-dlp works: a page that went away shows
// up as a failed write, which cancels its resolution.
constexpr guint kHeartbeatMs = 200;
constexpr gsize kProxyChunk = 64 * 1024;
// A client has this long for a request's head, from the connection (or the previous answer) on;
// one that dawdles, or sits idle between requests, is cut off.
constexpr guint kHeadDeadlineMs = 10'000;
constexpr gsize kMaxPlaylist = 4 * 1024 * 1024;
// Below a stream's id: its picture, and its subtitles by their place in the resolution.
constexpr std::string_view kThumbnail = "thumbnail";
constexpr std::string_view kSubtitles = "subtitles/";
constexpr std::string_view kJoined = "joined";

std::string Header(SoupServerMessage* message, const char* name) {
  const char* value =
      soup_message_headers_get_one(soup_server_message_get_request_headers(message), name);
  return value ? value : "";
}

void Respond(SoupServerMessage* message, guint status, const char* type, std::string_view body) {
  soup_server_message_set_status(message, status, nullptr);
  SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
  soup_message_headers_replace(headers, "Cache-Control", "no-store");
  soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
  soup_server_message_set_response(message, type, SOUP_MEMORY_COPY, body.data(), body.size());
}

// `nonce` lets the page's inline script and style run; nothing else inline does.
void RespondPage(SoupServerMessage* message, guint status, const std::string& page,
                 const std::string& nonce = {}) {
  Respond(message, status, "text/html; charset=utf-8", page);
  const std::string own = nonce.empty() ? "'self'" : "'self' 'nonce-" + nonce + "'";
  const std::string policy =
      "default-src 'self'; media-src 'self' blob:; worker-src 'self' blob:; "
      "script-src " +
      own + "; style-src " + own + "; object-src 'none'";
  soup_message_headers_replace(soup_server_message_get_response_headers(message),
                               "Content-Security-Policy", policy.c_str());
}

// A file compiled into the program; the bytes hold its text.
GBytes* Resource(const char* name) {
  const std::string path = "/tavrino/service/" + std::string(name);
  return g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string_view TextOf(GBytes* bytes) {
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data, size};
}

// N of a name "PREFIXNSUFFIX" ("video-2.m3u8"), when it is below `count`.
std::optional<size_t> NumberIn(std::string_view name, std::string_view prefix,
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

std::string RandomId() {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) g_error("no random bytes");
  std::string id;
  for (unsigned char byte : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    id += kHex[byte >> 4];
    id += kHex[byte & 15];
  }
  return id;
}

// The built object as one line of JSON.
std::string LineOf(JsonBuilder* builder) {
  g_autoptr(JsonNode) root = json_builder_get_root(builder);
  GText text(json_to_string(root, FALSE));
  return std::string(text.get()) + "\n";
}

std::string JsonLine(std::initializer_list<std::pair<const char*, std::string>> strings) {
  auto builder = GObjectPtr<JsonBuilder>::Adopt(json_builder_new());
  json_builder_begin_object(builder.get());
  for (const auto& [name, value] : strings) {
    json_builder_set_member_name(builder.get(), name);
    json_builder_add_string_value(builder.get(), value.c_str());
  }
  json_builder_end_object(builder.get());
  return LineOf(builder.get());
}

const char* KindName(StreamKind kind) {
  switch (kind) {
    case StreamKind::kFile:
      return "file";
    case StreamKind::kHls:
      return "hls";
    case StreamKind::kSeparate:
      return "separate";
    case StreamKind::kSegments:
      return "hls";
  }
  return "file";
}

}  // namespace

// One page's request for the streams of an address, answered as lines of JSON: blank lines
// while yt-dlp works, then one line with the answer.
class PendingResolution {
 public:
  PendingResolution(Service& service, SoupServerMessage* message, std::string address)
      : service_(service),
        message_(GObjectPtr<SoupServerMessage>::Adopt(
            static_cast<SoupServerMessage*>(g_object_ref(message)))),
        address_(std::move(address)) {
    finished_ = SignalConnection(
        message,
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                           static_cast<PendingResolution*>(self)->OnFinished();
                         }),
                         this));
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/x-ndjson", nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
    soup_server_message_pause(message);
    heartbeat_ = AddTimeout(kHeartbeatMs, [this] {
      Write("\n");
      return true;
    });
  }
  ~PendingResolution() { g_cancellable_cancel(cancellable_.get()); }
  PendingResolution(const PendingResolution&) = delete;
  PendingResolution& operator=(const PendingResolution&) = delete;

  void Start() {
    service_.extractor_->Resolve(address_, cancellable_.get(), [this](Outcome outcome) {
      heartbeat_.reset();
      if (auto* resolution = std::get_if<Resolution>(&outcome))
        service_.Remember(address_, *resolution);
      Write(service_.AnswerFor(address_, outcome));
      done_ = true;
      soup_message_body_complete(soup_server_message_get_response_body(message_.get()));
      soup_server_message_unpause(message_.get());
    });
  }

 private:
  void Write(std::string_view text) {
    soup_message_body_append(soup_server_message_get_response_body(message_.get()),
                             SOUP_MEMORY_COPY, text.data(), text.size());
    soup_server_message_unpause(message_.get());
  }

  // The answer went out, or the page went away (then its resolution stops here).
  void OnFinished() {
    finished_.Disconnect();
    service_.Forget(this);
  }

  Service& service_;
  GObjectPtr<SoupServerMessage> message_;
  std::string address_;
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  SignalConnection finished_;
  SourceHandle heartbeat_;
  bool done_ = false;
};

// One request of the view for media, fetched from the site with the headers yt-dlp named and
// passed on as it arrives, one chunk in flight at a time.
class ProxyFetch {
 public:
  ProxyFetch(Service& service, SoupServerMessage* message, std::string id, std::string child)
      : service_(service),
        message_(GObjectPtr<SoupServerMessage>::Adopt(
            static_cast<SoupServerMessage*>(g_object_ref(message)))),
        id_(std::move(id)),
        child_(std::move(child)) {
    finished_ = SignalConnection(
        message,
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                           static_cast<ProxyFetch*>(self)->End();
                         }),
                         this));
    wrote_ = SignalConnection(
        message,
        g_signal_connect(message, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                           static_cast<ProxyFetch*>(self)->ReadNext();
                         }),
                         this));
    soup_server_message_pause(message);
  }
  ~ProxyFetch() {
    g_cancellable_cancel(cancellable_.get());
    if (joiner_) g_subprocess_force_exit(joiner_.get());
  }
  ProxyFetch(const ProxyFetch&) = delete;
  ProxyFetch& operator=(const ProxyFetch&) = delete;

  void Start() {
    Service::Media* media = service_.FindMedia(id_);
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    const bool thumbnail = child_ == kThumbnail && !media->resolution.thumbnail.empty();
    if (!thumbnail && media->resolution.kind == StreamKind::kSegments &&
        AnswerSegmentsPlaylist(*media))
      return;
    if (!thumbnail && media->resolution.kind == StreamKind::kSeparate) return StartJoin(*media);
    const Stream* stream = nullptr;
    std::string url;
    if (thumbnail) {
      stream = &media->resolution.streams.front();
      url = media->resolution.thumbnail;
    } else if (child_.empty()) {
      stream = &media->resolution.streams.front();
      url = stream->url;
    } else if (const auto other =
                   NumberIn(child_, "height-", "", media->resolution.other_heights.size());
               other && media->resolution.kind == StreamKind::kFile) {
      stream = &media->resolution.other_heights[*other];
      url = stream->url;
    } else if (child_ == "audio" && media->resolution.streams.size() == 2) {
      stream = &media->resolution.streams.back();
      url = stream->url;
    } else if (auto found = media->children.find(child_); found != media->children.end()) {
      stream = &media->resolution.streams.front();
      url = found->second;
    } else {
      return Fail(SOUP_STATUS_NOT_FOUND);
    }
    upstream_ = GObjectPtr<SoupMessage>::Adopt(
        soup_message_new(soup_server_message_get_method(message_.get()), url.c_str()));
    if (!upstream_) return Fail(SOUP_STATUS_BAD_GATEWAY);
    SoupMessageHeaders* headers = soup_message_get_request_headers(upstream_.get());
    for (const auto& [name, value] : stream->headers)
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    for (const char* name : {"Range", "If-Range"}) {
      const std::string value = Header(message_.get(), name);
      if (!value.empty()) soup_message_headers_replace(headers, name, value.c_str());
    }
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    soup_session_send_async(service_.session_.get(), upstream_.get(), G_PRIORITY_DEFAULT,
                            cancellable_.get(), &ProxyFetch::OnSent, this);
  }

 private:
  // The two streams come as one from ffmpeg, copied, from the time the page asks for on.
  void StartJoin(const Service::Media& media) {
    const auto& others = media.resolution.other_heights;
    const auto other = NumberIn(child_, "joined-", "", others.size());
    if (child_ != kJoined && !other) return Fail(SOUP_STATUS_NOT_FOUND);
    const Stream& video = other ? others[*other] : media.resolution.streams.front();
    const char* query = g_uri_get_query(soup_server_message_get_uri(message_.get()));
    std::vector<std::string> command = service_.ffmpeg_;
    for (auto& argument : JoinArguments(video, media.resolution, StartOf(query)))
      command.push_back(std::move(argument));
    std::vector<const char*> argv;
    for (const auto& word : command) argv.push_back(word.c_str());
    argv.push_back(nullptr);
    joiner_ = GObjectPtr<GSubprocess>::Adopt(
        g_subprocess_newv(argv.data(),
                          static_cast<GSubprocessFlags>(G_SUBPROCESS_FLAGS_STDOUT_PIPE |
                                                        G_SUBPROCESS_FLAGS_STDERR_SILENCE),
                          nullptr));
    if (!joiner_) return Fail(SOUP_STATUS_BAD_GATEWAY);
    soup_server_message_set_status(message_.get(), SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message_.get());
    soup_message_headers_set_content_type(headers, "video/mp4", nullptr);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message_.get()), FALSE);
    if (g_strcmp0(soup_server_message_get_method(message_.get()), "HEAD") == 0) {
      soup_message_body_complete(soup_server_message_get_response_body(message_.get()));
      soup_server_message_unpause(message_.get());
      return;
    }
    body_ = GObjectPtr<GInputStream>::Adopt(
        G_INPUT_STREAM(g_object_ref(g_subprocess_get_stdout_pipe(joiner_.get()))));
    ReadNext();
  }

  // The stream of a media playlist's name: "video.m3u8", "audio.m3u8", "video-N.m3u8".
  const Stream* SegmentsStream(const Resolution& resolution) const {
    const auto& streams = resolution.streams;
    if (child_ == "video.m3u8") return &streams.front();
    if (child_ == "audio.m3u8") return streams.size() == 2 ? &streams.back() : nullptr;
    const auto index = NumberIn(child_, "video-", ".m3u8", resolution.other_heights.size());
    if (!index) return nullptr;
    return &resolution.other_heights[*index];
  }

  // The playlists that hls.js reads for DASH segments are made here, not fetched.
  bool AnswerSegmentsPlaylist(const Service::Media& media) {
    const auto& streams = media.resolution.streams;
    const std::string prefix = "/media/" + id_ + "/";
    std::string playlist;
    const bool audio = streams.size() == 2;
    const auto& others = media.resolution.other_heights;
    if (child_.empty()) {
      // Each height of the video with the one audio.
      const auto variant = [&](const Stream& video, const std::string& path) {
        std::string codecs = video.codec;
        if (audio && !codecs.empty())
          codecs = streams.back().codec.empty() ? "" : codecs + "," + streams.back().codec;
        const double bitrate = video.bitrate + (audio ? streams.back().bitrate : 0);
        return SegmentsVariant{path, codecs, static_cast<long>(bitrate * 1000), video.width,
                               video.height};
      };
      std::vector<SegmentsVariant> videos{variant(streams.front(), prefix + "video.m3u8")};
      for (size_t i = 0; i < others.size(); ++i)
        videos.push_back(variant(others[i], prefix + "video-" + std::to_string(i) + ".m3u8"));
      playlist = SegmentsMasterPlaylist(videos, audio ? prefix + "audio.m3u8" : "");
    } else if (const Stream* stream = SegmentsStream(media.resolution)) {
      playlist = SegmentsMediaPlaylist(stream->fragments, [this](const std::string& absolute) {
        return service_.ChildPath(id_, absolute);
      });
    } else {
      return false;
    }
    Respond(message_.get(), SOUP_STATUS_OK, "application/vnd.apple.mpegurl", playlist);
    soup_server_message_unpause(message_.get());
    return true;
  }

  static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    auto body = GObjectPtr<GInputStream>::Adopt(
        soup_session_send_finish(SOUP_SESSION(session), result, &error));
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* fetch = static_cast<ProxyFetch*>(data);
    if (!body) return fetch->Fail(SOUP_STATUS_BAD_GATEWAY);
    fetch->body_ = std::move(body);
    fetch->OnResponse();
  }

  void OnResponse() {
    const guint status = soup_message_get_status(upstream_.get());
    Service::Media* media = service_.FindMedia(id_);
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    if ((status == SOUP_STATUS_FORBIDDEN || status == SOUP_STATUS_GONE) && !re_resolved_)
      return ResolveAgain(*media);
    SoupMessageHeaders* upstream_headers = soup_message_get_response_headers(upstream_.get());
    const char* type = soup_message_headers_get_content_type(upstream_headers, nullptr);
    const bool playlist_type =
        type && (g_str_has_suffix(type, "mpegurl") || g_str_has_suffix(type, "mpegURL"));
    // Served under the service's own origin: a "picture" must be one, never a page.
    if (child_ == kThumbnail && !(type && g_str_has_prefix(type, "image/")))
      return Fail(SOUP_STATUS_BAD_GATEWAY);
    if (media->resolution.kind == StreamKind::kHls && SOUP_STATUS_IS_SUCCESSFUL(status) &&
        (playlist_type || child_.empty() || g_str_has_suffix(type ? type : "", "/plain"))) {
      playlist_ = true;
      return ReadNext();
    }
    const bool passed_on =
        SOUP_STATUS_IS_SUCCESSFUL(status) || status == SOUP_STATUS_REQUESTED_RANGE_NOT_SATISFIABLE;
    soup_server_message_set_status(message_.get(),
                                   passed_on ? status : guint{SOUP_STATUS_BAD_GATEWAY}, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message_.get());
    for (const char* name :
         {"Content-Type", "Content-Range", "Accept-Ranges", "Last-Modified", "ETag"}) {
      if (const char* value = soup_message_headers_get_one(upstream_headers, name))
        soup_message_headers_replace(headers, name, value);
    }
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    // The site chooses the type, and this is the service's own origin: whatever comes is never
    // sniffed, and opened as a document it runs no script and reaches nothing of the service.
    soup_message_headers_replace(headers, "X-Content-Type-Options", "nosniff");
    soup_message_headers_replace(headers, "Content-Security-Policy", "sandbox");
    const goffset length = soup_message_headers_get_content_length(upstream_headers);
    if (soup_message_headers_get_encoding(upstream_headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      soup_message_headers_set_content_length(headers, length);
    } else {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    }
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message_.get()), FALSE);
    if (!SOUP_STATUS_IS_SUCCESSFUL(status) ||
        g_strcmp0(soup_server_message_get_method(message_.get()), "HEAD") == 0) {
      if (!SOUP_STATUS_IS_SUCCESSFUL(status)) soup_message_headers_set_content_length(headers, 0);
      soup_message_body_complete(soup_server_message_get_response_body(message_.get()));
      soup_server_message_unpause(message_.get());
      return;
    }
    ReadNext();
  }

  // A site's signed addresses expire: the page is read again, once for this request.
  void ResolveAgain(Service::Media& media) {
    re_resolved_ = true;
    body_.Reset();
    service_.extractor_->Resolve(media.address, cancellable_.get(), [this](Outcome outcome) {
      Service::Media* again = service_.FindMedia(id_);
      auto* resolution = std::get_if<Resolution>(&outcome);
      if (!again || !resolution || resolution->kind != again->resolution.kind)
        return Fail(SOUP_STATUS_BAD_GATEWAY);
      const size_t before = FootprintOf(again->resolution);
      const size_t after = FootprintOf(*resolution);
      again->bytes = again->bytes - before + after;
      service_.kept_bytes_ = service_.kept_bytes_ - before + after;
      again->resolution = *resolution;
      Start();
    });
  }

  void ReadNext() {
    if (!body_ || reading_) return;
    reading_ = true;
    g_input_stream_read_bytes_async(
        body_.get(), kProxyChunk, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          g_autoptr(GBytes) bytes =
              g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          static_cast<ProxyFetch*>(data)->OnChunk(bytes);
        },
        this);
  }

  void OnChunk(GBytes* bytes) {
    reading_ = false;
    SoupMessageBody* body = soup_server_message_get_response_body(message_.get());
    const bool end = !bytes || g_bytes_get_size(bytes) == 0;
    if (playlist_) {
      if (!end) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        playlist_text_.append(data, size);
        if (playlist_text_.size() > kMaxPlaylist) return Fail(SOUP_STATUS_BAD_GATEWAY);
        return ReadNext();
      }
      return AnswerPlaylist();
    }
    if (end) {
      soup_message_body_complete(body);
    } else {
      soup_message_body_append_bytes(body, bytes);
    }
    soup_server_message_unpause(message_.get());
  }

  void AnswerPlaylist() {
    if (!IsPlaylist(playlist_text_)) return Fail(SOUP_STATUS_BAD_GATEWAY);
    GUri* final_uri = soup_message_get_uri(upstream_.get());
    GText base(g_uri_to_string(final_uri));
    const std::string rewritten = RewritePlaylist(
        playlist_text_, base.get(),
        [this](const std::string& absolute) { return service_.ChildPath(id_, absolute); });
    Respond(message_.get(), SOUP_STATUS_OK, "application/vnd.apple.mpegurl", rewritten);
    soup_server_message_unpause(message_.get());
  }

  void Fail(guint status) {
    body_.Reset();
    Respond(message_.get(), status, "text/plain; charset=utf-8", "");
    soup_server_message_unpause(message_.get());
  }

  // The view has what it asked for, or went away: nothing more is fetched.
  void End() {
    finished_.Disconnect();
    wrote_.Disconnect();
    service_.Forget(this);
  }

  Service& service_;
  GObjectPtr<SoupServerMessage> message_;
  std::string id_;
  std::string child_;
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<SoupMessage> upstream_;
  GObjectPtr<GInputStream> body_;
  SignalConnection finished_;
  SignalConnection wrote_;
  bool reading_ = false;
  bool playlist_ = false;
  bool re_resolved_ = false;
  GObjectPtr<GSubprocess> joiner_;
  std::string playlist_text_;
};

// One subtitle the page asked for, read whole from the site (for an HLS subtitle playlist, each
// of its pieces in turn) and answered as one WebVTT file.
class SubtitleFetch {
 public:
  SubtitleFetch(Service& service, SoupServerMessage* message, std::string id, std::string index)
      : service_(service),
        message_(GObjectPtr<SoupServerMessage>::Adopt(
            static_cast<SoupServerMessage*>(g_object_ref(message)))),
        id_(std::move(id)),
        index_(std::move(index)) {
    finished_ = SignalConnection(
        message,
        g_signal_connect(message, "finished", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                           static_cast<SubtitleFetch*>(self)->End();
                         }),
                         this));
    soup_server_message_pause(message);
  }
  ~SubtitleFetch() { g_cancellable_cancel(cancellable_.get()); }
  SubtitleFetch(const SubtitleFetch&) = delete;
  SubtitleFetch& operator=(const SubtitleFetch&) = delete;

  void Start() {
    Service::Media* media = service_.FindMedia(id_);
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    const auto& subtitles = media->resolution.subtitles;
    size_t index = 0;
    const char* end = index_.data() + index_.size();
    const auto [at, error] = std::from_chars(index_.data(), end, index);
    if (index_.empty() || error != std::errc() || at != end || index >= subtitles.size())
      return Fail(SOUP_STATUS_NOT_FOUND);
    const Subtitle& subtitle = subtitles[index];
    headers_ = media->resolution.streams.front().headers;
    playlist_ = subtitle.segmented;
    Fetch(subtitle.url);
  }

 private:
  // A subtitle file of a few hours stays below a megabyte; the budget is for all its pieces.
  static constexpr size_t kMaxBytes = 8 * 1024 * 1024;
  static constexpr size_t kMaxPieces = 5000;

  void Fetch(const std::string& url) {
    text_.clear();
    upstream_ = GObjectPtr<SoupMessage>::Adopt(soup_message_new("GET", url.c_str()));
    if (!upstream_) return Fail(SOUP_STATUS_BAD_GATEWAY);
    SoupMessageHeaders* headers = soup_message_get_request_headers(upstream_.get());
    for (const auto& [name, value] : headers_)
      soup_message_headers_replace(headers, name.c_str(), value.c_str());
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    soup_session_send_async(
        service_.session_.get(), upstream_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* session, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          auto body = GObjectPtr<GInputStream>::Adopt(
              soup_session_send_finish(SOUP_SESSION(session), result, &error));
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          auto* fetch = static_cast<SubtitleFetch*>(data);
          if (!body || !SOUP_STATUS_IS_SUCCESSFUL(soup_message_get_status(fetch->upstream_.get())))
            return fetch->Fail(SOUP_STATUS_BAD_GATEWAY);
          fetch->body_ = std::move(body);
          fetch->ReadNext();
        },
        this);
  }

  void ReadNext() {
    g_input_stream_read_bytes_async(
        body_.get(), kProxyChunk, G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* stream, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          g_autoptr(GBytes) bytes =
              g_input_stream_read_bytes_finish(G_INPUT_STREAM(stream), result, &error);
          if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
          static_cast<SubtitleFetch*>(data)->OnChunk(bytes);
        },
        this);
  }

  void OnChunk(GBytes* bytes) {
    if (!bytes) return Fail(SOUP_STATUS_BAD_GATEWAY);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) {
      text_.append(data, size);
      read_ += size;
      if (read_ > kMaxBytes) return Fail(SOUP_STATUS_BAD_GATEWAY);
      return ReadNext();
    }
    body_.Reset();
    if (playlist_) {
      playlist_ = false;
      GText base(g_uri_to_string(soup_message_get_uri(upstream_.get())));
      segments_ = PlaylistSegments(text_, base.get());
      if (!IsPlaylist(text_) || segments_.empty() || segments_.size() > kMaxPieces)
        return Fail(SOUP_STATUS_BAD_GATEWAY);
      return Fetch(segments_[next_++]);
    }
    pieces_.push_back(std::move(text_));
    if (next_ < segments_.size()) return Fetch(segments_[next_++]);
    Respond(message_.get(), SOUP_STATUS_OK, "text/vtt; charset=utf-8", JoinedWebVtt(pieces_));
    soup_server_message_unpause(message_.get());
  }

  void Fail(guint status) {
    body_.Reset();
    Respond(message_.get(), status, "text/plain; charset=utf-8", "");
    soup_server_message_unpause(message_.get());
  }

  void End() {
    finished_.Disconnect();
    service_.Forget(this);
  }

  Service& service_;
  GObjectPtr<SoupServerMessage> message_;
  std::string id_;
  std::string index_;
  Headers headers_;
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<SoupMessage> upstream_;
  GObjectPtr<GInputStream> body_;
  SignalConnection finished_;
  bool playlist_ = false;
  std::string text_;
  size_t read_ = 0;
  std::vector<std::string> segments_;
  size_t next_ = 0;
  std::vector<std::string> pieces_;
};

const Service::Route Service::kRoutes[] = {
    {"/webcloud/", &Service::ServePlayerPage},
    {"/api/resolve", &Service::ServeResolution},
    {"/media/", &Service::ServeMedia},
    {"/static/", &Service::ServeStatic},
};

Service::Service(GObjectPtr<SoupServer> server, OwnHost own, std::unique_ptr<Extractor> extractor,
                 std::vector<std::string> ffmpeg, std::unique_ptr<IdleTimer> idle_timer)
    : server_(std::move(server)),
      own_(std::move(own)),
      extractor_(std::move(extractor)),
      ffmpeg_(std::move(ffmpeg)),
      idle_timer_(std::move(idle_timer)) {
  session_ = GObjectPtr<SoupSession>::Adopt(soup_session_new_with_options(
      "timeout", 30, "idle-timeout", 60, "max-conns", 32, "max-conns-per-host", 12, nullptr));
  SoupServer* raw = server_.get();
  server_signals_.emplace_back(
      raw, g_signal_connect(raw, "request-started", G_CALLBACK(OnRequestStarted), this));
  for (const char* done : {"request-read", "request-finished", "request-aborted"})
    server_signals_.emplace_back(raw, g_signal_connect(raw, done, G_CALLBACK(OnRequestDone), this));
  soup_server_add_early_handler(server_.get(), nullptr, &Service::OnEarlyRequest, this, nullptr);
  soup_server_add_handler(server_.get(), nullptr, &Service::OnRequest, this, nullptr);
  UpdateIdle();
}

Service::~Service() {
  server_signals_.clear();
  head_deadlines_.clear();
  soup_server_remove_handler(server_.get(), nullptr);
  fetches_.clear();
  subtitle_fetches_.clear();
  resolutions_.clear();
}

void Service::OnRequestStarted(SoupServer*, SoupServerMessage* message, gpointer data) {
  auto* self = static_cast<Service*>(data);
  auto held =
      GObjectPtr<SoupServerMessage>::Adopt(static_cast<SoupServerMessage*>(g_object_ref(message)));
  self->head_deadlines_[message] = {std::move(held), AddTimeout(kHeadDeadlineMs, [self, message] {
                                      if (GSocket* socket = soup_server_message_get_socket(message))
                                        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
                                      // Destroys this source and its captures: only the
                                      // local copy may be used after it.
                                      Service* service = self;
                                      service->head_deadlines_.erase(message);
                                      service->UpdateIdle();
                                      return false;
                                    })};
  self->UpdateIdle();
}

void Service::OnRequestDone(SoupServer*, SoupServerMessage* message, gpointer data) {
  auto* self = static_cast<Service*>(data);
  self->head_deadlines_.erase(message);
  self->UpdateIdle();
}

void Service::OnEarlyRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                             gpointer data) {
  auto* self = static_cast<Service*>(data);
  if (!IsOwnHost(self->own_, Header(message, "Host"))) {
    Respond(message, SOUP_STATUS_MISDIRECTED_REQUEST, "text/plain; charset=utf-8",
            "unknown host\n");
    return;
  }
  // Nothing the service serves takes a body; one would only be held in memory.
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  if (encoding == SOUP_ENCODING_CHUNKED || (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
                                            soup_message_headers_get_content_length(headers) > 0)) {
    Respond(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "text/plain; charset=utf-8",
            "no bodies here\n");
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Connection",
                                 "close");
  }
}

void Service::OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer data) {
  auto* self = static_cast<Service*>(data);
  const std::string_view asked(path);
  for (const Route& route : kRoutes) {
    const std::string_view served(route.path);
    const bool below = served.ends_with('/') && asked.starts_with(served);
    if (asked == served || below) {
      (self->*route.serve)(message, below ? asked.substr(served.size()) : std::string_view());
      return;
    }
  }
  RespondPage(message, SOUP_STATUS_NOT_FOUND, MessagePage(Situation::kNotFound));
}

void Service::ServePlayerPage(SoupServerMessage* message, std::string_view rest) {
  const char* method = soup_server_message_get_method(message);
  if (!rest.empty()) {
    RespondPage(message, SOUP_STATUS_NOT_FOUND, MessagePage(Situation::kNotFound));
    return;
  }
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "");
    return;
  }
  const char* query = g_uri_get_query(soup_server_message_get_uri(message));
  const FoundAddress found = FindAddress(query ? query : "");
  switch (found.kind) {
    case FoundAddress::Kind::kNone:
      RespondPage(message, SOUP_STATUS_OK, MessagePage(Situation::kNoAddress));
      return;
    case FoundAddress::Kind::kTooLong:
      RespondPage(message, SOUP_STATUS_OK, MessagePage(Situation::kAddressTooLong));
      return;
    case FoundAddress::Kind::kAddress: {
      g_autoptr(GBytes) script = Resource("player.js");
      g_autoptr(GBytes) style = Resource("player.css");
      const std::string nonce = RandomId();
      RespondPage(message, SOUP_STATUS_OK, PlayerPage(nonce, TextOf(script), TextOf(style)), nonce);
      return;
    }
  }
}

void Service::ServeResolution(SoupServerMessage* message, std::string_view) {
  if (g_strcmp0(soup_server_message_get_method(message), "POST") != 0) {
    Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "");
    return;
  }
  if (!IsFromOwnPage(Header(message, "Host"), Header(message, "Origin"),
                     Header(message, "Sec-Fetch-Site"))) {
    Respond(message, SOUP_STATUS_FORBIDDEN, "text/plain; charset=utf-8", "not from this page\n");
    return;
  }
  const char* query = g_uri_get_query(soup_server_message_get_uri(message));
  const FoundAddress found = FindAddress(query ? query : "");
  if (found.kind != FoundAddress::Kind::kAddress) {
    const Situation situation = found.kind == FoundAddress::Kind::kTooLong
                                    ? Situation::kAddressTooLong
                                    : Situation::kNoAddress;
    Respond(message, SOUP_STATUS_OK, "application/x-ndjson",
            AnswerFor(found.address, Failure{situation}));
    return;
  }
  MakeRoom(0);
  if (auto cached = cache_.find(found.address); cached != cache_.end()) {
    Respond(message, SOUP_STATUS_OK, "application/x-ndjson",
            AnswerFor(found.address, cached->second.resolution));
    return;
  }
  auto pending = std::make_unique<PendingResolution>(*this, message, found.address);
  PendingResolution* started = pending.get();
  resolutions_.push_back(std::move(pending));
  UpdateIdle();
  started->Start();
}

void Service::ServeMedia(SoupServerMessage* message, std::string_view rest) {
  const char* method = soup_server_message_get_method(message);
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "");
    return;
  }
  const auto slash = rest.find('/');
  std::string id(rest.substr(0, slash));
  std::string child(slash == rest.npos ? std::string_view() : rest.substr(slash + 1));
  if (child.starts_with(kSubtitles)) {
    auto fetch = std::make_unique<SubtitleFetch>(*this, message, std::move(id),
                                                 child.substr(kSubtitles.size()));
    SubtitleFetch* started = fetch.get();
    subtitle_fetches_.push_back(std::move(fetch));
    UpdateIdle();
    started->Start();
    return;
  }
  auto fetch = std::make_unique<ProxyFetch>(*this, message, std::move(id), std::move(child));
  ProxyFetch* started = fetch.get();
  fetches_.push_back(std::move(fetch));
  UpdateIdle();
  started->Start();
}

void Service::ServeStatic(SoupServerMessage* message, std::string_view rest) {
  // The player page carries its own script and style; the message pages link the style.
  static constexpr std::pair<const char*, const char*> kFiles[] = {
      {"player.css", "text/css; charset=utf-8"},
      {"hls.min.js", "text/javascript; charset=utf-8"},
  };
  for (const auto& [name, type] : kFiles) {
    if (rest != name) continue;
    g_autoptr(GBytes) data = Resource(name);
    if (!data) break;
    Respond(message, SOUP_STATUS_OK, type, TextOf(data));
    // Built into this program: the same for as long as it runs.
    soup_message_headers_replace(soup_server_message_get_response_headers(message), "Cache-Control",
                                 "max-age=3600");
    return;
  }
  RespondPage(message, SOUP_STATUS_NOT_FOUND, MessagePage(Situation::kNotFound));
}

std::string Service::AnswerFor(const std::string& address, const Outcome& outcome) {
  if (const auto* failure = std::get_if<Failure>(&outcome))
    return JsonLine({{"error", Describe(failure->situation, failure->version)}});
  const auto& resolution = std::get<Resolution>(outcome);
  const std::string id = AddMedia(address, resolution);
  const std::string media = "/media/" + id + "/";
  const bool joined = resolution.kind == StreamKind::kSeparate;
  char duration[G_ASCII_DTOSTR_BUF_SIZE];
  g_ascii_formatd(duration, sizeof duration, "%.3f", resolution.duration);
  auto builder = GObjectPtr<JsonBuilder>::Adopt(json_builder_new());
  JsonBuilder* json = builder.get();
  const auto add = [json](const char* name, const std::string& value) {
    json_builder_set_member_name(json, name);
    json_builder_add_string_value(json, value.c_str());
  };
  json_builder_begin_object(json);
  add("title", resolution.title);
  add("uploader", resolution.uploader);
  add("thumbnail", resolution.thumbnail.empty() ? "" : media + std::string(kThumbnail));
  add("kind", KindName(resolution.kind));
  add("src", "/media/" + id + (joined ? "/" + std::string(kJoined) : ""));
  add("codecs", CodecsOf(resolution));
  add("duration", duration);
  json_builder_set_member_name(json, "live");
  json_builder_add_boolean_value(json, resolution.live);
  json_builder_set_member_name(json, "subtitles");
  json_builder_begin_array(json);
  for (size_t i = 0; i < resolution.subtitles.size(); ++i) {
    json_builder_begin_object(json);
    add("language", resolution.subtitles[i].language);
    add("name", resolution.subtitles[i].name);
    add("src", media + std::string(kSubtitles) + std::to_string(i));
    json_builder_end_object(json);
  }
  json_builder_end_array(json);
  // The heights the page switches between itself; an HLS player reads its own from the playlist.
  json_builder_set_member_name(json, "heights");
  json_builder_begin_array(json);
  const bool own_heights = resolution.kind == StreamKind::kFile || joined;
  for (int i = -1; own_heights && i < static_cast<int>(resolution.other_heights.size()); ++i) {
    const Stream& video = i < 0 ? resolution.streams.front() : resolution.other_heights[i];
    if (video.height <= 0) break;
    json_builder_begin_object(json);
    json_builder_set_member_name(json, "height");
    json_builder_add_int_value(json, video.height);
    const std::string name = joined ? std::string(kJoined) : "height";
    add("src",
        i < 0 ? (joined ? media + name : "/media/" + id) : media + name + "-" + std::to_string(i));
    json_builder_end_object(json);
  }
  json_builder_end_array(json);
  json_builder_set_member_name(json, "chapters");
  json_builder_begin_array(json);
  for (const Chapter& chapter : resolution.chapters) {
    json_builder_begin_object(json);
    add("title", chapter.title);
    json_builder_set_member_name(json, "start");
    json_builder_add_double_value(json, chapter.start);
    json_builder_set_member_name(json, "end");
    json_builder_add_double_value(json, chapter.end);
    json_builder_end_object(json);
  }
  json_builder_end_array(json);
  json_builder_end_object(json);
  return LineOf(json);
}

std::string Service::AddMedia(const std::string& address, const Resolution& resolution) {
  const size_t bytes = FootprintOf(resolution);
  MakeRoom(bytes);
  std::string id = RandomId();
  media_[id] = Media{address, resolution, {}, {}, g_get_monotonic_time() + kMediaLifetime, bytes};
  kept_bytes_ += bytes;
  return id;
}

void Service::Remember(const std::string& address, const Resolution& resolution) {
  const size_t bytes = FootprintOf(resolution);
  if (auto old = cache_.find(address); old != cache_.end()) {
    kept_bytes_ -= old->second.bytes;
    cache_.erase(old);
  }
  MakeRoom(bytes);
  cache_[address] = {resolution, g_get_monotonic_time() + kCacheLifetime, bytes};
  kept_bytes_ += bytes;
}

void Service::MakeRoom(size_t more) {
  const gint64 now = g_get_monotonic_time();
  const auto drop_expired = [&](auto& entries) {
    for (auto entry = entries.begin(); entry != entries.end();) {
      if (entry->second.expires >= now) {
        ++entry;
        continue;
      }
      kept_bytes_ -= entry->second.bytes;
      entry = entries.erase(entry);
    }
  };
  drop_expired(cache_);
  drop_expired(media_);
  const auto oldest = [](auto& entries) {
    return std::min_element(entries.begin(), entries.end(), [](const auto& a, const auto& b) {
      return a.second.expires < b.second.expires;
    });
  };
  while (!cache_.empty() && (cache_.size() >= kMaxCached || kept_bytes_ + more > kKeptBudget)) {
    auto entry = oldest(cache_);
    kept_bytes_ -= entry->second.bytes;
    cache_.erase(entry);
  }
  while (!media_.empty() && (media_.size() >= kMaxMedia || kept_bytes_ + more > kKeptBudget)) {
    auto entry = oldest(media_);
    kept_bytes_ -= entry->second.bytes;
    media_.erase(entry);
  }
}

Service::Media* Service::FindMedia(const std::string& id) {
  auto found = media_.find(id);
  if (found == media_.end()) return nullptr;
  const gint64 now = g_get_monotonic_time();
  if (found->second.expires < now) {
    kept_bytes_ -= found->second.bytes;
    media_.erase(found);
    return nullptr;
  }
  found->second.expires = now + kMediaLifetime;
  return &found->second;
}

std::string Service::ChildPath(const std::string& id, const std::string& absolute) {
  Media* media = FindMedia(id);
  if (!media) return {};
  auto known = media->child_index.find(absolute);
  if (known == media->child_index.end()) {
    const size_t bytes = 2 * absolute.size() + 128;
    if (media->children.size() >= kMaxChildren || absolute.size() > kMaxChildAddress ||
        kept_bytes_ + bytes > kKeptBudget)
      return {};
    const std::string index = std::to_string(media->children.size());
    media->children[index] = absolute;
    known = media->child_index.emplace(absolute, index).first;
    media->bytes += bytes;
    kept_bytes_ += bytes;
  }
  return "/media/" + id + "/" + known->second;
}

void Service::Forget(PendingResolution* pending) {
  resolutions_.remove_if([pending](const auto& owned) { return owned.get() == pending; });
  UpdateIdle();
}

void Service::Forget(SubtitleFetch* fetch) {
  subtitle_fetches_.remove_if([fetch](const auto& owned) { return owned.get() == fetch; });
  UpdateIdle();
}

void Service::Forget(ProxyFetch* fetch) {
  fetches_.remove_if([fetch](const auto& owned) { return owned.get() == fetch; });
  UpdateIdle();
}

void Service::UpdateIdle() {
  if (!idle_timer_) return;
  idle_timer_->Update(!head_deadlines_.empty() || !resolutions_.empty() || !fetches_.empty() ||
                      !subtitle_fetches_.empty());
}

}  // namespace tavrino::service
