#include "playback/hung_page_rescue.h"

#include <glibmm/main.h>

namespace tavrino {

namespace {

// A page's main thread that has not taken up a message in this long is not coming back soon. With
// the start of a fresh process (300 to 500 ms measured here) it keeps a new address within a
// second of the user.
constexpr unsigned kAnswerWithinMs = 300;

// The engine's own report comes 3 s after a message went unanswered, and never while the page
// keeps asking for script dialogs; a script run in a world of our own is answered by the page's
// main thread as soon as it is free.
constexpr const char* kPing = "0";
constexpr const char* kWorld = "tavrino";

}  // namespace

HungPageRescue::HungPageRescue(WebKitWebView* view)
    : view_(view),
      load_changed_(view,
                    g_signal_connect(view, "load-changed", G_CALLBACK(on_view_load_changed), this)),
      terminated_(view, g_signal_connect(view, "web-process-terminated",
                                         G_CALLBACK(on_view_web_process_terminated), this)) {}

HungPageRescue::~HungPageRescue() { StopWaiting(); }

void HungPageRescue::Load(const std::string& address) {
  address_ = address;
  if (!webkit_web_view_get_is_web_process_responsive(view_)) {
    LoadInFreshProcess();
    return;
  }
  webkit_web_view_load_uri(view_, address_.c_str());
  // A ping already waiting keeps its deadline: keys typed into a stuck page must not put it off.
  if (process_running_ && !ping_) Ping();
}

void HungPageRescue::Ping() {
  ping_ = GObjectPtr<GCancellable>::Adopt(g_cancellable_new());
  webkit_web_view_evaluate_javascript(view_, kPing, -1, kWorld, nullptr, ping_.get(),
                                      on_ping_answered, this);
  overdue_ = Glib::signal_timeout().connect(
      [this] {
        LoadInFreshProcess();
        return false;
      },
      kAnswerWithinMs);
}

void HungPageRescue::on_ping_answered(GObject* view, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // Cancelled: the rescue may be gone already.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Any answer, an error included, comes from a process that took the message.
  static_cast<HungPageRescue*>(data)->StopWaiting();
}

void HungPageRescue::StopWaiting() {
  overdue_.disconnect();
  if (ping_) g_cancellable_cancel(ping_.get());
  ping_.Reset();
}

void HungPageRescue::LoadInFreshProcess() {
  StopWaiting();
  webkit_web_view_terminate_web_process(view_);
  webkit_web_view_load_uri(view_, address_.c_str());
}

void HungPageRescue::on_view_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer data) {
  static_cast<HungPageRescue*>(data)->process_running_ = true;
}

void HungPageRescue::on_view_web_process_terminated(WebKitWebView*,
                                                    WebKitWebProcessTerminationReason,
                                                    gpointer data) {
  auto* self = static_cast<HungPageRescue*>(data);
  self->process_running_ = false;
  self->StopWaiting();
}

}  // namespace tavrino
