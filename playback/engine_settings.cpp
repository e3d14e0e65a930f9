#include "playback/engine_settings.h"

namespace tavrino {

namespace {

// A directory listing, so that start-up waits for no GL context just to ask for its renderer.
bool ListsRenderNode() {
  g_autoptr(GDir) devices = g_dir_open("/dev/dri", 0, nullptr);
  if (!devices) return false;
  while (const char* name = g_dir_read_name(devices)) {
    if (g_str_has_prefix(name, "renderD")) return true;
  }
  return false;
}

// Read once: the renderer and the acceleration policy must agree for the whole run.
bool HasRenderNode() {
  static const bool has_render_node = ListsRenderNode();
  return has_render_node;
}

// Turns on the engine's feature of this identifier, where the engine has it.
void EnableFeature(WebKitSettings* settings, const char* identifier) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    if (g_strcmp0(webkit_feature_get_identifier(feature), identifier) == 0)
      webkit_settings_set_feature_enabled(settings, feature, TRUE);
  }
}

}  // namespace

void ChooseEngineRenderer() {
  // The DMA-BUF renderer brought up GLX and Mesa's software EGL in this process before the
  // window could map: some 80 ms here. The switch can go once the engine no longer loads EGL in
  // the UI process for a view without a GPU (WebKitGTK 2.50 does; check with the benchmark's
  // start-up figure), or stops reading WEBKIT_DISABLE_DMABUF_RENDERER.
  if (!HasRenderNode()) g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
}

void ApplyEngineSettings(WebKitWebView* view) {
  // The page's media session is what the desktop's media controls and keys reach (the engine
  // answers MPRIS for it). WebKitGTK 2.50 has it on by default; asked for here so that a build
  // that ships it off still has them. For an ephemeral context, such as ours, the engine hands
  // MPRIS an empty title and artist unless it may do "privacy-sensitive operations" there; the
  // view shows only our own service's page, whose title the desktop is meant to show.
  WebKitSettings* settings = webkit_web_view_get_settings(view);
  EnableFeature(settings, "MediaSession");
  EnableFeature(settings, "AllowPrivacySensitiveOperationsInNonPersistentDataStores");
  // Without a GPU, compositing through a GL that runs on the CPU costs playback more than
  // painting in software.
  if (!HasRenderNode()) {
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  }
  webkit_web_context_set_cache_model(webkit_web_view_get_context(view),
                                     WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
}

}  // namespace tavrino
