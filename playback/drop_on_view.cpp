/*
 * Takes drags aimed at the web view away from the engine and turns the dropped link or text into
 * the address box's text. The handlers connect through SignalConnection members, so they
 * disconnect when this object goes. A drag runs through them in order: motion reports whether the
 * drop would be taken, the drop asks the source for data in the best matching target, and the
 * received data is checked, the drag finished, and the text handed to PickUpText.
 */
#include "playback/drop_on_view.h"

#include <optional>
#include <string>

#include "ownership/owned_memory.h"
#include "playback/pick_up_clipboard.h"

namespace tavrino {

namespace {

// A move would have the source delete what it gave.
GdkDragAction ChosenAction(GdkDragContext* context) {
  // Copy wins over link; zero tells the source the drop is refused, matching the COPY or LINK set
  // as accepted below.
  const GdkDragAction offered = gdk_drag_context_get_actions(context);
  if (offered & GDK_ACTION_COPY) return GDK_ACTION_COPY;
  if (offered & GDK_ACTION_LINK) return GDK_ACTION_LINK;
  return static_cast<GdkDragAction>(0);
}

// The link or text dropped; none for files and for anything else.
std::optional<std::string> DroppedText(GtkSelectionData* selection) {
  // A negative length means the source sent no data.
  if (gtk_selection_data_get_length(selection) < 0) return std::nullopt;
  if (gtk_selection_data_get_target(selection) == gdk_atom_intern_static_string("text/uri-list")) {
    g_auto(GStrv) uris = gtk_selection_data_get_uris(selection);
    if (!uris || !uris[0]) return std::nullopt;
    for (char** uri = uris; *uri; ++uri) {
      // One file among the URIs rejects the whole drop; otherwise only the first URI is kept, so a
      // two-link drop yields the first link.
      if (g_strcmp0(g_uri_peek_scheme(*uri), "file") == 0) return std::nullopt;
    }
    return std::string(uris[0]);
  }
  // Null when the target is not one GTK can convert to text.
  const GText text(reinterpret_cast<char*>(gtk_selection_data_get_text(selection)));
  if (!text) return std::nullopt;
  return std::string(text.get());
}

}  // namespace

DropOnView::DropOnView(WebKitWebView* view, AddressBox& box)
    : box_(box),
      drag_motion_(view,
                   g_signal_connect(view, "drag-motion", G_CALLBACK(on_view_drag_motion), this)),
      drag_leave_(view, g_signal_connect(view, "drag-leave", G_CALLBACK(on_view_drag_leave), this)),
      drag_drop_(view, g_signal_connect(view, "drag-drop", G_CALLBACK(on_view_drag_drop), this)),
      drag_data_received_(view, g_signal_connect(view, "drag-data-received",
                                                 G_CALLBACK(on_view_drag_data_received), this)) {
  // Links before text: a file manager's drop is then seen as the files it is, not their names.
  const OwnedBy<GtkTargetList, gtk_target_list_unref> targets(gtk_target_list_new(nullptr, 0));
  gtk_target_list_add_uri_targets(targets.get(), 0);
  gtk_target_list_add_text_targets(targets.get(), 0);
  GtkWidget* widget = GTK_WIDGET(view);
  // No GtkDestDefaults: GTK neither answers motion nor finishes drops itself, so the handlers
  // below do all of it; the null target list is replaced on the next line.
  gtk_drag_dest_set(widget, static_cast<GtkDestDefaults>(0), nullptr, 0,
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK));
  gtk_drag_dest_set_target_list(widget, targets.get());
}

// Each handler runs before the engine's and ends the signal's emission, so that the engine never
// sees the drag.

gboolean DropOnView::on_view_drag_motion(GtkWidget* view, GdkDragContext* context, gint, gint,
                                         guint time, gpointer) {
  const bool usable = gtk_drag_dest_find_target(view, context, nullptr) != GDK_NONE;
  // Answered on every motion, since returning TRUE leaves no one else to answer.
  gdk_drag_status(context, usable ? ChosenAction(context) : static_cast<GdkDragAction>(0), time);
  return TRUE;
}

void DropOnView::on_view_drag_leave(GtkWidget* view, GdkDragContext*, guint, gpointer) {
  // This signal returns nothing, so only stopping the emission keeps it from the engine.
  g_signal_stop_emission_by_name(view, "drag-leave");
}

gboolean DropOnView::on_view_drag_drop(GtkWidget* view, GdkDragContext* context, gint, gint,
                                       guint time, gpointer) {
  const GdkAtom target = gtk_drag_dest_find_target(view, context, nullptr);
  if (target == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
  } else {
    gtk_drag_get_data(view, context, target, time);
  }
  return TRUE;
}

void DropOnView::on_view_drag_data_received(GtkWidget* view, GdkDragContext* context, gint, gint,
                                            GtkSelectionData* selection, guint, guint time,
                                            gpointer data) {
  g_signal_stop_emission_by_name(view, "drag-data-received");
  const std::optional<std::string> text = DroppedText(selection);
  // Success follows whether usable text came; delete stays false, as a move is never chosen.
  gtk_drag_finish(context, text.has_value(), FALSE, time);
  if (text) PickUpText(static_cast<DropOnView*>(data)->box_, *text);
}

}  // namespace tavrino
