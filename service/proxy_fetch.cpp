/*
 * ProxyFetch answers one request for /media/ID/CHILD. It finds the media the service keeps under
 * the id, then chooses one of three ways: answer a playlist made here for DASH segments, run
 * ffmpeg to join separate video and audio, or fetch an address from the site and relay it.
 * Relaying is paced by the server message's "wrote-chunk" signal: each chunk written calls
 * ReadNext, which reads one more, so at most one read is in flight. HLS playlists from the site
 * are read whole instead, rewritten and answered at once. A 403 or 410 from the site leads to one
 * new resolution and a fresh Start.
 */
#include "service/proxy_fetch.h"

#include "ownership/owned_memory.h"
#include "ownership/signal_connection.h"
#include "service/join.h"
#include "service/numbered_name.h"
#include "service/playlist.h"
#include "service/read_site_chunk.h"
#include "service/respond.h"

namespace tavrino::service {

namespace {

// The most text kept while a playlist is read whole; anything longer is answered with 502.
constexpr gsize kMaxPlaylist = 4 * 1024 * 1024;

}  // namespace

// One request of the view for media, fetched from the site with the headers yt-dlp named and
// passed on as it arrives, one chunk in flight at a time.
class ProxyFetch : public Ongoing {
 public:
  ProxyFetch(Service& service, SoupServerMessage* message, std::string id, std::string child)
      : Ongoing(service, message), id_(std::move(id)), child_(std::move(child)) {
    // "wrote-chunk" fires after libsoup has written a chunk of the response, and only then is the
    // next chunk read, so the site is read no faster than the page takes the data.
    wrote_ = SignalConnection(
        message,
        g_signal_connect(message, "wrote-chunk", G_CALLBACK(+[](SoupServerMessage*, gpointer self) {
                           static_cast<ProxyFetch*>(self)->ReadNext();
                         }),
                         this));
  }
  ~ProxyFetch() override {
    // Cancelling makes a pending send or read finish as cancelled, and OnSent returns on that
    // before it touches the object; a running ffmpeg is killed.
    g_cancellable_cancel(cancellable_.get());
    if (joiner_) g_subprocess_force_exit(joiner_.get());
  }

  void Start() override {
    Service::Media* media = service_.FindMedia(id_);
    // Each later case uses `media`, so an unknown id ends here.
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    // The thumbnail child is served only when the resolution has a thumbnail address; without one,
    // the name falls through to the cases below.
    const bool thumbnail = child_ == kThumbnail && !media->resolution.thumbnail.empty();
    // A child of a segments resolution that SegmentsPlaylist does not name, such as a fragment's
    // address, falls through to the children lookup.
    if (!thumbnail && media->resolution.kind == StreamKind::kSegments &&
        AnswerSegmentsPlaylist(*media))
      return;
    if (!thumbnail && media->resolution.kind == StreamKind::kSeparate) return StartJoin(*media);
    const Stream* stream = nullptr;
    std::string url;
    if (thumbnail) {
      // The thumbnail is fetched with the headers of the first stream.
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
    // The page's Range and If-Range are passed on so that seeking works against the site.
    for (const char* name : {"Range", "If-Range"}) {
      const std::string value = Header(message_.get(), name);
      if (!value.empty()) soup_message_headers_replace(headers, name, value.c_str());
    }
    // Asks for the body unencoded, so the relayed bytes, Content-Length and Content-Range all
    // describe the same bytes.
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    soup_session_send_async(service_.session_.get(), upstream_.get(), G_PRIORITY_DEFAULT,
                            cancellable_.get(), &ProxyFetch::OnSent, this);
  }

 private:
  // The two streams come as one from ffmpeg, copied, from the time the page asks for on.
  void StartJoin(const Service::Media& media) {
    const auto& others = media.resolution.other_heights;
    const auto other = NumberIn(child_, "joined-", "", others.size());
    // "joined" takes the first stream as the video, and "joined-N" takes other_heights[N].
    if (child_ != kJoined && !other) return Fail(SOUP_STATUS_NOT_FOUND);
    const Stream& video = other ? others[*other] : media.resolution.streams.front();
    const char* query = g_uri_get_query(soup_server_message_get_uri(message_.get()));
    std::vector<std::string> command = service_.ffmpeg_;
    // The start time comes from the page's query, and the command starts with the service's ffmpeg
    // words.
    for (auto& argument : JoinArguments(video, media.resolution, StartOf(query)))
      command.push_back(std::move(argument));
    std::vector<const char*> argv;
    for (const auto& word : command) argv.push_back(word.c_str());
    // g_subprocess_newv needs the NULL at the end; the pointers stay valid because `command`
    // outlives the call.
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
    // Chunked because the joined length is not known in advance.
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message_.get()), FALSE);
    // A HEAD gets only the headers, and nothing is read from ffmpeg.
    if (g_strcmp0(soup_server_message_get_method(message_.get()), "HEAD") == 0) {
      soup_message_body_complete(soup_server_message_get_response_body(message_.get()));
      soup_server_message_unpause(message_.get());
      return;
    }
    body_ = GObjectPtr<GInputStream>::Adopt(
        G_INPUT_STREAM(g_object_ref(g_subprocess_get_stdout_pipe(joiner_.get()))));
    ReadNext();
  }

  // The playlists that hls.js reads for DASH segments are made here, not fetched.
  bool AnswerSegmentsPlaylist(const Service::Media& media) {
    const auto playlist = SegmentsPlaylist(
        media.resolution, "/media/" + id_ + "/", child_,
        [this](const std::string& absolute) { return service_.ChildPath(id_, absolute); });
    if (!playlist) return false;
    Answer(SOUP_STATUS_OK, "application/vnd.apple.mpegurl", *playlist);
    return true;
  }

  static void OnSent(GObject* session, GAsyncResult* result, gpointer data) {
    g_autoptr(GError) error = nullptr;
    auto body = GObjectPtr<GInputStream>::Adopt(
        soup_session_send_finish(SOUP_SESSION(session), result, &error));
    // On cancellation `data` may point at an object already destroyed, so it is not cast or used.
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
    auto* fetch = static_cast<ProxyFetch*>(data);
    // A stream is returned for any HTTP status, and the status is judged in OnResponse; null means
    // the exchange itself failed.
    if (!body) return fetch->Fail(SOUP_STATUS_BAD_GATEWAY);
    fetch->body_ = std::move(body);
    fetch->OnResponse();
  }

  void OnResponse() {
    const guint status = soup_message_get_status(upstream_.get());
    // Looked up again because the media may be gone after the wait.
    Service::Media* media = service_.FindMedia(id_);
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    // Once per request: after one new resolution, a second 403 or 410 is not passed on and becomes
    // 502.
    if ((status == SOUP_STATUS_FORBIDDEN || status == SOUP_STATUS_GONE) && !re_resolved_)
      return ResolveAgain(*media);
    SoupMessageHeaders* upstream_headers = soup_message_get_response_headers(upstream_.get());
    const char* type = soup_message_headers_get_content_type(upstream_headers, nullptr);
    // Covers types such as "application/vnd.apple.mpegurl" and "audio/x-mpegURL".
    const bool playlist_type =
        type && (g_str_has_suffix(type, "mpegurl") || g_str_has_suffix(type, "mpegURL"));
    // Served under the service's own origin: a "picture" must be one, never a page.
    if (child_ == kThumbnail && !(type && g_str_has_prefix(type, "image/")))
      return Fail(SOUP_STATUS_BAD_GATEWAY);
    // For HLS, a successful body is read whole as a playlist when its type says so, when it is the
    // main address, or when it is text/plain; AnswerPlaylist then checks that it really is one.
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
    // Content-Length is copied only when the site sent one; otherwise the answer is chunked.
    if (soup_message_headers_get_encoding(upstream_headers) == SOUP_ENCODING_CONTENT_LENGTH) {
      soup_message_headers_set_content_length(headers, length);
    } else {
      soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    }
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message_.get()), FALSE);
    if (!SOUP_STATUS_IS_SUCCESSFUL(status) ||
        g_strcmp0(soup_server_message_get_method(message_.get()), "HEAD") == 0) {
      // A failed status sends no body, so its length is set to 0.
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
    // Drops the refused response's body so that no read starts on it.
    body_.Reset();
    service_.extractor_->Resolve(media.address, cancellable_.get(), [this](Outcome outcome) {
      Service::Media* again = service_.FindMedia(id_);
      auto* resolution = std::get_if<Resolution>(&outcome);
      // A new resolution of a different kind would not match the children already handed out, so
      // it is refused.
      if (!again || !resolution || resolution->kind != again->resolution.kind)
        return Fail(SOUP_STATUS_BAD_GATEWAY);
      const size_t before = FootprintOf(again->resolution);
      const size_t after = FootprintOf(*resolution);
      // Swaps the old footprint for the new one in both counts: bytes of 5000 with 1200 before and
      // 1500 after become 5300, and kept_bytes_ changes by the same 300.
      again->bytes = again->bytes - before + after;
      service_.kept_bytes_ = service_.kept_bytes_ - before + after;
      again->resolution = *resolution;
      // Starts over with the new addresses, and re_resolved_ stays set.
      Start();
    });
  }

  void ReadNext() {
    // Nothing to read before a body exists, after it has been dropped, or while a read is still in
    // flight.
    if (!body_ || reading_) return;
    reading_ = true;
    ReadSiteChunk(body_.get(), cancellable_.get(), [this](GBytes* bytes) { OnChunk(bytes); });
  }

  void OnChunk(GBytes* bytes) {
    reading_ = false;
    SoupMessageBody* body = soup_server_message_get_response_body(message_.get());
    // A null or empty chunk marks the end of the body.
    const bool end = !bytes || g_bytes_get_size(bytes) == 0;
    if (playlist_) {
      if (!end) {
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
        playlist_text_.append(data, size);
        if (playlist_text_.size() > kMaxPlaylist) return Fail(SOUP_STATUS_BAD_GATEWAY);
        // While a playlist is read, nothing is written to the page, so no "wrote-chunk" comes and
        // the next read starts here.
        return ReadNext();
      }
      return AnswerPlaylist();
    }
    if (end) {
      soup_message_body_complete(body);
    } else {
      soup_message_body_append_bytes(body, bytes);
    }
    // Resuming the message writes the chunk, and its "wrote-chunk" then calls ReadNext.
    soup_server_message_unpause(message_.get());
  }

  void AnswerPlaylist() {
    if (!IsPlaylist(playlist_text_)) return Fail(SOUP_STATUS_BAD_GATEWAY);
    // Relative addresses in the playlist are resolved against the upstream message's own address.
    GUri* final_uri = soup_message_get_uri(upstream_.get());
    GText base(g_uri_to_string(final_uri));
    const std::string rewritten = RewritePlaylist(
        playlist_text_, base.get(),
        [this](const std::string& absolute) { return service_.ChildPath(id_, absolute); });
    Answer(SOUP_STATUS_OK, "application/vnd.apple.mpegurl", rewritten);
  }

  void Fail(guint status) {
    // Dropping the body means any later "wrote-chunk" reads nothing.
    body_.Reset();
    Answer(status, "text/plain; charset=utf-8", "");
  }

  std::string id_;
  std::string child_;
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<SoupMessage> upstream_;
  // Either the site's response or ffmpeg's output.
  GObjectPtr<GInputStream> body_;
  SignalConnection wrote_;
  // Whether a chunk read is in flight.
  bool reading_ = false;
  // Set when the response is an HLS playlist that is read whole and rewritten rather than relayed.
  bool playlist_ = false;
  bool re_resolved_ = false;
  // The running ffmpeg of a join, if any.
  GObjectPtr<GSubprocess> joiner_;
  std::string playlist_text_;
};

std::unique_ptr<Ongoing> MakeProxyFetch(Service& service, SoupServerMessage* message,
                                        std::string id, std::string child) {
  return std::make_unique<ProxyFetch>(service, message, std::move(id), std::move(child));
}

}  // namespace tavrino::service
