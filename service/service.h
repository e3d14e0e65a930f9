// The HTTPS service: its routes, the resolutions it runs for its page and the media proxy.
#pragma once

#include <libsoup/soup.h>

#include <list>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ownership/gobject_ptr.h"
#include "ownership/signal_connection.h"
#include "ownership/source_handle.h"
#include "service/extractor.h"
#include "service/head_start.h"
#include "service/idle_timer.h"
#include "service/request_checks.h"
#include "service/resolution.h"

namespace tavrino::service {

class PendingResolution;
class Service;
class ProxyFetch;
class SubtitleFetch;

// Below a stream's id on the media route: its picture, its streams joined, and its subtitles by
// their place in the resolution.
inline constexpr std::string_view kThumbnail = "thumbnail";
inline constexpr std::string_view kJoined = "joined";
inline constexpr std::string_view kSubtitles = "subtitles/";

// A request that the service answers over time: a resolution, or a fetch of media or subtitles.
// The service holds it from its start until its message is finished (answered, or its client
// gone), and then forgets it.
class Ongoing {
 public:
  virtual ~Ongoing() = default;
  Ongoing(const Ongoing&) = delete;
  Ongoing& operator=(const Ongoing&) = delete;
  virtual void Start() = 0;

 protected:
  // Holds `message` paused until the answer is ready.
  Ongoing(Service& service, SoupServerMessage* message);
  // Answers the held message with `body`, whole, and lets it go out.
  void Answer(guint status, const char* type, std::string_view body);

  Service& service_;
  GObjectPtr<SoupServerMessage> message_;

 private:
  SignalConnection finished_;
};

class Service {
 public:
  // `ffmpeg` is the command that runs ffmpeg (in its sandbox), arguments to follow.
  // `idle_timer`, when given, is told each time the service becomes busy or idle.
  Service(GObjectPtr<SoupServer> server, OwnHost own, std::unique_ptr<Extractor> extractor,
          std::vector<std::string> ffmpeg, std::unique_ptr<IdleTimer> idle_timer = nullptr);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

 private:
  friend class Ongoing;
  friend class PendingResolution;
  friend class ProxyFetch;
  friend class SubtitleFetch;

  // The resolved streams of one address, reachable by the proxy under an opaque id until it
  // expires.
  struct Media {
    std::string address;
    Resolution resolution;
    std::map<std::string, std::string> children;     // HLS: index -> address its playlists named
    std::map<std::string, std::string> child_index;  // address -> index
    gint64 expires = 0;
    size_t bytes = 0;  // the resolution's and the children's
  };
  struct Cached {
    Resolution resolution;
    gint64 expires = 0;
    size_t bytes = 0;
  };

  // A route: the path it serves (a trailing '/' serves everything below it) and its handler.
  struct Route {
    const char* path;
    void (Service::*serve)(SoupServerMessage*, std::string_view rest);
  };
  static const Route kRoutes[];

  static void OnRequestStarted(SoupServer*, SoupServerMessage* message, gpointer self);
  static void OnRequestDone(SoupServer*, SoupServerMessage* message, gpointer self);
  static void OnEarlyRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                             gpointer self);
  static void OnRequest(SoupServer*, SoupServerMessage* message, const char* path, GHashTable*,
                        gpointer self);

  void ServePlayerPage(SoupServerMessage* message, std::string_view rest);
  void ServeResolution(SoupServerMessage* message, std::string_view rest);
  void ServeMedia(SoupServerMessage* message, std::string_view rest);
  void ServeStatic(SoupServerMessage* message, std::string_view rest);

  // The answer for an address: where the page finds its streams, or the failure's words.
  std::string AnswerFor(const std::string& address, const Outcome& outcome);
  std::string AddMedia(const std::string& address, const Resolution& resolution);
  void Remember(const std::string& address, const Resolution& resolution);
  // Drops the cached resolutions and the streams that expired, then the oldest, until what is
  // kept fits the budget with `more` bytes on top.
  void MakeRoom(size_t more);
  Media* FindMedia(const std::string& id);
  std::string ChildPath(const std::string& id, const std::string& absolute);
  // Starts resolving the address of a player page that is on its way, unless it is known.
  void StartAhead(const std::string& address);
  // The resolution started ahead for `address`, handed over; nullptr when there is none.
  std::unique_ptr<HeadStart> TakeHeadStart(const std::string& address);
  // Holds `request` and starts it.
  void Begin(std::unique_ptr<Ongoing> request);
  void Forget(Ongoing* request);
  // Busy while a client is connected without a request yet, or a resolution or fetch runs.
  void UpdateIdle();

  GObjectPtr<SoupServer> server_;
  GObjectPtr<SoupSession> session_;
  OwnHost own_;
  std::unique_ptr<Extractor> extractor_;
  std::vector<std::string> ffmpeg_;
  std::map<std::string, Cached> cache_;
  std::map<std::string, Media> media_;
  size_t kept_bytes_ = 0;
  std::list<std::unique_ptr<Ongoing>> ongoing_;
  // At most one resolution started ahead of its page's request, dropped when nobody claims it.
  std::unique_ptr<HeadStart> head_start_;
  SourceHandle head_start_expiry_;
  // Requests whose head has not come yet, each held with the time it has left.
  struct HeadDeadline {
    GObjectPtr<SoupServerMessage> message;
    SourceHandle timeout;
  };
  std::map<SoupServerMessage*, HeadDeadline> head_deadlines_;
  std::vector<SignalConnection> server_signals_;
  std::unique_ptr<IdleTimer> idle_timer_;
};

}  // namespace tavrino::service
