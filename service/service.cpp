/*
 * Runs the HTTP side of the service on one SoupServer. An early handler turns away foreign hosts
 * and request bodies, then OnRequest dispatches by path to four route handlers. Answers that take
 * time (a resolution, a media or subtitle fetch) become Ongoing objects held in `ongoing_` until
 * their message finishes. A player page may start its resolution ahead, which the page's later
 * request claims. Resolutions are cached by address, and handed-out stream ids map to Media
 * entries. Both share one byte budget that MakeRoom enforces. Every change to pending heads,
 * running work or the head start is reported through UpdateIdle.
 */
#include "service/service.h"

#include <json-glib/json-glib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/random.h>

#include <algorithm>

#include "ownership/owned_memory.h"
#include "ownership/signal_connection.h"
#include "ownership/source_handle.h"
#include "service/find_address.h"
#include "service/pages.h"
#include "service/pending_resolution.h"
#include "service/playlist.h"
#include "service/proxy_fetch.h"
#include "service/respond.h"
#include "service/subtitle_fetch.h"

namespace tavrino::service {

namespace {

// The same address again within this time is answered from memory.
constexpr gint64 kCacheLifetime = 5 * 60 * G_TIME_SPAN_SECOND;
// MakeRoom evicts while the count is at this limit, so the entry Remember adds right after leaves
// at most this many cached.
constexpr size_t kMaxCached = 64;
// What the cache and the streams' ids keep, all told: a hostile site's megabytes of segments or
// playlists push older entries out instead of growing the service.
constexpr size_t kKeptBudget = 64 * 1024 * 1024;
// A playlist-named address longer than this gets no child path from ChildPath.
constexpr size_t kMaxChildAddress = 8 * 1024;
// How long a resolution started with the player page waits for the page to ask for it: the page
// asks within milliseconds; a view that went elsewhere never does.
constexpr guint kHeadStartClaimMs = 1000;
// A stream's id stays valid this long after its last use; sites' own addresses expire too.
constexpr gint64 kMediaLifetime = 60 * 60 * G_TIME_SPAN_SECOND;
// AddMedia's MakeRoom keeps the number of stream ids at or below this in the same way as the
// cache.
constexpr size_t kMaxMedia = 128;
// The most child addresses one stream id may register; ChildPath returns an empty path beyond it.
constexpr size_t kMaxChildren = 100'000;
// A client has this long for a request's head, from the connection (or the previous answer) on;
// one that dawdles, or sits idle between requests, is cut off.
constexpr guint kHeadDeadlineMs = 10'000;

// A file compiled into the program; the bytes hold its text.
GBytes* Resource(const char* name) {
  // A null result means the name is not compiled in; the caller owns and unrefs the bytes.
  const std::string path = "/tavrino/service/" + std::string(name);
  return g_resources_lookup_data(path.c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr);
}

std::string_view TextOf(GBytes* bytes) {
  // A missing resource reads as empty text. The view is valid only while `bytes` is alive.
  if (!bytes) return {};
  gsize size = 0;
  const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
  return {data, size};
}

std::string RandomId() {
  unsigned char bytes[16];
  // With flags 0, getrandom waits until the kernel's pool is ready; a short read or failure aborts
  // the program.
  if (getrandom(bytes, sizeof bytes, 0) != sizeof bytes) g_error("no random bytes");
  std::string id;
  for (unsigned char byte : bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    // Each byte becomes two lowercase hex digits, high nibble first: 0xa7 gives "a7", so 16 bytes
    // give 32 characters.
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

// For {{"error", "x"}} this returns {"error":"x"} followed by a newline, one line of the NDJSON
// answer.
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
      // Segment streams reach the page as playlists the service builds (see AnswerFor), so the
      // page plays them as HLS.
      return "hls";
  }
  // Reached only for a value outside the enumerators.
  return "file";
}

}  // namespace

// OnRequest takes the first match. Paths with a trailing '/' serve everything below them;
// "/api/resolve" matches only exactly.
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
  // This session makes the service's own outgoing requests. The timeouts are in seconds, and the
  // connection limits bound what one page can open to sites.
  session_ = GObjectPtr<SoupSession>::Adopt(soup_session_new_with_options(
      "timeout", 30, "idle-timeout", 60, "max-conns", 32, "max-conns-per-host", 12, nullptr));
  SoupServer* raw = server_.get();
  server_signals_.emplace_back(
      raw, g_signal_connect(raw, "request-started", G_CALLBACK(OnRequestStarted), this));
  // Any of these ends the wait for a request's head; the deadline entry is erased on whichever
  // comes first.
  for (const char* done : {"request-read", "request-finished", "request-aborted"})
    server_signals_.emplace_back(raw, g_signal_connect(raw, done, G_CALLBACK(OnRequestDone), this));
  // A null path registers both handlers for every path; the early one runs once the head is read.
  soup_server_add_early_handler(server_.get(), nullptr, &Service::OnEarlyRequest, this, nullptr);
  soup_server_add_handler(server_.get(), nullptr, &Service::OnRequest, this, nullptr);
  // Reports the starting state (nothing pending) to the idle timer.
  UpdateIdle();
}

Service::~Service() {
  // The signals are disconnected first so that clearing the maps below cannot reach
  // OnRequestStarted or OnRequestDone on a half-destroyed service.
  server_signals_.clear();
  head_deadlines_.clear();
  soup_server_remove_handler(server_.get(), nullptr);
  ongoing_.clear();
}

void Service::OnRequestStarted(SoupServer*, SoupServerMessage* message, gpointer data) {
  auto* self = static_cast<Service*>(data);
  // Answers go out in pieces (the head, then the body; the resolution's lines over time): with
  // Nagle's algorithm a small piece waits for the client's delayed acknowledgement of the one
  // before, up to 200 ms on a kept-alive connection. Not a TCP socket (systemd may hand over
  // another kind): nothing to change.
  if (GSocket* socket = soup_server_message_get_socket(message))
    g_socket_set_option(socket, IPPROTO_TCP, TCP_NODELAY, 1, nullptr);
  // The extra reference keeps the message, used both as the map key and inside the timeout, alive
  // until its entry is erased.
  auto held =
      GObjectPtr<SoupServerMessage>::Adopt(static_cast<SoupServerMessage*>(g_object_ref(message)));
  // When the deadline passes, shutting the socket both ways ends the connection, and the entry
  // removes itself.
  self->head_deadlines_[message] = {std::move(held), AddTimeout(kHeadDeadlineMs, [self, message] {
                                      if (GSocket* socket = soup_server_message_get_socket(message))
                                        g_socket_shutdown(socket, TRUE, TRUE, nullptr);
                                      // Destroys this source and its captures: only the
                                      // local copy may be used after it.
                                      Service* service = self;
                                      service->head_deadlines_.erase(message);
                                      service->UpdateIdle();
                                      // Returning false ends the source, so it runs only once.
                                      return false;
                                    })};
  self->UpdateIdle();
}

void Service::OnRequestDone(SoupServer*, SoupServerMessage* message, gpointer data) {
  auto* self = static_cast<Service*>(data);
  // This runs for each of the three signals, so later calls find nothing; erasing an absent key
  // does nothing.
  self->head_deadlines_.erase(message);
  self->UpdateIdle();
}

void Service::OnEarlyRequest(SoupServer*, SoupServerMessage* message, const char*, GHashTable*,
                             gpointer data) {
  auto* self = static_cast<Service*>(data);
  // Setting a status in the early handler answers the request without reaching OnRequest.
  if (!IsOwnHost(self->own_, Header(message, "Host"))) {
    Respond(message, SOUP_STATUS_MISDIRECTED_REQUEST, "text/plain; charset=utf-8",
            "unknown host\n");
    return;
  }
  // Nothing the service serves takes a body; one would only be held in memory.
  SoupMessageHeaders* headers = soup_server_message_get_request_headers(message);
  const SoupEncoding encoding = soup_message_headers_get_encoding(headers);
  // A chunked request counts as having a body even with no size, while Content-Length 0 passes, so
  // a POST to /api/resolve with no body is served.
  if (encoding == SOUP_ENCODING_CHUNKED || (encoding == SOUP_ENCODING_CONTENT_LENGTH &&
                                            soup_message_headers_get_content_length(headers) > 0)) {
    Respond(message, SOUP_STATUS_REQUEST_ENTITY_TOO_LARGE, "text/plain; charset=utf-8",
            "no bodies here\n");
    // Closing the connection keeps an unread body from being parsed as the next request.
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
    // "/media/abc/thumbnail" matches "/media/" with rest "abc/thumbnail". "/webcloud" without its
    // slash and "/api/resolve/x" match nothing and get the 404 page.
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
  // Only "/webcloud/" itself is the player page; any path below it is not found.
  if (!rest.empty()) {
    RespondPage(message, SOUP_STATUS_NOT_FOUND, MessagePage(Situation::kNotFound));
    return;
  }
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "");
    return;
  }
  const char* query = g_uri_get_query(soup_server_message_get_uri(message));
  // The address to play comes from the query string; a missing query is searched as empty.
  const FoundAddress found = FindAddress(query ? query : "");
  switch (found.kind) {
    case FoundAddress::Kind::kNone:
      // Message pages are sent with status 200 and no nonce, so no inline script or style runs on
      // them.
      RespondPage(message, SOUP_STATUS_OK, MessagePage(Situation::kNoAddress));
      return;
    case FoundAddress::Kind::kTooLong:
      RespondPage(message, SOUP_STATUS_OK, MessagePage(Situation::kAddressTooLong));
      return;
    case FoundAddress::Kind::kAddress: {
      g_autoptr(GBytes) script = Resource("player.js");
      g_autoptr(GBytes) style = Resource("player.css");
      // A fresh nonce for each page means only the inline pieces of this one answer may run.
      const std::string nonce = RandomId();
      RespondPage(message, SOUP_STATUS_OK, PlayerPage(nonce, TextOf(script), TextOf(style)), nonce);
      // The page asks for the resolution once its script runs, some 20 ms from now: for a
      // navigation of the user's own, the work starts at once.
      if (g_strcmp0(method, "GET") == 0 &&
          IsOwnNavigation(Header(message, "Sec-Fetch-Site"), Header(message, "Sec-Fetch-Mode"),
                          Header(message, "Sec-Fetch-Dest")))
        StartAhead(found.address);
      return;
    }
  }
}

void Service::ServeResolution(SoupServerMessage* message, std::string_view) {
  // Only POST is accepted. Together with the Origin and Sec-Fetch-Site checks below, this keeps
  // the resolution route to requests from the service's own page.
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
    // Failures still answer 200; the page reads the "error" member of the single line.
    Respond(message, SOUP_STATUS_OK, "application/x-ndjson",
            AnswerFor(found.address, Failure{situation}));
    return;
  }
  // Dropping expired entries first keeps a stale resolution from being answered from the cache.
  MakeRoom(0);
  if (auto cached = cache_.find(found.address); cached != cache_.end()) {
    Respond(message, SOUP_STATUS_OK, "application/x-ndjson",
            AnswerFor(found.address, cached->second.resolution));
    return;
  }
  // When this address was started ahead, the running work is handed to the pending resolution;
  // otherwise it gets nullptr.
  Begin(MakePendingResolution(*this, message, found.address, TakeHeadStart(found.address)));
}

void Service::StartAhead(const std::string& address) {
  MakeRoom(0);
  // An address already cached needs no early work; its resolution request is answered from memory.
  if (cache_.contains(address)) return;
  // Another address replaces the one before: the user moved on from it.
  if (!head_start_ || head_start_->address() != address)
    head_start_ = std::make_unique<HeadStart>(*extractor_, address);
  // Each player page served for this address restarts the one-second window for its resolution
  // request to claim the work.
  head_start_expiry_ = AddTimeout(kHeadStartClaimMs, [this] {
    // Destroys this source and its captures: only the local copy may be used after it.
    Service* service = this;
    service->head_start_.reset();
    service->head_start_expiry_.reset();
    service->UpdateIdle();
    return false;
  });
  UpdateIdle();
}

std::unique_ptr<HeadStart> Service::TakeHeadStart(const std::string& address) {
  if (!head_start_ || head_start_->address() != address) return nullptr;
  // Cancels the expiry before the work is handed over, so the timeout cannot drop it afterwards.
  head_start_expiry_.reset();
  UpdateIdle();
  return std::move(head_start_);
}

void Service::ServeMedia(SoupServerMessage* message, std::string_view rest) {
  const char* method = soup_server_message_get_method(message);
  if (g_strcmp0(method, "GET") != 0 && g_strcmp0(method, "HEAD") != 0) {
    Respond(message, SOUP_STATUS_METHOD_NOT_ALLOWED, "text/plain; charset=utf-8", "");
    return;
  }
  // For rest "abc/subtitles/2" the id is "abc" and the subtitle fetch gets "2". For rest "abc" the
  // child is empty and the proxy fetch serves the main stream.
  const auto slash = rest.find('/');
  std::string id(rest.substr(0, slash));
  std::string child(slash == rest.npos ? std::string_view() : rest.substr(slash + 1));
  if (child.starts_with(kSubtitles)) {
    Begin(MakeSubtitleFetch(*this, message, std::move(id), child.substr(kSubtitles.size())));
    return;
  }
  Begin(MakeProxyFetch(*this, message, std::move(id), std::move(child)));
}

void Service::ServeStatic(SoupServerMessage* message, std::string_view rest) {
  // The player page carries its own script and style; the message pages link the style.
  static constexpr std::pair<const char*, const char*> kFiles[] = {
      {"player.css", "text/css; charset=utf-8"},
      {"hls.min.js", "text/javascript; charset=utf-8"},
  };
  for (const auto& [name, type] : kFiles) {
    // Only these exact names are served; any other rest falls through to the 404 page.
    if (rest != name) continue;
    g_autoptr(GBytes) data = Resource(name);
    // A name not compiled in also gets the 404 page.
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
  // Each answer mints a new id, even for a cached resolution, so one address may have several live
  // Media entries.
  const std::string id = AddMedia(address, resolution);
  const std::string media = "/media/" + id + "/";
  // For separate video and audio streams the page plays the joined output under "joined".
  const bool joined = resolution.kind == StreamKind::kSeparate;
  char duration[G_ASCII_DTOSTR_BUF_SIZE];
  // g_ascii_formatd always writes '.' whatever the locale: a duration of 12.5 becomes "12.500",
  // sent as a string.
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
  // An empty thumbnail stays empty rather than naming a path that has no picture.
  add("thumbnail", resolution.thumbnail.empty() ? "" : media + std::string(kThumbnail));
  add("kind", KindName(resolution.kind));
  // With id "abc" this is "/media/abc/joined" for separate streams and "/media/abc" otherwise.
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
    // Subtitles are addressed by their place in the list, such as "/media/abc/subtitles/0".
    add("src", media + std::string(kSubtitles) + std::to_string(i));
    json_builder_end_object(json);
  }
  json_builder_end_array(json);
  // The heights the page switches between itself; an HLS player reads its own from the playlist.
  json_builder_set_member_name(json, "heights");
  json_builder_begin_array(json);
  const bool own_heights = resolution.kind == StreamKind::kFile || joined;
  // i = -1 stands for the first stream, then each entry of other_heights; the list stops at the
  // first stream without a known height. For a file with id "abc" the sources are "/media/abc",
  // "/media/abc/height-0", and so on; joined streams give "/media/abc/joined",
  // "/media/abc/joined-0".
  for (int i = -1; own_heights && i < static_cast<int>(resolution.other_heights.size()); ++i) {
    // Reading streams.front() needs at least one stream whenever the kind is file or separate.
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
  // hls.js takes the first playlists of DASH segments from here rather than asking for them.
  if (resolution.kind == StreamKind::kSegments) {
    json_builder_set_member_name(json, "playlists");
    json_builder_begin_object(json);
    // "" is the master playlist, keyed "/media/abc"; the video and audio playlists are keyed
    // "/media/abc/video.m3u8" and "/media/abc/audio.m3u8". Any the resolution does not yield are
    // left out.
    for (const std::string child : {"", "video.m3u8", "audio.m3u8"}) {
      const auto playlist =
          SegmentsPlaylist(resolution, media, child,
                           [&](const std::string& absolute) { return ChildPath(id, absolute); });
      if (!playlist) continue;
      json_builder_set_member_name(
          json, child.empty() ? ("/media/" + id).c_str() : (media + child).c_str());
      json_builder_add_string_value(json, playlist->c_str());
    }
    json_builder_end_object(json);
  }
  json_builder_end_object(json);
  return LineOf(json);
}

std::string Service::AddMedia(const std::string& address, const Resolution& resolution) {
  // Room is made before the id is minted, so the new entry's bytes fit the budget.
  const size_t bytes = FootprintOf(resolution);
  MakeRoom(bytes);
  std::string id = RandomId();
  // A new stream id starts with no child addresses and lives an hour from now, renewed by each use
  // in FindMedia.
  media_[id] = Media{address, resolution, {}, {}, g_get_monotonic_time() + kMediaLifetime, bytes};
  kept_bytes_ += bytes;
  return id;
}

void Service::Remember(const std::string& address, const Resolution& resolution) {
  const size_t bytes = FootprintOf(resolution);
  // Replacing an entry subtracts its bytes first, so the address is not counted twice.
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
      // An entry whose expiry equals now is still kept.
      if (entry->second.expires >= now) {
        ++entry;
        continue;
      }
      // Every removal subtracts its bytes, which keeps `kept_bytes_` equal to the sum over both
      // maps.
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
  // Cached resolutions go first; streams are evicted only once the cache is empty and it is still
  // too full. With a 64 MiB budget, 63 MiB kept and 2 MiB more, the soonest-expiring entries go
  // until the total fits.
  while (!cache_.empty() && (cache_.size() >= kMaxCached || kept_bytes_ + more > kKeptBudget)) {
    auto entry = oldest(cache_);
    kept_bytes_ -= entry->second.bytes;
    cache_.erase(entry);
  }
  // Since each use renews a stream's expiry, the soonest to expire is the least recently used.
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
  // An expired id is removed the moment it is looked up, not only by MakeRoom.
  if (found->second.expires < now) {
    kept_bytes_ -= found->second.bytes;
    media_.erase(found);
    return nullptr;
  }
  // Each lookup extends the id's lifetime by another hour.
  found->second.expires = now + kMediaLifetime;
  return &found->second;
}

std::string Service::ChildPath(const std::string& id, const std::string& absolute) {
  Media* media = FindMedia(id);
  if (!media) return {};
  auto known = media->child_index.find(absolute);
  if (known == media->child_index.end()) {
    // An estimate for the address, which is kept in both maps, plus fixed overhead. A 100-byte
    // address counts 328 bytes.
    const size_t bytes = 2 * absolute.size() + 128;
    // Past any limit the address gets an empty path, and nothing is added or counted.
    if (media->children.size() >= kMaxChildren || absolute.size() > kMaxChildAddress ||
        kept_bytes_ + bytes > kKeptBudget)
      return {};
    // Indexes are the decimal count at registration, "0", "1" and so on. Nothing here removes
    // children, so no index is reused.
    const std::string index = std::to_string(media->children.size());
    media->children[index] = absolute;
    known = media->child_index.emplace(absolute, index).first;
    media->bytes += bytes;
    kept_bytes_ += bytes;
  }
  // A repeated address gets the same path, such as "/media/abc/3".
  return "/media/" + id + "/" + known->second;
}

Ongoing::Ongoing(Service& service, SoupServerMessage* message)
    : service_(service),
      message_(GObjectPtr<SoupServerMessage>::Adopt(
          static_cast<SoupServerMessage*>(g_object_ref(message)))) {
  // "finished" comes when the answer is sent or the client is gone. Forget then destroys this
  // object.
  finished_ =
      SignalConnection(message, g_signal_connect(message, "finished",
                                                 G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                                                   auto* request = static_cast<Ongoing*>(self);
                                                   // Disconnecting must come first, because Forget
                                                   // destroys the object that owns `finished_`.
                                                   request->finished_.Disconnect();
                                                   request->service_.Forget(request);
                                                 }),
                                                 this));
  // Pausing keeps libsoup from sending an empty answer when the handler returns before the work is
  // done.
  soup_server_message_pause(message);
}

void Ongoing::Answer(guint status, const char* type, std::string_view body) {
  Respond(message_.get(), status, type, body);
  // The response is set before unpausing, so the message goes out with it.
  soup_server_message_unpause(message_.get());
}

void Service::Begin(std::unique_ptr<Ongoing> request) {
  Ongoing* started = request.get();
  // The request is held before Start, so a Start that finishes at once still finds itself in the
  // list when Forget runs.
  ongoing_.push_back(std::move(request));
  UpdateIdle();
  started->Start();
}

void Service::Forget(Ongoing* request) {
  // A pointer that is not held leaves the list unchanged.
  ongoing_.remove_if([request](const auto& owned) { return owned.get() == request; });
  UpdateIdle();
}

void Service::UpdateIdle() {
  if (!idle_timer_) return;
  // Busy while any head is pending, any request is ongoing, or a head start is held.
  idle_timer_->Update(!head_deadlines_.empty() || !ongoing_.empty() || head_start_);
}

}  // namespace tavrino::service
