/*
 * Settles every window or dialog the page asks for from inside the signal handler, so nothing is
 * ever shown and the page's script is not left waiting. The constructor connects six handlers to
 * the view, each through a SignalConnection that holds the view and the handler's id. Script
 * dialogs get a fixed answer; print, file, sign-in and colour requests are cancelled or swallowed.
 * The context menu is cut down by KeepWhatWorks to the actions listed in WorksInPlayer.
 */
#include "playback/page_dialogs.h"

namespace tavrino {

namespace {

// What works in the player's view: copying, the editing of a page's own fields, reloading and the
// media's own controls. Whatever is not listed (open in a new window, download, save, inspect,
// spelling, input methods, and any item a later engine adds) is left out.
bool WorksInPlayer(WebKitContextMenuAction action) {
  // Matched on the item's stock action, so every action without a case of its own, the engine's
  // no-action value included, falls to the default and is removed.
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_IMAGE_URL_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_VIDEO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_COPY_AUDIO_LINK_TO_CLIPBOARD:
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE_AS_PLAIN_TEXT:
    case WEBKIT_CONTEXT_MENU_ACTION_DELETE:
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
    case WEBKIT_CONTEXT_MENU_ACTION_STOP:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PLAY:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_PAUSE:
    case WEBKIT_CONTEXT_MENU_ACTION_MEDIA_MUTE:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_CONTROLS:
    case WEBKIT_CONTEXT_MENU_ACTION_TOGGLE_MEDIA_LOOP:
    case WEBKIT_CONTEXT_MENU_ACTION_ENTER_VIDEO_FULLSCREEN:
      return true;
    default:
      return false;
  }
}

// Keeps the separators that still stand between two kept items.
void KeepWhatWorks(WebKitContextMenu* menu) {
  // One pass over the menu. Kept items set after_item, and a separator is only remembered as
  // pending until the next kept item confirms it. For example, [Copy, sep, Download, sep, Reload,
  // sep] becomes [Copy, sep, Reload]: the second separator is dropped because one is already
  // pending, and the last is dropped after the loop.
  bool after_item = false;
  WebKitContextMenuItem* pending_separator = nullptr;
  for (GList* link = webkit_context_menu_get_items(menu); link;) {
    auto* item = static_cast<WebKitContextMenuItem*>(link->data);
    // The next link is taken before any removal, so that removing the current item does not cut
    // the walk off from the rest of the list.
    link = link->next;
    if (webkit_context_menu_item_is_separator(item)) {
      // A separator that comes before any kept item, or right after one already pending, would
      // stand at the top or double up, so it is removed.
      if (after_item && !pending_separator) {
        pending_separator = item;
      } else {
        webkit_context_menu_remove(menu, item);
      }
    } else if (WorksInPlayer(webkit_context_menu_item_get_stock_action(item))) {
      after_item = true;
      pending_separator = nullptr;
    } else {
      webkit_context_menu_remove(menu, item);
    }
  }
  // Removes a separator that no kept item followed.
  if (pending_separator) webkit_context_menu_remove(menu, pending_separator);
}

}  // namespace

PageDialogs::PageDialogs(WebKitWebView* view)
    : script_dialog_(
          view, g_signal_connect(view, "script-dialog", G_CALLBACK(on_view_script_dialog), this)),
      print_(view, g_signal_connect(view, "print", G_CALLBACK(on_view_print), this)),
      run_file_chooser_(view, g_signal_connect(view, "run-file-chooser",
                                               G_CALLBACK(on_view_run_file_chooser), this)),
      authenticate_(view,
                    g_signal_connect(view, "authenticate", G_CALLBACK(on_view_authenticate), this)),
      run_color_chooser_(view, g_signal_connect(view, "run-color-chooser",
                                                G_CALLBACK(on_view_run_color_chooser), this)),
      context_menu_(
          view, g_signal_connect(view, "context-menu", G_CALLBACK(on_view_context_menu), this)) {}

// Answered before the handler returns, so that the page's script goes on at once.
gboolean PageDialogs::on_view_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer) {
  // Confirm gets No and prompt gets no text, as if the user had cancelled. A before-unload
  // question is answered Yes, so a page can never hold up leaving it.
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
      break;
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      webkit_script_dialog_prompt_set_text(dialog, nullptr);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
      break;
  }
  // TRUE stops the engine from showing its own dialog.
  return TRUE;
}

gboolean PageDialogs::on_view_print(WebKitWebView*, WebKitPrintOperation*, gpointer) {
  // TRUE marks the print as handled, so nothing is printed and no print dialog opens.
  return TRUE;
}

gboolean PageDialogs::on_view_run_file_chooser(WebKitWebView*, WebKitFileChooserRequest* request,
                                               gpointer) {
  webkit_file_chooser_request_cancel(request);
  return TRUE;
}

gboolean PageDialogs::on_view_authenticate(WebKitWebView*, WebKitAuthenticationRequest* request,
                                           gpointer) {
  webkit_authentication_request_cancel(request);
  return TRUE;
}

gboolean PageDialogs::on_view_run_color_chooser(WebKitWebView*, WebKitColorChooserRequest* request,
                                                gpointer) {
  webkit_color_chooser_request_cancel(request);
  return TRUE;
}

gboolean PageDialogs::on_view_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                           WebKitHitTestResult*, gpointer) {
  KeepWhatWorks(menu);
  // Returns TRUE when nothing is left, so the engine shows no empty menu. Otherwise it returns
  // FALSE and the engine shows the trimmed menu.
  return webkit_context_menu_get_n_items(menu) == 0;
}

}  // namespace tavrino
