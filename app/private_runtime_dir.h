// Where the session names no runtime directory (XDG_RUNTIME_DIR), the run gets one of its own
// below the temporary directory, removed at exit: GLib would otherwise hand the user's cache
// folder to the engine's sandbox, its bus proxies and dconf, which leave their files there.
#pragma once

#include <string>

namespace tavrino {

class PrivateRuntimeDir {
 public:
  // First thing in the program, before anything reads the environment or starts a thread.
  PrivateRuntimeDir();
  // Removes the directory and what the run left in it, never below another file system.
  ~PrivateRuntimeDir();
  PrivateRuntimeDir(const PrivateRuntimeDir&) = delete;
  PrivateRuntimeDir& operator=(const PrivateRuntimeDir&) = delete;

 private:
  std::string path_;  // empty where the session has its own
};

}  // namespace tavrino
