#include "service/pending_resolution.h"

#include "ownership/signal_connection.h"
#include "ownership/source_handle.h"

namespace tavrino::service {

namespace {

// The page's request is written to this often while yt-dlp works: a page that went away shows
// up as a failed write, which cancels its resolution.
constexpr guint kHeartbeatMs = 200;

}  // namespace

// One page's request for the streams of an address, answered as lines of JSON: blank lines
// while yt-dlp works, then one line with the answer.
class PendingResolution : public Ongoing {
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
  ~PendingResolution() override { g_cancellable_cancel(cancellable_.get()); }
  PendingResolution(const PendingResolution&) = delete;
  PendingResolution& operator=(const PendingResolution&) = delete;

  void Start() override {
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

std::unique_ptr<Ongoing> MakePendingResolution(Service& service, SoupServerMessage* message,
                                               std::string address) {
  return std::make_unique<PendingResolution>(service, message, std::move(address));
}

}  // namespace tavrino::service
