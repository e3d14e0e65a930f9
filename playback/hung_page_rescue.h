// A new address gets through whatever the page is doing: where the page's web process does not
// answer, it is ended and the address loads in a fresh one. A page that is merely slow, or one
// that nobody is leaving, is never ended.
#pragma once

#include <gio/gio.h>
#include <sigc++/sigc++.h>
#include <webkit2/webkit2.h>

#include <string>

#include "ownership/gobject_ptr.h"
#include "ownership/signal_connection.h"

namespace tavrino {

class HungPageRescue {
 public:
  explicit HungPageRescue(WebKitWebView* view);
  ~HungPageRescue();
  HungPageRescue(const HungPageRescue&) = delete;
  HungPageRescue& operator=(const HungPageRescue&) = delete;

  // Starts loading `address` and makes sure that the page's process takes it.
  void Load(const std::string& address);

 private:
  static void on_view_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  static void on_view_web_process_terminated(WebKitWebView* view,
                                             WebKitWebProcessTerminationReason reason,
                                             gpointer data);
  static void on_ping_answered(GObject* view, GAsyncResult* result, gpointer data);
  void Ping();
  void StopWaiting();
  void LoadInFreshProcess();

  WebKitWebView* view_;
  std::string address_;
  // A process that is still starting up answers late without being stuck.
  bool process_running_ = false;
  GObjectPtr<GCancellable> ping_;  // set while a ping waits for its answer
  sigc::connection overdue_;
  SignalConnection load_changed_;
  SignalConnection terminated_;
};

}  // namespace tavrino
