#include "app/private_runtime_dir.h"

#include <glib.h>
#include <glib/gstdio.h>

#include "ownership/owned_memory.h"

namespace tavrino {

namespace {

// Depth first; what lies on another device (a portal's mount point) stays, and so does its
// parent, which is then not empty.
void RemoveTree(const std::string& path, dev_t device) {
  GStatBuf status;
  if (g_lstat(path.c_str(), &status) != 0 || status.st_dev != device) return;
  if (S_ISDIR(status.st_mode)) {
    if (g_autoptr(GDir) dir = g_dir_open(path.c_str(), 0, nullptr)) {
      while (const char* name = g_dir_read_name(dir)) RemoveTree(path + "/" + name, device);
    }
    g_rmdir(path.c_str());
  } else {
    g_unlink(path.c_str());
  }
}

}  // namespace

PrivateRuntimeDir::PrivateRuntimeDir() {
  const char* session_dir = g_getenv("XDG_RUNTIME_DIR");
  if (session_dir && *session_dir) return;
  // Made with mode 0700, as the runtime directory must be.
  const GText made(g_dir_make_tmp("tavrino-XXXXXX", nullptr));
  if (!made) return;
  path_ = made.get();
  g_setenv("XDG_RUNTIME_DIR", path_.c_str(), TRUE);
}

PrivateRuntimeDir::~PrivateRuntimeDir() {
  if (path_.empty()) return;
  GStatBuf status;
  if (g_lstat(path_.c_str(), &status) == 0) RemoveTree(path_, status.st_dev);
}

}  // namespace tavrino
