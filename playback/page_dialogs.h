// The page opens no window and no dialog of its own: every request for one gets the answer that
// lets the page go on at once, and the context menu keeps only what works in a player.
#pragma once

#include <webkit2/webkit2.h>

#include "ownership/signal_connection.h"

namespace tavrino {

class PageDialogs {
 public:
  // Answers for `view` until destroyed.
  explicit PageDialogs(WebKitWebView* view);
  PageDialogs(const PageDialogs&) = delete;
  PageDialogs& operator=(const PageDialogs&) = delete;

 private:
  static gboolean on_view_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog,
                                        gpointer data);
  static gboolean on_view_print(WebKitWebView* view, WebKitPrintOperation* operation,
                                gpointer data);
  static gboolean on_view_run_file_chooser(WebKitWebView* view, WebKitFileChooserRequest* request,
                                           gpointer data);
  static gboolean on_view_authenticate(WebKitWebView* view, WebKitAuthenticationRequest* request,
                                       gpointer data);
  static gboolean on_view_run_color_chooser(WebKitWebView* view, WebKitColorChooserRequest* request,
                                            gpointer data);
  static gboolean on_view_context_menu(WebKitWebView* view, WebKitContextMenu* menu,
                                       GdkEvent* event, WebKitHitTestResult* hit, gpointer data);

  SignalConnection script_dialog_;
  SignalConnection print_;
  SignalConnection run_file_chooser_;
  SignalConnection authenticate_;
  SignalConnection run_color_chooser_;
  SignalConnection context_menu_;
};

}  // namespace tavrino
