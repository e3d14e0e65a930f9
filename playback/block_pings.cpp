// Hyperlink auditing can no longer be turned off through the settings (the setting does nothing
// since WebKitGTK 2.50), so a content rule blocks the pings instead; drop this for the setting if
// a later WebKitGTK honours it again.
#include "playback/block_pings.h"

#include <glib/gstdio.h>

#include <cstdio>
#include <memory>
#include <string>

#include "ownership/gobject_ptr.h"
#include "ownership/owned_memory.h"

namespace tavrino {

namespace {

constexpr const char* kNoPingsRule =
    R"([{"trigger": {"url-filter": ".*", "resource-type": ["ping"]},)"
    R"( "action": {"type": "block"}}])";

void SayPingsGoOut(const GError* error) {
  std::fprintf(stderr, "tavrino: pings cannot be blocked here; pages send them (%s)\n",
               error ? error->message : "no reason given");
}

// The store compiles the rule into a directory; the compiled rule stays mapped in memory once
// loaded, so the directory goes as soon as the compilation ends and nothing is left between runs.
struct Compilation {
  ~Compilation() {
    if (g_autoptr(GDir) files = g_dir_open(directory.get(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(files)) {
        const GText path(g_build_filename(directory.get(), name, nullptr));
        g_remove(path.get());
      }
    }
    g_rmdir(directory.get());
  }

  GText directory;
  GObjectPtr<WebKitUserContentFilterStore> store;
  GObjectPtr<WebKitUserContentManager> manager;
};

void OnRuleCompiled(GObject* store, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Compilation> compilation(static_cast<Compilation*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(WebKitUserContentFilter) filter = webkit_user_content_filter_store_save_finish(
      WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (!filter) {
    SayPingsGoOut(error);
    return;
  }
  webkit_user_content_manager_add_filter(compilation->manager.get(), filter);
}

}  // namespace

void BlockPings(WebKitWebView* view) {
  g_autoptr(GError) error = nullptr;
  auto compilation = std::make_unique<Compilation>();
  compilation->directory.reset(g_dir_make_tmp("tavrino-rules-XXXXXX", &error));
  if (!compilation->directory) {
    SayPingsGoOut(error);
    return;
  }
  compilation->store = GObjectPtr<WebKitUserContentFilterStore>::Adopt(
      webkit_user_content_filter_store_new(compilation->directory.get()));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  compilation->manager = GObjectPtr<WebKitUserContentManager>::Adopt(
      WEBKIT_USER_CONTENT_MANAGER(g_object_ref(manager)));
  g_autoptr(GBytes) rule =
      g_bytes_new_static(kNoPingsRule, std::char_traits<char>::length(kNoPingsRule));
  WebKitUserContentFilterStore* store = compilation->store.get();
  webkit_user_content_filter_store_save(store, "no-pings", rule, nullptr, OnRuleCompiled,
                                        compilation.release());
}

}  // namespace tavrino
