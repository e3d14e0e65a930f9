// Drops on the player view: a dropped link or text goes into the address box as a clipboard
// pick-up would write it, and so plays through the service; a dropped file does nothing. No drop
// reaches the page or takes the view anywhere.
#pragma once

#include <webkit2/webkit2.h>

#include "ownership/signal_connection.h"
#include "playback/address_box.h"

namespace tavrino {

class DropOnView {
 public:
  // Takes over the view's drop site from the engine, whose drops navigate the view; for as long
  // as it lives.
  DropOnView(WebKitWebView* view, AddressBox& box);
  DropOnView(const DropOnView&) = delete;
  DropOnView& operator=(const DropOnView&) = delete;

 private:
  static gboolean on_view_drag_motion(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                      guint time, gpointer data);
  static void on_view_drag_leave(GtkWidget* view, GdkDragContext* context, guint time,
                                 gpointer data);
  static gboolean on_view_drag_drop(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                    guint time, gpointer data);
  static void on_view_drag_data_received(GtkWidget* view, GdkDragContext* context, gint x, gint y,
                                         GtkSelectionData* selection, guint info, guint time,
                                         gpointer data);

  AddressBox& box_;
  SignalConnection drag_motion_;
  SignalConnection drag_leave_;
  SignalConnection drag_drop_;
  SignalConnection drag_data_received_;
};

}  // namespace tavrino
