#include "service/pending_resolution.h"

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
  PendingResolution(Service& service, SoupServerMessage* message, std::string address,
                    std::unique_ptr<HeadStart> head_start)
      : Ongoing(service, message),
        address_(std::move(address)),
        head_start_(std::move(head_start)) {
    soup_server_message_set_status(message, SOUP_STATUS_OK, nullptr);
    SoupMessageHeaders* headers = soup_server_message_get_response_headers(message);
    soup_message_headers_set_encoding(headers, SOUP_ENCODING_CHUNKED);
    soup_message_headers_set_content_type(headers, "application/x-ndjson", nullptr);
    soup_message_headers_replace(headers, "Cache-Control", "no-store");
    soup_message_body_set_accumulate(soup_server_message_get_response_body(message), FALSE);
    heartbeat_ = AddTimeout(kHeartbeatMs, [this] {
      Write("\n");
      return true;
    });
  }
  ~PendingResolution() override { g_cancellable_cancel(cancellable_.get()); }

  void Start() override {
    auto answer = [this](Outcome outcome) {
      heartbeat_.reset();
      if (auto* resolution = std::get_if<Resolution>(&outcome))
        service_.Remember(address_, *resolution);
      Write(service_.AnswerFor(address_, outcome));
      soup_message_body_complete(soup_server_message_get_response_body(message_.get()));
      soup_server_message_unpause(message_.get());
    };
    if (head_start_) {
      head_start_->Claim(std::move(answer));
    } else {
      service_.extractor_->Resolve(address_, cancellable_.get(), std::move(answer));
    }
  }

 private:
  void Write(std::string_view text) {
    soup_message_body_append(soup_server_message_get_response_body(message_.get()),
                             SOUP_MEMORY_COPY, text.data(), text.size());
    soup_server_message_unpause(message_.get());
  }

  std::string address_;
  std::unique_ptr<HeadStart> head_start_;  // stops its run when the page goes
  GObjectPtr<GCancellable> cancellable_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  SourceHandle heartbeat_;
};

std::unique_ptr<Ongoing> MakePendingResolution(Service& service, SoupServerMessage* message,
                                               std::string address,
                                               std::unique_ptr<HeadStart> head_start) {
  return std::make_unique<PendingResolution>(service, message, std::move(address),
                                             std::move(head_start));
}

}  // namespace tavrino::service
