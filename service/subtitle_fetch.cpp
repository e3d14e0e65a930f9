/*
 * Answers a page's request for one subtitle of a resolved media with a single WebVTT body. Start
 * finds the media by id_, reads index_ as a decimal position into its subtitles and calls Fetch,
 * which sends a GET carrying the first stream's headers; ReadNext and OnChunk then gather that
 * body into text_ chunk by chunk. When the subtitle is segmented, the first body is parsed as an
 * HLS playlist and each of its segment addresses is fetched in turn, every finished body kept in
 * pieces_ until JoinedWebVtt joins them. Each failure answers through Fail with a status and an
 * empty body.
 */
#include "service/subtitle_fetch.h"

#include <charconv>

#include "ownership/owned_memory.h"
#include "service/playlist.h"
#include "service/read_site_chunk.h"
#include "service/subtitles.h"

namespace tavrino::service {

// One subtitle the page asked for, read whole from the site (for an HLS subtitle playlist, each
// of its pieces in turn) and answered as one WebVTT file.
class SubtitleFetch : public Ongoing {
 public:
  SubtitleFetch(Service& service, SoupServerMessage* message, std::string id, std::string index)
      : Ongoing(service, message), id_(std::move(id)), index_(std::move(index)) {}
  // Cancelling the shared cancellable makes a pending send finish with G_IO_ERROR_CANCELLED, on
  // which the callback returns before it casts its data back to this object.
  ~SubtitleFetch() override { g_cancellable_cancel(cancellable_.get()); }

  void Start() override {
    Service::Media* media = service_.FindMedia(id_);
    if (!media) return Fail(SOUP_STATUS_NOT_FOUND);
    const auto& subtitles = media->resolution.subtitles;
    size_t index = 0;
    const char* end = index_.data() + index_.size();
    // from_chars reads digits only, so "2" gives 2 while "+2", " 2", "2x" and an overflowing
    // number fail one of the checks below; with three subtitles, "3" is past the end and also
    // answers 404.
    const auto [at, error] = std::from_chars(index_.data(), end, index);
    if (index_.empty() || error != std::errc() || at != end || index >= subtitles.size())
      return Fail(SOUP_STATUS_NOT_FOUND);
    const Subtitle& subtitle = subtitles[index];
    // The subtitle is requested with the same headers as the video's first stream, so a site's
    // Referer or cookies reach it too.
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
    // Set after the copied headers so it overrides any Accept-Encoding among them, asking for a
    // body whose bytes are the text itself.
    soup_message_headers_replace(headers, "Accept-Encoding", "identity");
    soup_session_send_async(
        service_.session_.get(), upstream_.get(), G_PRIORITY_DEFAULT, cancellable_.get(),
        [](GObject* session, GAsyncResult* result, gpointer data) {
          g_autoptr(GError) error = nullptr;
          auto body = GObjectPtr<GInputStream>::Adopt(
              soup_session_send_finish(SOUP_SESSION(session), result, &error));
          // Checked before data is used: after cancellation this object may already be destroyed.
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
    ReadSiteChunk(body_.get(), cancellable_.get(), [this](GBytes* bytes) { OnChunk(bytes); });
  }

  void OnChunk(GBytes* bytes) {
    // A null chunk is a failed read; an empty one, handled after the branch below, is the end of
    // the body.
    if (!bytes) return Fail(SOUP_STATUS_BAD_GATEWAY);
    gsize size = 0;
    const auto* data = static_cast<const char*>(g_bytes_get_data(bytes, &size));
    if (size > 0) {
      text_.append(data, size);
      read_ += size;
      // read_ is never reset, so the 8 MiB budget covers the playlist and all its segments
      // together, not each body alone.
      if (read_ > kMaxBytes) return Fail(SOUP_STATUS_BAD_GATEWAY);
      return ReadNext();
    }
    body_.Reset();
    if (playlist_) {
      // Cleared so the segment bodies fetched next are kept as subtitle text; the playlist's own
      // text never reaches pieces_.
      playlist_ = false;
      // Relative segment addresses resolve against this URI, so "zh-0.vtt" listed in
      // ".../subs/zh.m3u8" becomes ".../subs/zh-0.vtt".
      GText base(g_uri_to_string(soup_message_get_uri(upstream_.get())));
      segments_ = PlaylistSegments(text_, base.get());
      if (!IsPlaylist(text_) || segments_.empty() || segments_.size() > kMaxPieces)
        return Fail(SOUP_STATUS_BAD_GATEWAY);
      return Fetch(segments_[next_++]);
    }
    pieces_.push_back(std::move(text_));
    // With three segments, next_ reads 1, 2, 3 as each body ends and the third end answers; an
    // unsegmented subtitle has no segments_ and answers after its one piece.
    if (next_ < segments_.size()) return Fetch(segments_[next_++]);
    Answer(SOUP_STATUS_OK, "text/vtt; charset=utf-8", JoinedWebVtt(pieces_));
  }

  // Releases body_ before answering; the answer carries only the status.
  void Fail(guint status) {
    body_.Reset();
    Answer(status, "text/plain; charset=utf-8", "");
  }

  std::string id_;
  std::string index_;
  Headers headers_;
  // One cancellable serves every send and read of this fetch, so the destructor stops whichever is
  // pending.
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  GObjectPtr<SoupMessage> upstream_;
  GObjectPtr<GInputStream> body_;
  bool playlist_ = false;
  std::string text_;
  size_t read_ = 0;
  std::vector<std::string> segments_;
  size_t next_ = 0;
  std::vector<std::string> pieces_;
};

std::unique_ptr<Ongoing> MakeSubtitleFetch(Service& service, SoupServerMessage* message,
                                           std::string id, std::string index) {
  return std::make_unique<SubtitleFetch>(service, message, std::move(id), std::move(index));
}

}  // namespace tavrino::service
