/*
 * Holds at most one idle-inhibit request with the desktop's screen saver over the session bus, but
 * only while the view's sound has lasted a moment outside fullscreen. Handlers for sound,
 * fullscreen and process death set flags and then call Update. Update compares Wanted with whether
 * a cookie is held, and asks or gives back to match. Only one bus call is on its way at a time.
 * Each reply clears in_flight_ and calls Update again, so changes that came while waiting are
 * caught up. The session bus is fetched on the first ask and then kept.
 */
#include "playback/screen_saver_inhibit.h"

#include <glibmm/main.h>

#include <utility>

namespace tavrino {

namespace {

constexpr const char* kApplication = "Tavrino";
constexpr const char* kReason = "正在播放视频";

constexpr const char* kScreenSaver = "org.freedesktop.ScreenSaver";
constexpr const char* kScreenSaverPath = "/org/freedesktop/ScreenSaver";

// The engine gives its fullscreen request back once the window has left fullscreen, some tens
// of milliseconds after it says so; a request of ours before then would be a second one.
constexpr unsigned kEngineReleaseMs = 500;
// Well within the minutes before a screen blanks.
constexpr unsigned kSoundSettleMs = 500;

}  // namespace

ScreenSaverInhibit::ScreenSaverInhibit(WebKitWebView* view)
    : view_(view),
      calls_(GObjectPtr<GCancellable>::Adopt(g_cancellable_new())),
      playing_audio_(view, g_signal_connect(view, "notify::is-playing-audio",
                                            G_CALLBACK(on_view_notify_is_playing_audio), this)),
      enter_fullscreen_(view, g_signal_connect(view, "enter-fullscreen",
                                               G_CALLBACK(on_view_enter_fullscreen), this)),
      leave_fullscreen_(view, g_signal_connect(view, "leave-fullscreen",
                                               G_CALLBACK(on_view_leave_fullscreen), this)),
      terminated_(view, g_signal_connect(view, "web-process-terminated",
                                         G_CALLBACK(on_view_web_process_terminated), this)) {}

// The timers go first so that neither lambda, which captures this, can run later. Cancelling
// calls_ makes every pending reply callback return at its cancelled check without touching this
// object.
ScreenSaverInhibit::~ScreenSaverInhibit() {
  sound_settling_.disconnect();
  after_fullscreen_.disconnect();
  g_cancellable_cancel(calls_.get());
  // A request still on its way ends with this process's connection to the bus.
  if (!held_ || !bus_) return;
  // The release is sent with no reply handler or cancellable, and the flush pushes the message out
  // before the object goes.
  CallRelease(*held_, nullptr);
  g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
}

bool ScreenSaverInhibit::Wanted() const {
  return sound_settled_ && !fullscreen_ && !engine_releasing_ &&
         webkit_web_view_is_playing_audio(view_);
}

void ScreenSaverInhibit::Update() {
  if (in_flight_) return;
  const bool wanted = Wanted();
  // refused_ lasts only while sound plays: once the sound stops, the next stretch of sound may ask
  // again.
  if (!webkit_web_view_is_playing_audio(view_)) refused_ = false;
  // Example: sound settled, not fullscreen, no cookie and not refused leads to Ask; entering
  // fullscreen then makes Wanted false while a cookie is held, which leads to GiveBack.
  if (wanted && !held_ && !refused_) {
    Ask();
  } else if (!wanted && held_) {
    GiveBack();
  }
}

void ScreenSaverInhibit::Ask() {
  in_flight_ = true;
  // Without a connection, the first step only fetches the bus. on_bus_ready then calls Update,
  // which asks for real if the request is still wanted.
  if (!bus_) {
    g_bus_get(G_BUS_TYPE_SESSION, calls_.get(), on_bus_ready, this);
    return;
  }
  g_dbus_connection_call(bus_.get(), kScreenSaver, kScreenSaverPath, kScreenSaver, "Inhibit",
                         g_variant_new("(ss)", kApplication, kReason), G_VARIANT_TYPE("(u)"),
                         G_DBUS_CALL_FLAGS_NONE, -1, calls_.get(), on_inhibit_done, this);
}

void ScreenSaverInhibit::on_bus_ready(GObject*, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  auto bus = GObjectPtr<GDBusConnection>::Adopt(g_bus_get_finish(result, &error));
  // Cancelled means this object is gone; the adopted connection, if any, is released with the
  // local pointer.
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->in_flight_ = false;
  if (!bus) {
    self->refused_ = true;  // no session bus: no desktop to ask
    return;
  }
  self->bus_ = std::move(bus);
  self->Update();
}

void ScreenSaverInhibit::on_inhibit_done(GObject* bus, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->in_flight_ = false;
  // The reply's only value is the cookie that UnInhibit later needs. A failed call sets refused_
  // so that Update does not ask again at once.
  if (reply) {
    guint32 cookie = 0;
    g_variant_get(reply, "(u)", &cookie);
    self->held_ = cookie;
  } else {
    self->refused_ = true;
  }
  self->Update();
}

void ScreenSaverInhibit::GiveBack() {
  in_flight_ = true;
  // held_ is cleared before the call, so a failed release is never retried and the object counts
  // as holding nothing.
  CallRelease(*std::exchange(held_, std::nullopt), on_release_done);
}

// Without `done`, the call expects no reply and is not cancelled with this object.
void ScreenSaverInhibit::CallRelease(std::uint32_t cookie, GAsyncReadyCallback done) {
  // NO_AUTO_START keeps a release from starting a screen saver service that is not running. No
  // reply type is given, so the reply goes unchecked.
  g_dbus_connection_call(bus_.get(), kScreenSaver, kScreenSaverPath, kScreenSaver, "UnInhibit",
                         g_variant_new("(u)", cookie), nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1,
                         done ? calls_.get() : nullptr, done, done ? this : nullptr);
}

void ScreenSaverInhibit::on_release_done(GObject* bus, GAsyncResult* result, gpointer data) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(bus), result, &error);
  if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) return;
  // Given back either way: a desktop that lost the request holds nothing of ours.
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->in_flight_ = false;
  // Asks again if sound came back while the release was on its way.
  self->Update();
}

void ScreenSaverInhibit::on_view_notify_is_playing_audio(WebKitWebView* view, GParamSpec*,
                                                         gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  // When sound stops, a pending settle timer is dropped and the settled state reset, so each new
  // stretch of sound must last kSoundSettleMs before any request.
  if (!webkit_web_view_is_playing_audio(view)) {
    self->sound_settling_.disconnect();
    self->sound_settled_ = false;
  } else if (!self->sound_settled_ && !self->sound_settling_.connected()) {
    self->sound_settling_ = Glib::signal_timeout().connect(
        [self] {
          self->sound_settled_ = true;
          self->Update();
          return false;
        },
        kSoundSettleMs);
  }
  // Runs in both cases: a stop makes Wanted false, which gives back a held request.
  self->Update();
}

gboolean ScreenSaverInhibit::on_view_enter_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->fullscreen_ = true;
  self->Update();
  // FALSE lets emission go on to the other handlers and to the default one.
  return FALSE;
}

gboolean ScreenSaverInhibit::on_view_leave_fullscreen(WebKitWebView*, gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->fullscreen_ = false;
  self->engine_releasing_ = true;
  // Leaving fullscreen again restarts the wait, so engine_releasing_ clears kEngineReleaseMs after
  // the last leave.
  self->after_fullscreen_.disconnect();
  self->after_fullscreen_ = Glib::signal_timeout().connect(
      [self] {
        self->engine_releasing_ = false;
        self->Update();
        return false;
      },
      kEngineReleaseMs);
  return FALSE;
}

// The engine does not leave fullscreen when the page's process dies; the window is given back.
void ScreenSaverInhibit::on_view_web_process_terminated(WebKitWebView*,
                                                        WebKitWebProcessTerminationReason,
                                                        gpointer data) {
  auto* self = static_cast<ScreenSaverInhibit*>(data);
  self->fullscreen_ = false;
  self->Update();
}

}  // namespace tavrino
