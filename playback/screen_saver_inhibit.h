// While the player view plays sound, the desktop is asked not to blank or lock the screen for
// idleness; the request is given back once the sound stops, in fullscreen and at exit.
#pragma once

#include <gio/gio.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <cstdint>
#include <optional>

#include "ownership/gobject_ptr.h"
#include "ownership/signal_connection.h"

namespace tavrino {

// Through org.freedesktop.ScreenSaver on the session bus. In fullscreen the engine holds a request
// of its own (WebKitGTK 2.50), so this one stands aside there: one request at a time.
class ScreenSaverInhibit {
 public:
  explicit ScreenSaverInhibit(WebKitWebView* view);
  // Gives back a request it holds before returning.
  ~ScreenSaverInhibit();
  ScreenSaverInhibit(const ScreenSaverInhibit&) = delete;
  ScreenSaverInhibit& operator=(const ScreenSaverInhibit&) = delete;

 private:
  static void on_view_notify_is_playing_audio(WebKitWebView* view, GParamSpec* property,
                                              gpointer data);
  static gboolean on_view_enter_fullscreen(WebKitWebView* view, gpointer data);
  static gboolean on_view_leave_fullscreen(WebKitWebView* view, gpointer data);
  static void on_view_web_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer data);
  static void on_bus_ready(GObject* source, GAsyncResult* result, gpointer data);
  static void on_inhibit_done(GObject* bus, GAsyncResult* result, gpointer data);
  static void on_release_done(GObject* bus, GAsyncResult* result, gpointer data);

  bool Wanted() const;
  // Asks or gives back as the view's state now needs, unless a call is on its way.
  void Update();
  void Ask();
  void GiveBack();
  void CallRelease(std::uint32_t cookie, GAsyncReadyCallback done);

  WebKitWebView* view_;
  // Sound that has gone on for a moment: a click that starts the sound and fullscreen at once
  // asks no more than the engine's request.
  bool sound_settled_ = false;
  bool fullscreen_ = false;
  // Just after fullscreen, while the engine gives its own request back.
  bool engine_releasing_ = false;
  bool in_flight_ = false;
  // The desktop refused or is absent: not asked again until the sound stops.
  bool refused_ = false;
  std::optional<std::uint32_t> held_;  // the screen saver's cookie
  GObjectPtr<GDBusConnection> bus_;
  GObjectPtr<GCancellable> calls_;  // every call on its way; cancelled with this object
  sigc::connection sound_settling_;
  sigc::connection after_fullscreen_;
  SignalConnection playing_audio_;
  SignalConnection enter_fullscreen_;
  SignalConnection leave_fullscreen_;
  SignalConnection terminated_;
};

}  // namespace tavrino
